// X11Connection: the connection to the X server that SDL's windows live on, as the main loop sleeps on
// it: the descriptor that turns readable when the server sends, and whether events are already in
// hand, where that descriptor would never show them.
#pragma once

#include <optional>

struct _XDisplay;
struct SDL_Window;

namespace qm {

class X11Connection {
  public:
    // The connection of the window's display; none when the window is not on X (the dummy driver).
    static std::optional<X11Connection> of(SDL_Window* window);

    // Readable when the server has sent something.
    int fd() const noexcept { return fd_; }
    // Sends the requests still buffered (a reply the loop would sleep for is asked), then says whether
    // events wait: queued by Xlib, or readable on the socket. One read at most, which never blocks.
    bool hasEvents() const;

  private:
    explicit X11Connection(_XDisplay* display);

    _XDisplay* display_;
    int fd_;
};

}  // namespace qm

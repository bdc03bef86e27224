// X11Frame: what the X server says of one window and the frame a window manager put around it. The
// frame is the one the manager draws: the extents it tells (_NET_FRAME_EXTENTS) where they lie within
// its frame window (the window's top-level ancestor), else that frame window.
#pragma once

#include <optional>

#include <SDL.h>

#include "platform/linux/window/window_placement.h"

struct _XDisplay;

namespace qm {

struct ServerFrame {
    // The window's own rectangle, in root coordinates.
    DesktopRect window;
    FrameExtents frame;
    // The root's child that holds the window (a window manager's frame window); 0 when the window is
    // one itself.
    unsigned long frameWindow = 0;
    // The root window's rectangle: the screen, as large as it is now.
    DesktopRect root;
    // _NET_WORKAREA of the current desktop; empty when the desktop reports none.
    DesktopRect workArea;
    // A pointer button held as the server was asked: a drag in progress.
    bool pointerHeld = false;
};

class X11Frame {
  public:
    // Nothing when the window does not live on an X server.
    static std::optional<X11Frame> of(SDL_Window* window);

    // Nothing while the server cannot tell (the window or its frame going away).
    std::optional<ServerFrame> read() const;
    // Whether an SDL_SYSWMEVENT carries news for the window's place: a move or resize of the window (a
    // window manager that moves the frame tells the window), a new parent or an unmap, a change of the
    // extents property, of the screen's size, of the root's work area, or of the screens (RandR).
    // Asked of every message the server sends before SDL queues it: the others never reach the loop.
    bool concerns(SDL_Event const& event) const;
    // Whether the event tells that the window was put into another parent (a window manager framing
    // it, or one gone) or taken off the screen, as the server does before it reparents a shown
    // window. A new window manager's frame window may bear the id of the one before.
    bool reparents(SDL_Event const& event) const;

    // Tells the window manager the window's size limits (a maximum of 0 sets none). SDL's own call
    // also moves the window's frame to where SDL thinks its corner is, by the extents it was told:
    // under a window manager that tells none, down by the frame's title each time.
    void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) const;
    // Maps the window, raised, without waiting for it to appear: SDL's own show waits for the
    // MapNotify with no limit, so a window manager that is starting, dying or busy would hold the whole
    // loop. The server's MapNotify tells SDL that the window is shown.
    void show() const;
    // Before the window is shown: asks the window manager to tell its frame's extents
    // (_NET_REQUEST_FRAME_EXTENTS; the answer comes as a change of the extents property), and says
    // that a place asked for is the frame's top-left corner (north-west gravity).
    void prepare() const;

  private:
    X11Frame(_XDisplay* display, unsigned long window);

    _XDisplay* display_;
    unsigned long window_;
    unsigned long root_;
    unsigned long extentsAtom_;
    unsigned long workAreaAtom_;
    // The first event code of RandR; none without the extension.
    std::optional<int> randrEvents_;
    unsigned long currentDesktopAtom_;
};

}  // namespace qm

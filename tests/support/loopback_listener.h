// LoopbackListener: the listening side the test servers share: a TCP socket on a free port of
// 127.0.0.1 and a stop signal. The server's accept thread takes connections until stop(), and every
// wait of its connection threads ends at the same stop, so the server can join them all.
//
//     LoopbackListener listener(16);
//     while (UniqueFd client = listener.accept()) { ... serve it on a thread ... }
//     // elsewhere: listener.stop(); join the threads
#pragma once

#include <cstdint>

#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/posix/wake_event.h"

namespace qm::test {

class LoopbackListener {
  public:
    // Listens with the given backlog; throws std::system_error when it cannot.
    explicit LoopbackListener(int backlog);

    std::uint16_t port() const noexcept { return port_; }

    // The next connection (close-on-exec), or an empty descriptor once stopped. Failed accepts are
    // skipped.
    UniqueFd accept() const;
    // Ends accept() and every waitFor(), now and later. Any thread.
    void stop() const noexcept { stop_.signal(); }
    // Waits until fd is ready for events; false once stopped or when polling fails.
    bool waitFor(int fd, short events) const;
    // Readable once stopped, for polls of several descriptors.
    int stopFd() const noexcept { return stop_.fd(); }

  private:
    UniqueFd socket_;
    WakeEvent stop_;
    std::uint16_t port_ = 0;
};

}  // namespace qm::test

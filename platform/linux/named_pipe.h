// NamedPipe: one end of a one-way message channel between two processes of this user: a fifo named
// `name` in the user's private folder (private_folder.h, beside the single-instance lock) carrying
// length-prefixed messages (message_framing.h), served by a thread of its own so that the owner never
// blocks. The owner queues messages to send, or takes received ones out of a queue, and watches the
// state.
//
// The creating end makes the folder when missing and the fifo (owner-only), and removes the fifo when
// its thread ends after opening; the joining end only opens a fifo owned by this process's effective
// user with no access for group or others, never through a symbolic link. Both are made and checked
// on the owner's thread (nothing there blocks), so a try that fails starts no thread; such set-up
// failures are logged once in the pipe's life, whatever their text.
#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/posix/wake_event.h"

namespace qm {

enum class NamedPipeMode : int {
    None = 0,   // not in use
    Read = 1,   // this end receives
    Write = 2,  // this end sends
};

enum class NamedPipeState : int {
    Opening = 0,  // waiting for the other end
    Open = 1,
    Closed = 2,  // also after a failure, an abort or the other end's close
};

class NamedPipe {
  public:
    // Closed, mode None, no name, empty queue, no thread.
    NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;
    // Stops the thread (stopThread).
    ~NamedPipe();

    // Stops a running thread, then starts one that makes the fifo and opens it (Opening, then Open
    // once the other end has opened too). Owner's thread.
    void create(std::wstring_view name, NamedPipeMode mode);
    // The same for a fifo the other end made. Owner's thread.
    void open(std::wstring_view name, NamedPipeMode mode);
    // Stops the thread, interrupting a blocked open, read or write; then mode None, state Closed.
    // Owner's thread.
    void close();

    // Write mode only, otherwise ignored: queues the message; messages queued before the pipe is Open
    // are sent once it is. A message longer than kMaxMessageLength is dropped with a warning. A write
    // that fails before any byte of a message went out drops that message; one that fails in the
    // middle of a message closes the pipe with an error. Any thread.
    void send(std::string message);
    // Read mode only, otherwise false: moves the oldest received message into message; false when
    // none is waiting. Any thread.
    bool receive(std::string& message);

    NamedPipeState state() const noexcept { return state_.load(); }
    // The last failure; empty when none. Any thread.
    std::wstring errorText() const;

    // privateFolderPath() / name.
    static boost::filesystem::path fifoPath(std::wstring_view name);

  private:
    void start(std::wstring_view name, NamedPipeMode mode, bool creating);
    // Sets the state to Closed, interrupts the thread wherever it blocks and joins it. Never from the
    // pipe thread itself.
    void stopThread();

    // The pipe thread, from the blocking open on; folder is the private folder's descriptor.
    void run(const std::wstring& name, NamedPipeMode mode, bool creating, int folder, UniqueFd pathFd);
    // Makes (creating) or checks the fifo in folder and returns a path-only descriptor of it; empty
    // after a failure, which has been reported.
    UniqueFd prepareFifo(int folder, const std::string& fileName, bool creating);
    void readMessages(int fd);
    void writeMessages(int fd);
    enum class WriteOutcome { Written, Failed, Stopped };
    // Adds the bytes it wrote to `written`; on Failed, `error` holds the system's error number.
    WriteOutcome writeAll(int fd, std::string_view bytes, std::size_t& written, int& error);
    // Closed, with an error text that is also logged as a warning, unless it is the failure logged
    // last and the pipe has not been open since.
    void fail(std::wstring text);
    // Closed with the error text of a failed set-up or open, logged as a warning only the first time.
    void failSetUp(std::wstring text);

    mutable std::mutex mutex_;
    NamedPipeMode mode_ = NamedPipeMode::None;
    std::wstring errorText_;
    std::wstring loggedFailure_;
    bool setUpFailureLogged_ = false;
    std::deque<std::string> queue_;
    std::thread thread_;
    std::atomic<NamedPipeState> state_{NamedPipeState::Closed};
    // send() and stopThread() wake the pipe thread's polls through it.
    WakeEvent wake_;
    // While the thread waits in its blocking open: the fifo's path-only descriptor, through which
    // stopThread opens the fifo itself (pokeFd_) so that the open returns.
    int openingFd_ = -1;
    UniqueFd pokeFd_;
};

}  // namespace qm

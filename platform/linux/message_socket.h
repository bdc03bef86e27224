// MessageSocket: one end of a two-way message connection between two processes of this machine: a
// Unix stream socket carrying length-prefixed messages (message_framing.h) in both directions,
// served by a thread of its own so that the owner never blocks. Unlike a fifo, a socket tells each
// end who the other is, and both ends check it: the listening end takes only a peer that runs as the
// expected user, the connecting end only a socket file of the expected owner whose listener is
// exactly the expected process.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/message_framing.h"
#include "platform/linux/named_pipe.h"
#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/posix/wake_event.h"

namespace qm {

class MessageSocket {
  public:
    // Closed, no thread.
    MessageSocket();
    MessageSocket(const MessageSocket&) = delete;
    MessageSocket& operator=(const MessageSocket&) = delete;
    // close().
    ~MessageSocket();

    // Closes the current connection, then makes a socket file at path that only its owner may use
    // (the path must not exist) and waits on the socket's thread for the first connection whose peer
    // runs as peerUid; any other connection is closed with a warning. Once a peer is taken the path
    // is removed. Opening, then Open; Closed with both error texts when the socket cannot be made.
    // True when the socket was made. Owner's thread.
    bool listen(const boost::filesystem::path& path, uid_t peerUid);

    // Closes the current connection, then connects at once to the socket file at path. The file
    // must be a socket (a symbolic link is refused), owned by the user that runs peerPid, writable by
    // no group or others, and the listener behind it must be the process peerPid itself. Open, or
    // Closed with both error texts. True when connected: the peer may have closed its end already,
    // after messages that can still be received. Owner's thread.
    bool connect(const boost::filesystem::path& path, pid_t peerPid);

    // Writes what is queued as far as the socket takes it without waiting, stops the thread, closes
    // the connection (removing a socket file still listened on) and drops the queues. Owner's thread.
    void close();

    // Queues a message; messages queued while Opening are sent once a peer is connected. A message
    // longer than kMaxMessageLength is dropped with a warning. Any thread.
    void send(std::string message);
    // Moves the oldest received message into message; false when none is waiting. Messages received
    // before the connection closed can still be taken. Any thread.
    bool receive(std::string& message);
    // Waits until a message is waiting or the socket is Closed, at most timeout; true when a message
    // is waiting. Any thread.
    bool waitForMessage(std::chrono::milliseconds timeout);

    NamedPipeState state() const noexcept { return state_.load(); }
    // The user the peer runs as: the one listen accepts, or the one connect found serving the socket.
    // Owner's thread, after listen or a successful connect.
    uid_t peerUid() const noexcept { return peerUid_; }
    // The last failure of sending (a setup failure is both), empty when none. Any thread.
    std::wstring writeErrorText() const;
    // The last failure of receiving (a setup failure is both), empty when none. Any thread.
    std::wstring readErrorText() const;

  private:
    // Closes what is open and starts over: Opening, with no error text.
    void reopen();
    void start(UniqueFd listener, UniqueFd connection);
    void run();
    // Closed, with text as both error texts; also logged as a warning.
    void fail(const std::wstring& text);
    // Under the lock.
    void setStateLocked(NamedPipeState state);

    // Thread side. Each returns false when the connection has ended.
    bool acceptPeer();
    bool readAvailable();
    bool writeAvailable();
    void removeSocketFile();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<NamedPipeState> state_{NamedPipeState::Closed};
    std::wstring writeError_;
    std::wstring readError_;
    std::deque<std::string> incoming_;
    std::deque<std::string> outgoing_;
    bool stopping_ = false;
    std::thread thread_;
    WakeEvent wake_;

    // Owned by the thread while it runs, by the owner's thread otherwise.
    std::string path_;  // for messages
    UniqueFd listener_;
    UniqueFd connection_;
    UniqueFd folder_;         // the folder of the listened-on socket file
    std::string leaf_;        // its name there
    dev_t socketDevice_ = 0;  // and its identity, so that only that file is removed
    ino_t socketInode_ = 0;
    uid_t peerUid_ = 0;
    std::string pendingBytes_;  // framed bytes taken from outgoing_, written up to pendingOffset_
    std::size_t pendingOffset_ = 0;
    MessageFrameDecoder decoder_;
};

}  // namespace qm

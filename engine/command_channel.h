// CommandChannel: the connection between the user's process and the elevated command process, used
// by both: framed UTF-8 messages both ways over one Unix stream socket at
// "<root>/tmp/com.quillmarsh." + the channel name, served by a thread of its own. The user's side
// makes the socket (owner-only) and takes only a peer running as root; the elevated side connects
// only to a socket of its parent's user that its parent itself serves. Either end therefore acts
// only for the other, never for another process of the same user.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/linux/message_socket.h"
#include "platform/linux/named_pipe.h"

namespace qm {

class CommandChannel {
  public:
    // Closed, with an empty name.
    CommandChannel() = default;
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;
    ~CommandChannel() = default;

    // Closes the current channel and forgets its name (and anything queued on it), then:
    // - with an empty name (the user's side) draws a new name, logs "Creating pipe: " + name and
    //   listens at its socket for the elevated command process;
    // - with a name (the elevated side) logs "Opening pipe: " + name and connects to that channel,
    //   which must be served by the process parentPid. A name not of the form the user's side makes
    //   is refused.
    // Failures leave the channel Closed with an error text and return false; no exception leaves it.
    // A true return still may find the channel Closed: the peer can end it at once, after messages
    // that are still to be received.
    bool open(std::wstring_view name, pid_t parentPid = 0);
    // Sends what is queued if the socket takes it at once, then closes. Owner's thread.
    void close();

    // Queues the text as UTF-8 (U+0000 included); sent once the peer is connected. Any thread.
    void send(std::wstring_view text);
    // Takes the oldest received message, decoded from UTF-8; false when none is waiting. Any thread.
    bool receive(std::wstring& text);
    // Waits until a message is waiting or the channel is Closed, at most timeout. Any thread.
    bool waitForMessage(std::chrono::milliseconds timeout);

    // Opening (waiting for the peer), Open, or Closed. Any thread.
    NamedPipeState state() const noexcept { return socket_.state(); }
    // The user the other end runs as, once open has connected or listened. Owner's thread.
    uid_t peerUid() const noexcept { return socket_.peerUid(); }
    // Empty when nothing failed, else "'" + the sending error + "' / '" + the receiving error + "'".
    std::wstring errorText() const;
    // The channel name; empty until opened. Any thread.
    std::wstring name() const;

    // "<root>/tmp/com.quillmarsh." + name.
    static boost::filesystem::path socketPath(std::wstring_view name);
    // True for the names open("") makes: four decimal numbers of 32 bits joined by "_".
    static bool isChannelName(std::wstring_view name);

  private:
    mutable std::mutex mutex_;  // guards name_ and refusal_, serialises open and send
    std::wstring name_;
    std::wstring refusal_;  // why open refused the given name
    MessageSocket socket_;
};

}  // namespace qm

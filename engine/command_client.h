// CommandClient: the user's side of the elevated command process. It launches that process (through
// the elevated launch) when a command first needs it, numbers the requests, sends them over the
// CommandChannel and matches the responses. One per run of the program, registered as a
// ContextScope service; every CommandTask that points to it must end before it goes.
//
// The protocol carries one outstanding request at a time, end to end: a request holds the client's
// slot from sending until its response is taken, or until its task is cancelled or destroyed; a
// second sender waits for the slot, for a bounded time. Responses to abandoned requests are dropped
// when they arrive.
#pragma once

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "engine/command_channel.h"
#include "engine/file_commands.h"
#include "platform/linux/process.h"

namespace qm {

class CommandClient {
  public:
    // How long send waits for the slot before it gives up. One command of the elevated process (an
    // unzip of a large package) may well take minutes; nothing legitimate holds the slot longer.
    static constexpr std::chrono::milliseconds kDefaultSlotWaitLimit = std::chrono::minutes(10);

    // Nothing is launched and no socket is made until the first command needs the elevated process.
    // firstRequestId: the number of the first request (1; tests start elsewhere to see the wrap).
    explicit CommandClient(std::uint32_t firstRequestId = 1);
    CommandClient(const CommandClient&) = delete;
    CommandClient& operator=(const CommandClient&) = delete;
    // Sends "term" when the elevated process runs, then closes the channel.
    ~CommandClient();

    // Waits for the slot, launches the elevated process when none serves (ensureHelper) and sends
    // the request: the number, U+0000 and the words joined by U+0000. Returns the number, which then
    // holds the slot; 0 (without the slot) when the channel is Closed, the client is going, or the
    // slot stayed busy for the wait limit. With 0, `failure` (when given) says why: the channel's
    // error text, or kSlotTimeoutText.
    std::uint32_t send(const CommandWords& words, std::wstring* failure = nullptr);

    static constexpr const wchar_t* kSlotTimeoutText =
        L"Timed out waiting for the previous command to finish.";
    // Replaces kDefaultSlotWaitLimit (tests).
    void setSlotWaitLimit(std::chrono::milliseconds limit);

    // True when request n has an outcome: success, or failure with text (the elevated side's error,
    // "Could not execute command. Please try again." (followed on a line of its own by the launch
    // failure when the elevated process never started), "Pipe error: ...", "Command queue out of
    // sync: ..." or "Received broken response: ..."); the slot is then free. False while no answer is
    // there yet. A response whose number does not read as one throws (after freeing the slot).
    // `damaged` (when given) tells a failure the elevated side found in the package itself, and
    // `answered` (when given) whether the outcome is the elevated side's own response rather than the
    // client's (the process never started, the channel failed).
    bool poll(std::uint32_t n, bool& success, std::wstring& text, bool* damaged = nullptr,
              bool* answered = nullptr);

    // Gives up waiting for request n (its task was cancelled or destroyed): frees the slot, and the
    // response, when it comes, is dropped. Any thread.
    void abandon(std::uint32_t n);

    // Launches the elevated process unless one is starting or serving: a process that was refused
    // (NotStarted) stays until dropFinishedHelper; one that ended, or whose channel has closed while
    // it still reads Running, is replaced. Each launch opens a new channel with a new name.
    void ensureHelper();
    // Forgets an elevated process that is not Running, so the next command launches a new one.
    void dropFinishedHelper();
    // Sends "term" (numbered, unanswered) when the elevated process runs on an intact channel.
    void terminateHelper();

    // CommandChannel::errorText of the channel. Any thread.
    std::wstring channelErrorText() const { return channel_.errorText(); }
    // The current channel name; empty before the first launch. Any thread.
    std::wstring channelName() const { return channel_.name(); }
    // The state of the current channel (Closed before the first launch). Any thread.
    NamedPipeState channelState() const noexcept { return channel_.state(); }

  private:
    void ensureHelperLocked();
    std::uint32_t takeRequestIdLocked();
    void sendRequestLocked(std::uint32_t n, const CommandWords& words);
    // Ends the wait for n. stillAnswerable: a response for n may still come and must be dropped.
    void finishLocked(std::uint32_t n, bool stillAnswerable);

    mutable std::mutex mutex_;
    std::condition_variable slotFreed_;
    std::uint32_t nextRequestId_;
    std::uint32_t awaited_ = 0;  // the request holding the slot; 0 when free
    std::set<std::uint32_t> abandoned_;
    bool closing_ = false;
    std::chrono::milliseconds slotWaitLimit_ = kDefaultSlotWaitLimit;
    boost::shared_ptr<Process> elevatedProcess_;
    CommandChannel channel_;
};

}  // namespace qm

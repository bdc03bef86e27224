// MessagePoller: the first instance's side of the hand-over. Every 200 ms it serves the instance pipe
// (again after each sender has closed), takes at most one handed-over message, queues its words
// behind those the start-up queued, and works the queue off: in the idle product list an install id
// "[...]" is claimed for the session and "--update" asks for the update screen; in every mode the
// window is asked to come to the front; then the queue is emptied, so words that arrive in another
// mode are dropped. The controller connects the requests. Main thread only; the pipe's own thread
// only fills the pipe's queue. Handed-over words are never logged (an install id is one).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "frontend/installer_mode.h"
#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/timer.h"

namespace qm {

class Task;

class MessagePoller {
  public:
    using ModeSource = std::function<InstallerMode()>;

    static constexpr int kPollIntervalMs = 200;

    // mode: the controller's current mode, read when the queue is worked off and when a claim ends.
    explicit MessagePoller(ModeSource mode);
    MessagePoller(const MessagePoller&) = delete;
    MessagePoller& operator=(const MessagePoller&) = delete;

    // The queue held "--update" in the idle product list.
    EventSlot<> updateScreenRequested;
    // An install id was claimed and the server's session merged into the registered Session (whose
    // change event saves it): the idle product list should refresh. Fired only when the claim ends
    // in the idle list: a selection, a running install or an open screen stays as it is.
    EventSlot<> mainScreenRequested;
    // Words were worked off, in whatever mode.
    EventSlot<> bringToFrontRequested;

    // Polls every kPollIntervalMs from now on.
    void start();
    // Appends words (the start-up's own arguments) for the next poll to work off.
    void queueWords(const std::vector<std::wstring>& words);
    // One poll, with the NamedPipe, and for a claim the Session and ServerApi, in force.
    void pollMessages();

    const std::deque<std::wstring>& messageQueue() const noexcept { return messageQueue_; }

  private:
    void claim(const std::wstring& installId);
    void onClaimFinished(Task& task);

    ModeSource mode_;
    std::deque<std::wstring> messageQueue_;
    Timer pollTimer_;
    // Declared last: goes first, so no claim handler outlives the rest.
    EventTokenProvider owner_;
};

}  // namespace qm

#include "frontend/message_poller.h"

#include <utility>

#include "frontend/hand_over_message.h"
#include "frontend/install_id_word.h"
#include "net/claim_install_future.h"
#include "net/server_api.h"
#include "net/session.h"
#include "platform/linux/named_pipe.h"
#include "sdk/src/common/util/context_scope.h"

namespace qm {

MessagePoller::MessagePoller(ModeSource mode) : mode_(std::move(mode)) {}

void MessagePoller::start() {
    pollTimer_.fired.then(owner_.eventToken(), this, &MessagePoller::pollMessages);
    pollTimer_.start(kPollIntervalMs, true);
}

void MessagePoller::queueWords(const std::vector<std::wstring>& words) {
    messageQueue_.insert(messageQueue_.end(), words.begin(), words.end());
}

void MessagePoller::pollMessages() {
    NamedPipe& pipe = *ContextScope::get<NamedPipe>();
    // Closed before the first poll, after each sender has gone and after an error.
    if (pipe.state() == NamedPipeState::Closed)
        pipe.create(instancePipeName(), NamedPipeMode::Read);
    std::string message;
    if (pipe.receive(message))
        queueWords(decodeHandOverMessage(message));
    if (messageQueue_.empty())
        return;

    // Taken out first: a handler below may queue words for the next poll.
    std::deque<std::wstring> words;
    words.swap(messageQueue_);
    if (mode_() == InstallerMode::Idle) {
        for (const std::wstring& word : words) {
            if (const auto installId = installIdFromWord(word))
                claim(*installId);
            else if (word == L"--update")
                updateScreenRequested.emit();
        }
    }
    bringToFrontRequested.emit();
}

void MessagePoller::claim(const std::wstring& installId) {
    const Session& session = *ContextScope::get<Session>();
    const auto future = ContextScope::get<ServerApi>()->claimInstall(session.id, installId);
    future->finished.then(owner_.eventToken(), this, &MessagePoller::onClaimFinished);
}

void MessagePoller::onClaimFinished(Task& task) {
    // A failed claim shows nothing and changes nothing.
    if (task.state() != TaskState::Done)
        return;
    ContextScope::get<Session>()->merge(static_cast<ClaimInstallFuture&>(task).session);
    // Any other mode holds something of the user's (a selection, a running install, an open
    // screen with unsaved choices) that a switch to the list would throw away.
    if (mode_() == InstallerMode::Idle)
        mainScreenRequested.emit();
}

}  // namespace qm

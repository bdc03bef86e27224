#include "engine/command_client.h"

#include <limits>
#include <utility>
#include <vector>

#include "engine/request_number.h"
#include "engine/word_list.h"
#include "platform/linux/posix/process_identity.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/string_utils.h"

namespace qm {
namespace {

const wchar_t* const kNotExecuted = L"Could not execute command. Please try again.";

}  // namespace

CommandClient::CommandClient(std::uint32_t firstRequestId)
    : nextRequestId_(firstRequestId == 0 ? 1 : firstRequestId) {}

CommandClient::~CommandClient() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        awaited_ = 0;
        slotFreed_.notify_all();
    }
    terminateHelper();
    // Closing writes the queued "term" when the socket takes it at once; the elevated process ends
    // on its own anyway once this process or the channel is gone.
    channel_.close();
}

std::uint32_t CommandClient::send(const CommandWords& words, std::wstring* failure) {
    std::unique_lock lock(mutex_);
    if (!slotFreed_.wait_for(lock, slotWaitLimit_, [&] { return awaited_ == 0 || closing_; })) {
        logWarning(std::wstring(L"Command not sent: ") + kSlotTimeoutText);
        if (failure != nullptr)
            *failure = kSlotTimeoutText;
        return 0;
    }
    if (closing_) {
        if (failure != nullptr)
            *failure = channel_.errorText();
        return 0;
    }
    ensureHelperLocked();
    if (channel_.state() == NamedPipeState::Closed) {
        if (failure != nullptr)
            *failure = channel_.errorText();
        return 0;
    }
    const std::uint32_t n = takeRequestIdLocked();
    awaited_ = n;
    sendRequestLocked(n, words);
    return n;
}

void CommandClient::setSlotWaitLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    slotWaitLimit_ = limit;
}

bool CommandClient::poll(std::uint32_t n, bool& success, std::wstring& text, bool* damaged, bool* answered) {
    std::lock_guard lock(mutex_);
    success = false;
    if (damaged)
        *damaged = false;
    if (answered)
        *answered = false;
    if (n == 0 || awaited_ != n) {
        text = kNotExecuted;
        return true;
    }
    // Responses first: one the elevated process wrote just before it ended still counts.
    std::wstring message;
    while (channel_.receive(message)) {
        const std::vector<std::wstring> fields = split(message, L'\0');
        if (fields.size() != 3) {
            text = L"Received broken response: " + formatWordList(fields);
            finishLocked(n, true);
            return true;
        }
        std::uint32_t number = 0;
        try {
            number = parseRequestNumber(fields[0]);
        } catch (...) {
            finishLocked(n, true);
            throw;
        }
        if (number == n) {
            success = fields[1] == L"success";
            if (damaged)
                *damaged = fields[1] == kDamagedResponse;
            if (answered)
                *answered = true;
            text = fields[2];
            finishLocked(n, false);
            return true;
        }
        if (abandoned_.erase(number) > 0)
            continue;  // the late answer of a request nobody waits for any more
        text = L"Command queue out of sync: " + formatWordList(fields);
        finishLocked(n, true);
        return true;
    }
    const ProcessStatus status = elevatedProcess_ ? elevatedProcess_->status() : ProcessStatus::NotStarted;
    if (status != ProcessStatus::Running) {
        // Until the channel has seen the end of a process that has just ended, its last response may
        // still be on the way.
        if (status == ProcessStatus::Exited && channel_.state() == NamedPipeState::Open)
            return false;
        text = kNotExecuted;
        // Why the elevated process never started (authorisation refused, no elevation command) is
        // what the user can act on.
        if (status == ProcessStatus::NotStarted && elevatedProcess_) {
            if (const std::wstring why = elevatedProcess_->errorText(); !why.empty())
                text += L"\n" + why;
        }
        finishLocked(n, false);
        return true;
    }
    if (const std::wstring error = channel_.errorText(); !error.empty()) {
        text = L"Pipe error: " + error;
        finishLocked(n, false);
        return true;
    }
    return false;
}

void CommandClient::abandon(std::uint32_t n) {
    std::lock_guard lock(mutex_);
    if (n != 0 && awaited_ == n)
        finishLocked(n, true);
}

void CommandClient::ensureHelper() {
    std::lock_guard lock(mutex_);
    ensureHelperLocked();
}

void CommandClient::dropFinishedHelper() {
    std::lock_guard lock(mutex_);
    if (elevatedProcess_ && elevatedProcess_->status() != ProcessStatus::Running)
        elevatedProcess_.reset();
}

void CommandClient::terminateHelper() {
    std::lock_guard lock(mutex_);
    if (!elevatedProcess_ || elevatedProcess_->status() != ProcessStatus::Running ||
        channel_.state() == NamedPipeState::Closed)
        return;
    // Never answered, so it does not take the slot.
    sendRequestLocked(takeRequestIdLocked(), {L"term"});
}

void CommandClient::ensureHelperLocked() {
    if (elevatedProcess_) {
        const ProcessStatus status = elevatedProcess_->status();
        // A refused launch stays until dropFinishedHelper, so a refusal is not asked again at once.
        if (status == ProcessStatus::NotStarted)
            return;
        // A process whose channel has closed is on its way out: replace it rather than fail.
        if (status == ProcessStatus::Running && channel_.state() != NamedPipeState::Closed)
            return;
    }
    elevatedProcess_.reset();
    abandoned_.clear();
    if (!channel_.open(L""))
        return;  // nothing could reach a new process; the send fails with the channel's error
    std::vector<std::wstring> arguments = {L"--commandClient", std::to_wstring(currentProcessId()),
                                           channel_.name()};
    if (logLevel.load() == 2)
        arguments.push_back(L"--logInfo");
    elevatedProcess_ = Process::launch(Paths::get().appBundle, arguments, ProcessLaunchFlags::Elevated);
}

std::uint32_t CommandClient::takeRequestIdLocked() {
    const std::uint32_t n = nextRequestId_;
    nextRequestId_ = n == std::numeric_limits<std::uint32_t>::max() ? 1 : n + 1;
    return n;
}

void CommandClient::sendRequestLocked(std::uint32_t n, const CommandWords& words) {
    std::wstring request = std::to_wstring(n);
    for (const std::wstring& word : words) {
        request += L'\0';
        request += word;
    }
    channel_.send(request);
}

void CommandClient::finishLocked(std::uint32_t n, bool stillAnswerable) {
    if (awaited_ != n)
        return;
    awaited_ = 0;
    if (stillAnswerable)
        abandoned_.insert(n);
    slotFreed_.notify_all();
}

}  // namespace qm

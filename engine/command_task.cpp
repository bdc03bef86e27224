/*
 * Carries one file command through repeated run() steps: an attempt in this process, then, if
 * rights were lacking, one send to the elevated side and a poll in each step until the outcome is
 * there. escalated_ and requestId_ keep the progress between steps, so neither the attempt nor the
 * send is repeated. The number is atomic because cancel() may read it while another thread is
 * stepping the task. Whoever gives the task up must abandon its number, or the request would go on
 * holding the client's only slot.
 */
#include "engine/command_task.h"

#include <utility>

#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::wstring word(const boost::filesystem::path& path) {
    return utf8ToWide(path.string());
}

}  // namespace

CommandTask::CommandTask(CommandClient& client, CommandWords words, UniqueFd zipFile, bool userFiles)
    : client_(&client), words_(std::move(words)), zipFile_(std::move(zipFile)), userFiles_(userFiles) {}

boost::shared_ptr<CommandTask> CommandTask::makeCreate(CommandClient& client,
                                                       const boost::filesystem::path& folder) {
    // The constructor is private, so make_shared could not reach it; this and the other factories
    // use new themselves.
    return boost::shared_ptr<CommandTask>(new CommandTask(client, {L"create", word(folder)}));
}

boost::shared_ptr<CommandTask> CommandTask::makeCopy(CommandClient& client,
                                                     const boost::filesystem::path& source,
                                                     const boost::filesystem::path& destination) {
    return boost::shared_ptr<CommandTask>(
        new CommandTask(client, {L"copy", word(source), word(destination)}));
}

boost::shared_ptr<CommandTask> CommandTask::makeMerge(CommandClient& client,
                                                      const boost::filesystem::path& source,
                                                      const boost::filesystem::path& destination) {
    return boost::shared_ptr<CommandTask>(
        new CommandTask(client, {L"merge", word(source), word(destination)}));
}

boost::shared_ptr<CommandTask> CommandTask::makeUnzip(CommandClient& client,
                                                      const boost::filesystem::path& zipFile,
                                                      const std::wstring& entryPrefix,
                                                      const boost::filesystem::path& destination) {
    return makeUnzip(client, zipFile, entryPrefix, destination, UniqueFd());
}

boost::shared_ptr<CommandTask> CommandTask::makeUnzip(CommandClient& client,
                                                      const boost::filesystem::path& zipFile,
                                                      const std::wstring& entryPrefix,
                                                      const boost::filesystem::path& destination,
                                                      UniqueFd package) {
    // The descriptor is kept beside the words, not among them, so it serves the in-process attempt
    // only.
    return boost::shared_ptr<CommandTask>(new CommandTask(
        client, {L"unzip", word(zipFile), entryPrefix, word(destination)}, std::move(package)));
}

boost::shared_ptr<CommandTask> CommandTask::makeUnzipForUser(CommandClient& client,
                                                             const boost::filesystem::path& zipFile,
                                                             const std::wstring& entryPrefix,
                                                             const boost::filesystem::path& destination,
                                                             UniqueFd package) {
    return boost::shared_ptr<CommandTask>(new CommandTask(
        client, {L"unzip", word(zipFile), entryPrefix, word(destination)}, std::move(package), true));
}

boost::shared_ptr<CommandTask> CommandTask::makeDelete(CommandClient& client,
                                                       const boost::filesystem::path& path) {
    return boost::shared_ptr<CommandTask>(new CommandTask(client, {L"delete", word(path)}));
}

boost::shared_ptr<CommandTask> CommandTask::makeRelax(CommandClient& client,
                                                      const boost::filesystem::path& path) {
    return boost::shared_ptr<CommandTask>(new CommandTask(client, {L"relax", word(path)}));
}

CommandTask::~CommandTask() {
    // Once poll has given an outcome the slot is free and there is nothing to abandon. A task that
    // never sent anything passes 0 here, so abandon has to accept that.
    if (!answered_)
        client_->abandon(requestId_.load());
}

void CommandTask::cancel() {
    // The flag must be set before the number is read. If this thread still reads 0, run() stores
    // its number, say 7, later, then finds the flag set and abandons 7 itself. In the reverse
    // order both threads could miss the request.
    Task::cancel();
    // The stepping thread checks the flag after sending, so between the two one of them abandons.
    client_->abandon(requestId_.load());
}

TaskState CommandTask::run() {
    // Skipped once the command has escalated, so later steps only poll and do not try the refused
    // command again.
    if (!escalated_) {
        std::wstring errorText;
        int errorNumber = 0;
        const CommandResult result = executeCommand(
            words_, errorText, {.zipFile = zipFile_.get(), .userFiles = userFiles_}, &errorNumber);
        if (result == CommandResult::Done)
            return TaskState::Done;
        if (result == CommandResult::Failed || result == CommandResult::Damaged) {
            damaged_ = result == CommandResult::Damaged;
            Error error(errorText);
            // 0 means that the command reported no error number, and the error then goes without
            // one.
            if (errorNumber != 0)
                error.setErrorNumber(errorNumber);
            setError(std::move(error));
            return TaskState::Failed;
        }
        // Only NeedsPrivileges gets here. The local error text is dropped, since the elevated
        // side's outcome replaces it.
        escalated_ = true;
    }
    if (requestId_.load() == 0) {
        std::wstring failure;
        // This can block the step for as long as the client waits for its slot, 10 minutes by
        // default.
        const std::uint32_t n = client_->send(words_, &failure);
        if (n == 0) {
            setError(Error(L"Failed to send command message. " + failure));
            return TaskState::Failed;
        }
        // Stored before the flag is checked, the counterpart of the order in cancel(): at least
        // one of the two threads sees the other's write.
        requestId_.store(n);
        if (isCancelled()) {
            client_->abandon(n);
            return TaskState::Running;  // execute() turns it into Cancelled
        }
    }
    bool success = false;
    std::wstring text;
    if (!client_->poll(requestId_.load(), success, text, &damaged_, &answeredByElevatedSide_))
        return TaskState::Running;
    // Set for a failure as well as for success, because poll has freed the slot in both cases; it
    // keeps the destructor from abandoning a finished request.
    answered_ = true;
    if (success)
        return TaskState::Done;
    // The response carries a text but no error number, so none is set here, unlike after a failure
    // in this process.
    setError(Error(text));
    return TaskState::Failed;
}

}  // namespace qm

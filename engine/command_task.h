// CommandTask: the Task that carries one file command. It runs the command in this process first
// and, only when the system refuses it for lack of permission, sends it through the CommandClient
// to the elevated command process and polls for the answer.
#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "engine/command_client.h"
#include "engine/file_commands.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/task.h"

namespace qm {

class CommandTask final : public Task {
  public:
    // Each makes a task in state New; the client must outlive it. Paths become words by UTF-8
    // decoding.
    static boost::shared_ptr<CommandTask> makeCreate(CommandClient& client,
                                                     const boost::filesystem::path& folder);
    static boost::shared_ptr<CommandTask> makeCopy(CommandClient& client,
                                                   const boost::filesystem::path& source,
                                                   const boost::filesystem::path& destination);
    static boost::shared_ptr<CommandTask> makeMerge(CommandClient& client,
                                                    const boost::filesystem::path& source,
                                                    const boost::filesystem::path& destination);
    static boost::shared_ptr<CommandTask> makeUnzip(CommandClient& client,
                                                    const boost::filesystem::path& zipFile,
                                                    const std::wstring& entryPrefix,
                                                    const boost::filesystem::path& destination);
    // The same, unpacking in this process from the package the caller opened and checked (kept open
    // by the task) rather than from the file its path names now. The elevated process gets the path.
    static boost::shared_ptr<CommandTask> makeUnzip(CommandClient& client,
                                                    const boost::filesystem::path& zipFile,
                                                    const std::wstring& entryPrefix,
                                                    const boost::filesystem::path& destination,
                                                    UniqueFd package);
    // The same for the user's own files in the home folder: unpacked in this process with the modes
    // the umask leaves (CommandContext::userFiles); the elevated process unpacks them as the prefix
    // tells.
    static boost::shared_ptr<CommandTask> makeUnzipForUser(CommandClient& client,
                                                           const boost::filesystem::path& zipFile,
                                                           const std::wstring& entryPrefix,
                                                           const boost::filesystem::path& destination,
                                                           UniqueFd package);
    static boost::shared_ptr<CommandTask> makeDelete(CommandClient& client,
                                                     const boost::filesystem::path& path);
    static boost::shared_ptr<CommandTask> makeRelax(CommandClient& client,
                                                    const boost::filesystem::path& path);

    // Gives up a request still waiting for its answer.
    ~CommandTask() override;

    // Also gives up a request still waiting for its answer, so the next command need not wait.
    void cancel() override;

    // In-process first: Done, or Failed with the command's error text and the failed call's error number
    // (Damaged counts as Failed). After a
    // permission refusal (escalated): sends the words once, then Running until the answer, and Done or Failed
    // with the elevated side's text, or Failed with "Failed to send command message. " + the channel's error
    // text (or the client's time-out text) when it cannot be sent.
    TaskState run() override;

    const CommandWords& words() const noexcept { return words_; }
    // The number of the sent request; 0 until sent.
    std::uint32_t requestId() const noexcept { return requestId_.load(); }
    // Whether the in-process attempt was refused for lack of permission. Read after the task ended.
    bool escalated() const noexcept { return escalated_; }
    // Whether it failed because the package it read is damaged (CommandResult::Damaged, here or on
    // the elevated side). Read after the task ended.
    bool damaged() const noexcept { return damaged_; }
    // Whether the elevated process itself answered the escalated request (it ran and carried out or
    // refused the command), as against an elevated process that never started. Read after the task ended.
    bool answeredByElevatedSide() const noexcept { return answeredByElevatedSide_; }

  private:
    CommandTask(CommandClient& client, CommandWords words, UniqueFd zipFile = {}, bool userFiles = false);

    CommandClient* const client_;
    const CommandWords words_;
    const UniqueFd zipFile_;
    const bool userFiles_;
    std::atomic<std::uint32_t> requestId_{0};
    bool escalated_ = false;
    bool damaged_ = false;
    bool answered_ = false;
    bool answeredByElevatedSide_ = false;
};

}  // namespace qm

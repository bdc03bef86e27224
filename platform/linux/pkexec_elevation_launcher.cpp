/*
 * Starts a program through the elevation command and presents that command's process as if it were
 * the program. launch builds the request and spawns the command; the wrapper it returns then
 * translates the child's state on every query and stores no result of its own. Failures before the
 * spawn are reported at once, but a refusal shows only after the command has ended, so until then
 * a pending authorisation looks the same as a running program.
 */
#include "platform/linux/pkexec_elevation_launcher.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "platform/linux/child_process.h"
#include "platform/linux/elevated_privileges.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

// The elevation command's own exit statuses for a refusal.
constexpr int kDismissedStatus = 126;
constexpr int kNotAuthorizedStatus = 127;

// The elevation command as it runs; it ends when the elevated program ends, with that program's
// exit status, or at once with a refusal status.
class PkexecProgram final : public LaunchedProgram {
  public:
    explicit PkexecProgram(std::unique_ptr<ChildProcess> command) : command_(std::move(command)) {}

    ProcessStatus status() override { return interpret(command_->status()); }
    ProcessStatus wait() override { return interpret(command_->wait()); }

    std::optional<int> exitCode() override {
        // Asks for the translated status first, so a refusal's 126 or 127 is not handed out as the
        // program's own exit code.
        if (interpret(command_->status()) != ProcessStatus::Exited)
            return std::nullopt;
        return command_->exitCode();
    }

    std::wstring errorText() override {
        // Empty while the command runs and after an ordinary exit; callers get a text only once
        // the launch counts as failed.
        if (interpret(command_->status()) != ProcessStatus::NotStarted)
            return {};
        return command_->exitCode() == kDismissedStatus
                   ? L"Authorization failed: The authentication dialog was dismissed."
                   : L"Authorization failed: Not authorized, or the elevation command failed.";
    }

  private:
    ProcessStatus interpret(ProcessStatus commandStatus) {
        if (commandStatus != ProcessStatus::Exited)
            return commandStatus;
        const std::optional<int> code = command_->exitCode();
        // A missing exit code equals neither status, so such an end stays Exited.
        if (code == kDismissedStatus || code == kNotAuthorizedStatus)
            return ProcessStatus::NotStarted;
        return ProcessStatus::Exited;
    }

    const std::unique_ptr<ChildProcess> command_;
};

}  // namespace

PkexecElevationLauncher::PkexecElevationLauncher(std::string command) : command_(std::move(command)) {}

std::unique_ptr<LaunchedProgram> PkexecElevationLauncher::launch(const std::string& executable,
                                                                 const std::vector<std::string>& arguments) {
    SpawnRequest request;
    request.program = command_.empty() ? elevationCommandPath() : command_;
    if (request.program.empty())
        return notStartedProgram(
            L"Launch failed: Administrator rights are needed, and no elevation command (pkexec) was found.");
    // The program to elevate becomes the first argument and its own follow in order: /bin/tool
    // with -a and -b makes three entries, hence the extra one reserved.
    request.arguments.reserve(arguments.size() + 1);
    request.arguments.push_back(executable);
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // Same session as this process: without a graphical agent the command asks on the terminal.
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    // Covers only a failure to start the elevation command itself, with the spawn's error number
    // turned into the system's message.
    if (!spawned.child)
        return notStartedProgram(L"Launch failed: " + utf8ToWide(std::strerror(spawned.error)));
    return std::make_unique<PkexecProgram>(std::move(spawned.child));
}

}  // namespace qm

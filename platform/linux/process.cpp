/*
 * Launches a program either elevated or as an ordinary child, and wraps both outcomes in one
 * Process. The public launch logs the line, picks the path by the Elevated flag and hands the
 * resulting LaunchedProgram to LaunchedProcess. A launch that fails on the way still yields an
 * object, built by notStartedProgram, so callers read the reason from errorText instead of
 * handling an exception. The wrapper logs that reason once, whether it is known at once or only
 * after a later status or wait.
 */
#include "platform/linux/process.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/linux/bundle_executable_path.h"
#include "platform/linux/child_process.h"
#include "platform/linux/elevation_launcher.h"
#include "platform/linux/launch_target_check.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

class LaunchedProcess final : public Process {
  public:
    // Asking for the status here logs a launch refused at once, even when the caller never queries
    // the object.
    explicit LaunchedProcess(std::unique_ptr<LaunchedProgram> program) : program_(std::move(program)) {
        noteRefusal(program_->status());
    }

    ProcessStatus status() override { return noteRefusal(program_->status()); }
    ProcessStatus wait() override { return noteRefusal(program_->wait()); }
    std::optional<int> exitCode() override { return program_->exitCode(); }

    std::wstring errorText() override {
        std::lock_guard lock(mutex_);
        return errorText_;
    }

  private:
    // A refusal can show late (the elevation command ends with its refusal status): take its text
    // and log it once.
    ProcessStatus noteRefusal(ProcessStatus status) {
        if (status != ProcessStatus::NotStarted)
            return status;
        std::wstring text;
        {
            std::lock_guard lock(mutex_);
            // Text already stored means that the refusal was logged; testing and storing under one
            // lock keeps two threads from both logging it. An empty text is not remembered, so a
            // later call asks again.
            if (!errorText_.empty())
                return status;
            text = errorText_ = program_->errorText();
        }
        // Logged from the local copy, after the lock is released, so that errorText() in another
        // thread does not wait for the log.
        if (!text.empty())
            logWarning(text);
        return status;
    }

    const std::unique_ptr<LaunchedProgram> program_;
    // Guards errorText_ alone; calls to program_ for its status, wait and exit code are made
    // without it, so a long wait() does not block errorText().
    std::mutex mutex_;
    std::wstring errorText_;
};

boost::shared_ptr<Process> failedLaunch(std::wstring text) {
    return boost::make_shared<LaunchedProcess>(notStartedProgram(std::move(text)));
}

std::unique_ptr<LaunchedProgram> launchElevated(const boost::filesystem::path& path,
                                                const std::vector<std::wstring>& arguments) {
    boost::system::error_code error;
    // Links are resolved before the check, so that checkLaunchTarget judges the same resolved
    // executable path that is launched below.
    const boost::filesystem::path target = boost::filesystem::canonical(path, error);
    boost::filesystem::path executable;
    // Runs only when the first step succeeded, which lets one error test cover both and keeps the
    // first error from being overwritten.
    if (!error)
        executable = boost::filesystem::canonical(bundleExecutablePath(target), error);
    if (error)
        return notStartedProgram(L"Launch failed: '" + utf8ToWide(path.string()) + L"': " +
                                 utf8ToWide(error.message()));
    if (std::wstring problem = checkLaunchTarget(target, executable); !problem.empty())
        return notStartedProgram(L"Launch failed: refusing to run '" + utf8ToWide(executable.string()) +
                                 L"' as root: " + problem);

    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::wstring& argument : arguments)
        argv.push_back(wideToUtf8(argument));
    // A non-empty root prefix goes last, after the caller's own arguments; the extra place
    // reserved above is for it.
    if (std::string root = rootPrefix(); !root.empty())
        argv.push_back(std::move(root));
    return currentElevationLauncher()->launch(executable.string(), argv);
}

std::unique_ptr<LaunchedProgram> launchApplication(const boost::filesystem::path& path,
                                                   const std::vector<std::wstring>& arguments) {
    const boost::filesystem::path executable = bundleExecutablePath(path);
    struct stat info {};
    if (path.empty() || ::stat(executable.c_str(), &info) != 0)
        return notStartedProgram(L"Unable to launch application '" + utf8ToWide(path.string()) + L"'.");
    SpawnRequest request;
    request.program = executable.string();
    for (const std::wstring& argument : arguments)
        request.arguments.push_back(wideToUtf8(argument));
    request.newSession = true;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    if (!spawned.child)
        return notStartedProgram(utf8ToWide(std::strerror(spawned.error)));
    // The move is needed: a member of a local object is not moved implicitly on return.
    return std::move(spawned.child);
}

}  // namespace

std::wstring Process::launchLogLine(const boost::filesystem::path& path,
                                    const std::vector<std::wstring>& arguments, ProcessLaunchFlags flags) {
    return L"Launching process (" + std::to_wstring(static_cast<std::uint32_t>(flags)) + L"): " +
           utf8ToWide(path.string()) + L" [" + join(arguments, L", ") + L"]";
}

boost::shared_ptr<Process> Process::launch(const boost::filesystem::path& path,
                                           const std::vector<std::wstring>& arguments,
                                           ProcessLaunchFlags flags) {
    // Logs the arguments as they are; the longer overload lets a caller log other text than what
    // is passed to the program.
    return launch(path, arguments, flags, arguments);
}

boost::shared_ptr<Process> Process::launch(const boost::filesystem::path& path,
                                           const std::vector<std::wstring>& arguments,
                                           ProcessLaunchFlags flags,
                                           const std::vector<std::wstring>& loggedArguments) {
    logInfo(launchLogLine(path, loggedArguments, flags));
    try {
        // Both branches give a LaunchedProgram, and what they throw as std::exception, such as a
        // failed allocation, becomes a process that did not start.
        return boost::make_shared<LaunchedProcess>(hasFlag(flags, ProcessLaunchFlags::Elevated)
                                                       ? launchElevated(path, arguments)
                                                       : launchApplication(path, arguments));
    } catch (const std::exception& e) {
        return failedLaunch(L"Launch failed: " + utf8ToWide(e.what()));
    }
}

}  // namespace qm

// Process: a program started by Process::launch, as its owner sees it: whether it runs, why it did
// not start, and (for the updater, which waits for the copy it relaunches) an explicit wait.
// Destroying the last handle neither waits for nor stops the program; a child that still runs is then
// reaped in the background.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/process_status.h"

namespace qm {

enum class ProcessLaunchFlags : std::uint32_t {
    None = 0,
    // Start the program with administrator rights (through the elevation launcher in force).
    Elevated = 1,
};

constexpr ProcessLaunchFlags operator|(ProcessLaunchFlags a, ProcessLaunchFlags b) {
    return static_cast<ProcessLaunchFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool hasFlag(ProcessLaunchFlags flags, ProcessLaunchFlags flag) {
    return (static_cast<std::uint32_t>(flags) & static_cast<std::uint32_t>(flag)) != 0;
}

class Process {
  public:
    virtual ~Process() = default;

    // NotStarted (the launch failed or was refused), Running or Exited. Never blocks. Any thread.
    virtual ProcessStatus status() = 0;
    // The message of the launch failure; empty when there was none. Any thread.
    virtual std::wstring errorText() = 0;
    // Blocks until the program has ended; returns Exited, or NotStarted when it never ran.
    virtual ProcessStatus wait() = 0;
    // Once Exited: the exit status, or 128 + the signal that ended it; empty otherwise.
    virtual std::optional<int> exitCode() = 0;

    // Starts the program at path with arguments and returns at once; never null and never throws.
    // Logs "Launching process (<flags>): <path> [<arguments joined with ", ">]". An application bundle
    // starts its executable (bundleExecutablePath).
    //
    // Without flags the program runs as a child of this process in a session of its own.
    // With Elevated the executable is first checked (checkLaunchTarget: nothing that another user
    // could change runs as root) and then started by the elevation launcher in force; when a root
    // prefix is in force it is passed as one more argument after the given ones, since the elevation
    // command clears the environment.
    //
    // A failure shows as status NotStarted, an errorText and a warning in the log.
    static boost::shared_ptr<Process> launch(const boost::filesystem::path& path,
                                             const std::vector<std::wstring>& arguments,
                                             ProcessLaunchFlags flags);
    // As above, but the log line shows loggedArguments in place of arguments, so a caller can keep
    // credentials among its arguments out of the log.
    static boost::shared_ptr<Process> launch(const boost::filesystem::path& path,
                                             const std::vector<std::wstring>& arguments,
                                             ProcessLaunchFlags flags,
                                             const std::vector<std::wstring>& loggedArguments);

    // The info line launch logs.
    static std::wstring launchLogLine(const boost::filesystem::path& path,
                                      const std::vector<std::wstring>& arguments, ProcessLaunchFlags flags);
};

}  // namespace qm

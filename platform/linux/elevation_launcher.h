// ElevationLauncher: how an elevated launch starts a program with administrator rights. The one in
// force is chosen in-process only (never by a setting, file or environment variable, which would let
// another user choose what runs as root): by default a process running as root starts the program
// directly and any other uses the elevation command (pkexec). Tests inject their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/launched_program.h"

namespace qm {

class ElevationLauncher {
  public:
    virtual ~ElevationLauncher() = default;

    // Starts executable (an absolute path) with arguments (argv[1...]) as root. Never null and never
    // throws: a failure gives a program whose status is NotStarted and whose errorText says why.
    virtual std::unique_ptr<LaunchedProgram> launch(const std::string& executable,
                                                    const std::vector<std::string>& arguments) = 0;
};

// A program that never ran, with the reason.
std::unique_ptr<LaunchedProgram> notStartedProgram(std::wstring errorText);

// The injected launcher, or when none is injected the default for this process: direct when it runs
// as root, else the elevation command. Any thread.
std::shared_ptr<ElevationLauncher> currentElevationLauncher();

// Injects a launcher (null: back to the default) and returns the previous injection. Any thread.
std::shared_ptr<ElevationLauncher> setElevationLauncher(std::shared_ptr<ElevationLauncher> launcher);

}  // namespace qm

// PkexecElevationLauncher: starts a program as root through the elevation command, which asks the
// user for an administrator's authorisation itself and clears the program's environment. The command
// reports a refusal only when it ends: exit status 126 (the dialog was dismissed) or 127 (not
// authorised, or the command failed) turns the program into NotStarted with an "Authorization failed: "
// text instead of Exited.
#pragma once

#include <string>

#include "platform/linux/elevation_launcher.h"

namespace qm {

class PkexecElevationLauncher final : public ElevationLauncher {
  public:
    // command: the elevation command's path; empty: elevationCommandPath() at each launch.
    explicit PkexecElevationLauncher(std::string command = {});

    // Runs command with the executable and the arguments as its argument vector. When no command is
    // installed, or it cannot be started: NotStarted with "Launch failed: " + the reason.
    std::unique_ptr<LaunchedProgram> launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) override;

  private:
    std::string command_;
};

}  // namespace qm

// DirectElevationLauncher: the elevation of a process that already runs as root: the program is
// started directly, as a child that inherits this process's environment and session.
#pragma once

#include "platform/linux/elevation_launcher.h"

namespace qm {

class DirectElevationLauncher final : public ElevationLauncher {
  public:
    // A spawn failure gives NotStarted with "Launch failed: " + the system's error text.
    std::unique_ptr<LaunchedProgram> launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) override;
};

}  // namespace qm

// RefusedElevation: while it lives, every elevated launch is refused as if the user declined the
// administrator authorisation, so a command that needs the elevated command process fails at once
// ("Could not execute command. Please try again.") and nothing is started as root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/elevation_launcher.h"

namespace qm::test {

class RefusedElevation {
  public:
    RefusedElevation() : previous_(setElevationLauncher(std::make_shared<Refuser>())) {}
    RefusedElevation(const RefusedElevation&) = delete;
    RefusedElevation& operator=(const RefusedElevation&) = delete;
    ~RefusedElevation() { setElevationLauncher(previous_); }

  private:
    class Refuser final : public ElevationLauncher {
      public:
        std::unique_ptr<LaunchedProgram> launch(const std::string&,
                                                const std::vector<std::string>&) override {
            return notStartedProgram(L"The test refused the authorisation.");
        }
    };

    std::shared_ptr<ElevationLauncher> previous_;
};

}  // namespace qm::test

#include "platform/linux/elevation_launcher.h"

#include <unistd.h>

#include <mutex>
#include <utility>

#include "platform/linux/direct_elevation_launcher.h"
#include "platform/linux/pkexec_elevation_launcher.h"

namespace qm {
namespace {

class NotStartedProgram final : public LaunchedProgram {
  public:
    explicit NotStartedProgram(std::wstring errorText) : errorText_(std::move(errorText)) {}
    ProcessStatus status() override { return ProcessStatus::NotStarted; }
    // Returns at once, since there is no process to wait for.
    ProcessStatus wait() override { return ProcessStatus::NotStarted; }
    std::optional<int> exitCode() override { return std::nullopt; }
    std::wstring errorText() override { return errorText_; }

  private:
    const std::wstring errorText_;
};

std::mutex injectionMutex;
std::shared_ptr<ElevationLauncher> injectedLauncher;

}  // namespace

std::unique_ptr<LaunchedProgram> notStartedProgram(std::wstring errorText) {
    return std::make_unique<NotStartedProgram>(std::move(errorText));
}

std::shared_ptr<ElevationLauncher> currentElevationLauncher() {
    {
        std::lock_guard lock(injectionMutex);
        if (injectedLauncher)
            return injectedLauncher;
    }
    // Read on each call, so a process that gives up root gets the pkexec launcher next time.
    if (::geteuid() == 0)
        return std::make_shared<DirectElevationLauncher>();
    return std::make_shared<PkexecElevationLauncher>();
}

std::shared_ptr<ElevationLauncher> setElevationLauncher(std::shared_ptr<ElevationLauncher> launcher) {
    std::lock_guard lock(injectionMutex);
    return std::exchange(injectedLauncher, std::move(launcher));
}

}  // namespace qm

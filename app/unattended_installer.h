// UnattendedInstaller: the installer without a window ("--quiet install|uninstall|sync"). It loads
// the catalogue, installs or uninstalls the plug-ins named by "--plugins" (an install ends with the
// engine) or synchronises the account session, and is its own ErrorHandler: every report is logged
// as a warning and turns the exit code into 1. A run that did not do every product ends with a line
// that names the products that failed apart from those it never came to.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/src/common/util/error_handler.h"

namespace qm {

struct Configuration;
class Plugin;
class PluginRepository;
class PluginTask;
class RunOutcome;
class Session;

class UnattendedInstaller final : public ErrorHandler {
  public:
    UnattendedInstaller() = default;
    UnattendedInstaller(const UnattendedInstaller&) = delete;
    UnattendedInstaller& operator=(const UnattendedInstaller&) = delete;

    // Main thread, with the StartupInfo, ServerApi, AffiliateManager, DataLoader, CommandClient and
    // an immediate TaskExecutor of the run in force. Registers itself as ErrorHandler, an empty
    // PluginRepository, a Configuration of the default table and the path options, and an empty
    // Session for the time of the run. Returns 0 when nothing was reported, else 1. Throws
    // "No releases found" when every release of the catalogue is a preview.
    int run();

    // Both log the error's description as a warning; fatalError also ends the run.
    void fatalError(const Error& error) override;
    void nonFatalError(const Error& error) override;

    // "--vst2Path", "--auPath" and "--aaxPath": a non-empty value enables that format's locations
    // at that folder (made absolute against the current folder), an absent or empty one disables them.
    void readPathOptions(Configuration& configuration) const;

    // The plug-ins named by "--plugins" (comma-separated, trimmed, empty names dropped), each matched
    // against id, display name and file name in catalogue order. An unknown name is reported as the
    // non-fatal error "Unknown plugin: \"<name>\"" and skipped.
    std::vector<boost::shared_ptr<Plugin>> parsePluginList(const PluginRepository& repository);

    bool errorReported() const noexcept { return errorReported_; }
    bool warningReported() const noexcept { return warningReported_; }

    // Why the run ends with 1: the messages of the first report, and how many more followed; empty
    // while nothing was reported.
    std::wstring exitReason() const;

  private:
    int sync(Session& session);
    int install(std::vector<boost::shared_ptr<Plugin>> plugins, const PluginRepository& repository,
                std::uint32_t releaseVersion);
    int uninstall(const std::vector<boost::shared_ptr<Plugin>>& plugins);
    // Submits each plug-in's tasks in order until a fatal report, records them in `run`, and logs
    // its closing line as a warning when anything was not done.
    int runEach(const std::vector<boost::shared_ptr<Plugin>>& plugins, RunOutcome& run,
                const std::function<std::vector<boost::shared_ptr<PluginTask>>(Plugin&)>& submit);
    int result() const noexcept { return warningReported_ ? 1 : 0; }
    void remember(const Error& error);

    bool errorReported_ = false;
    bool warningReported_ = false;
    std::size_t reports_ = 0;
    std::wstring firstReport_;
};

}  // namespace qm

// The product list's main action: what its action button submits in the mode it was pressed in. An
// install takes every product to one release; with no engine installed the engine comes first and
// every installed product is brought to the newest stable release with it. An uninstall removes the
// selection, and the engine last when no other installed product stays.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "frontend/installer_mode.h"
#include "frontend/run_outcome.h"

namespace qm {

class Plugin;

// The engine's own install and removal, which go through the controller; each returns false when
// nothing was scheduled.
struct EngineActions {
    std::function<bool(std::uint32_t release)> installCore;
    std::function<bool()> uninstallCore;
};

// Forgets a finished elevated helper of the registered CommandClient, then submits the action of
// `mode` for the selection with the registered PluginRepository:
// - SelectInstall: at the installed engine's release, or with no engine at the newest stable one:
//   the engine and every installed product (only without an engine), then the selection in order;
// - SelectUninstall: the selection in order, then the engine when every installed product other
//   than the engine is selected (also when none is installed);
// - any other mode: nothing.
// A selected product the release holds no bundle of for an enabled location is left out of an
// install (not submitted at all). With `outcome`, what was submitted and left out for the selection
// is recorded there, so the run can close with the products it did not do.
// Returns the mode that follows: Working after an install or uninstall, Idle otherwise. Returns
// nothing, and submits nothing, when an install cannot take a release (no engine and no stable
// release, or the engine's release has left the catalogue); that is reported as a non-fatal error.
std::optional<InstallerMode> submitMainAction(InstallerMode mode,
                                              const std::vector<boost::shared_ptr<Plugin>>& selection,
                                              const EngineActions& engine,
                                              std::optional<RunOutcome>* outcome = nullptr);

}  // namespace qm

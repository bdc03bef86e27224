// Which products an update of the whole installation to one release installs and removes, judged
// against what is installed now and the release of the installed engine.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

namespace qm {

class Plugin;
class PluginRepository;

// In repository order: every installed product the release holds, and every product not installed
// that the release holds and the installed engine's release does not (with no engine installed,
// every product of the release).
std::vector<boost::shared_ptr<Plugin>> pluginsToInstallForRelease(const PluginRepository& repository,
                                                                  std::uint32_t release);

// In repository order: every installed product the release does not hold.
std::vector<boost::shared_ptr<Plugin>> pluginsToRemoveForRelease(const PluginRepository& repository,
                                                                 std::uint32_t release);

// In repository order: the installed products other than content banks and the engine (whose place
// never changes); what a change of install folders moves.
std::vector<boost::shared_ptr<Plugin>> pluginsToReinstall(const PluginRepository& repository);

}  // namespace qm

// cutShortLine: the log line of a run that the window's closing cut short. Once the executor has
// stopped, it names the products whose tasks did not all end Done: those not installed, and those
// not uninstalled.
#pragma once

#include <optional>
#include <string>

namespace qm {

class PluginRepository;

// Nothing when no product has a task that did not end Done.
std::optional<std::wstring> cutShortLine(const PluginRepository& repository);

}  // namespace qm

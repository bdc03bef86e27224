#include "frontend/cut_short_line.h"

#include <algorithm>
#include <vector>

#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "engine/plugin_uninstallation_task.h"
#include "frontend/closing_line.h"
#include "frontend/shown_name.h"
#include "sdk/src/common/util/natural_compare.h"

namespace qm {
namespace {

void sortForList(std::vector<std::wstring>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return naturalCompare(a, b) < 0; });
}

}  // namespace

std::optional<std::wstring> cutShortLine(const PluginRepository& repository) {
    std::vector<std::wstring> notInstalled;
    std::vector<std::wstring> notUninstalled;
    for (const auto& plugin : repository.plugins()) {
        bool undone = false;
        bool installing = false;
        for (const auto& task : plugin->pendingTasks()) {
            if (task->state() == TaskState::Done)
                continue;
            undone = true;
            // A move also removes the old bundle: it counts as an install.
            installing = installing || dynamic_cast<const PluginUninstallationTask*>(task.get()) == nullptr;
        }
        if (undone)
            (installing ? notInstalled : notUninstalled).push_back(shownName(*plugin));
    }
    if (notInstalled.empty() && notUninstalled.empty())
        return std::nullopt;
    sortForList(notInstalled);
    sortForList(notUninstalled);
    std::vector<ClosingLine::Sentence> sentences;
    if (!notInstalled.empty())
        sentences.push_back({L"Not installed: ", std::move(notInstalled)});
    if (!notUninstalled.empty())
        sentences.push_back({L"Not uninstalled: ", std::move(notUninstalled)});
    return L"The run was cut short when the window closed. " + ClosingLine(std::move(sentences)).text();
}

}  // namespace qm

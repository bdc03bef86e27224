/*
 * Sorts each product with an unfinished task into one of two name lists, then turns the non-empty
 * lists into sentences, installs first, joined by ClosingLine with no name left out. It reads task
 * states as they stand, so they must have settled before the call.
 */
#include "frontend/cut_short_line.h"

#include <vector>

#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "engine/plugin_uninstallation_task.h"
#include "frontend/closing_line.h"
#include "frontend/shown_name.h"

namespace qm {
std::optional<std::wstring> cutShortLine(const PluginRepository& repository) {
    std::vector<std::wstring> notInstalled;
    std::vector<std::wstring> notUninstalled;
    for (const auto& plugin : repository.plugins()) {
        bool undone = false;
        bool installing = false;
        for (const auto& task : plugin->pendingTasks()) {
            if (task->state() == TaskState::Done)
                continue;
            // Example: an undone uninstall beside an undone install puts the product under "Not
            // installed" alone; with the install Done, it goes under "Not uninstalled".
            undone = true;
            // A move also removes the old bundle: it counts as an install.
            installing = installing || dynamic_cast<const PluginUninstallationTask*>(task.get()) == nullptr;
        }
        if (undone)
            (installing ? notInstalled : notUninstalled).push_back(shownName(*plugin));
    }
    if (notInstalled.empty() && notUninstalled.empty())
        return std::nullopt;
    std::vector<ClosingLine::Sentence> sentences;
    if (!notInstalled.empty())
        sentences.push_back({L"Not installed: ", ClosingLine::inListOrder(std::move(notInstalled))});
    if (!notUninstalled.empty())
        sentences.push_back({L"Not uninstalled: ", ClosingLine::inListOrder(std::move(notUninstalled))});
    return L"The run was cut short when the window closed. " + ClosingLine(std::move(sentences)).text();
}

}  // namespace qm

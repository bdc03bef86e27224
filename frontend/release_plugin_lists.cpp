/*
 * Each function makes one pass over the repository's plugins and collects shared pointers to the
 * matching products, changing neither the products nor the repository. For the same release, the
 * install and remove lists have no product in common, as one asks for membership of that release
 * and the other for its absence. An empty repository gives empty lists.
 */
#include "frontend/release_plugin_lists.h"

#include "engine/plugin.h"
#include "engine/plugin_repository.h"

namespace qm {

std::vector<boost::shared_ptr<Plugin>> pluginsToInstallForRelease(const PluginRepository& repository,
                                                                  std::uint32_t release) {
    const std::uint32_t core = repository.installedCoreVersion();
    std::vector<boost::shared_ptr<Plugin>> list;
    for (const auto& plugin : repository.plugins()) {
        if (!plugin->isInRelease(release))
            continue;
        // With core 4 and release 5, an absent product held by both stays out, while one held by 5
        // alone is added.
        if (plugin->isInstalled() || !plugin->isInRelease(core))
            list.push_back(plugin);
    }
    return list;
}

std::vector<boost::shared_ptr<Plugin>> pluginsToRemoveForRelease(const PluginRepository& repository,
                                                                 std::uint32_t release) {
    std::vector<boost::shared_ptr<Plugin>> list;
    for (const auto& plugin : repository.plugins()) {
        if (plugin->isInstalled() && !plugin->isInRelease(release))
            list.push_back(plugin);
    }
    return list;
}

std::vector<boost::shared_ptr<Plugin>> pluginsToReinstall(const PluginRepository& repository) {
    std::vector<boost::shared_ptr<Plugin>> list;
    for (const auto& plugin : repository.plugins()) {
        // Either format alone keeps a product out, whatever other formats it has.
        if (plugin->isInstalled() && !plugin->hasFormat(L"bank") && !plugin->hasFormat(L"anvilbase"))
            list.push_back(plugin);
    }
    return list;
}

}  // namespace qm

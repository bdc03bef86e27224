#include "engine/release_index.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace pt = boost::property_tree;

namespace {

// Whole decimal text only: no sign for unsigned values, no white space, no fraction.
template <typename Integer>
Integer integerValue(const pt::ptree& entry, const char* key) {
    const std::string& text = entry.get_child(key).data();
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(std::string("Release ") + key + " out of range: " + text);
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument(std::string("Release ") + key + " is not a number: " + text);
    }
    return value;
}

std::wstring text(const pt::ptree& entry, const char* key) {
    return utf8ToWide(entry.get<std::string>(key));
}

// The texts of an array's (or object's) values, in order.
template <typename Add>
void forEachValue(const pt::ptree& entry, const char* key, Add&& add) {
    if (const auto child = entry.get_child_optional(key)) {
        for (const auto& [name, value] : *child) {
            add(utf8ToWide(value.data()));
        }
    }
}

class Reader {
  public:
    ReleaseIndex read(std::string_view json) {
        pt::ptree tree;
        {
            std::istringstream in{std::string(json)};
            pt::read_json(in, tree);
        }
        std::uint32_t newestVersion = 0;
        // Copied once, at the end: the index may list ever newer releases.
        const pt::ptree* newestPlugins = nullptr;
        if (const auto releases = tree.get_child_optional("releases")) {
            for (const auto& [key, entry] : *releases) {
                Release release = readRelease(entry);
                const auto plugins = entry.get_child_optional("plugins");
                if (plugins && release.version > newestVersion) {
                    newestVersion = release.version;
                    newestPlugins = &*plugins;
                }
                if (plugins) {
                    for (const auto& [name, package] : *plugins) {
                        readPackage(package, release);
                    }
                }
                readDependencies(entry, release);
                index_.releases.push_back(std::move(release));
            }
        }
        if (newestPlugins != nullptr) {
            index_.newestPlugins = *newestPlugins;
        }
        std::stable_sort(index_.releases.begin(), index_.releases.end(),
                         [](const Release& a, const Release& b) { return a.version > b.version; });
        return std::move(index_);
    }

  private:
    static Release readRelease(const pt::ptree& entry) {
        Release release;
        release.version = integerValue<std::uint32_t>(entry, "version");
        release.day = releaseDayFromSeconds(integerValue<std::int64_t>(entry, "date"));
        release.notes = text(entry, "notes");
        const auto preview = entry.get_optional<std::string>("preview");
        release.preview = preview && (*preview == "true" || *preview == "1");
        return release;
    }

    static void readDependencies(const pt::ptree& entry, Release& release) {
        if (const auto dependencies = entry.get_child_optional("dependencies")) {
            for (const auto& [name, file] : *dependencies) {
                release.dependencies[utf8ToWide(name)] = utf8ToWide(file.data());
            }
        }
    }

    // Steps that succeed before a failure stay done: the plug-in is made and knows the release even
    // when the package itself cannot be read.
    void readPackage(const pt::ptree& entry, Release& release) {
        try {
            const std::wstring id = text(entry, "id");
            Plugin& plugin = pluginFor(id, entry);
            plugin.addReleaseVersion(release.version);

            PluginPackage package;
            package.packageMac = text(entry, "packageMac");
            package.packagePresets = utf8ToWide(entry.get<std::string>("packagePresets", std::string()));
            forEachValue(entry, "dependencies",
                         [&package](std::wstring name) { package.dependencies.push_back(std::move(name)); });
            forEachValue(entry, "formats",
                         [&package](std::wstring format) { package.formats.insert(std::move(format)); });
            for (const std::wstring& format : package.formats) {
                plugin.addFormat(format);
            }
            release.packages[id] = std::move(package);
        } catch (const std::runtime_error&) {
            // Only this entry of this release is lost.
        }
    }

    Plugin& pluginFor(const std::wstring& id, const pt::ptree& entry) {
        const auto found = pluginIndex_.find(id);
        if (found != pluginIndex_.end()) {
            return *index_.plugins[found->second];
        }
        index_.plugins.push_back(boost::make_shared<Plugin>(entry));
        pluginIndex_.emplace(id, index_.plugins.size() - 1);
        return *index_.plugins.back();
    }

    ReleaseIndex index_;
    std::unordered_map<std::wstring, std::size_t> pluginIndex_;
};

}  // namespace

ReleaseIndex ReleaseIndex::read(std::string_view json) {
    return Reader().read(json);
}

}  // namespace qm

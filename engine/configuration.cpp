#include "engine/configuration.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/path_component.h"
#include "platform/linux/posix/small_file_reader.h"
#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/bounded_json.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

// Shared by the user's process and the elevated command process.
constexpr mode_t kConfigurationFileMode = 0666;

std::string keyFor(const InstallLocation& row, std::string_view suffix) {
    return wideToUtf8(row.settingsKey) + std::string(suffix);
}

// The text of a direct child of the top level; nothing when there is none.
std::optional<std::string> childText(const pt::ptree& tree, const std::string& key) {
    const auto found = tree.find(key);
    if (found == tree.not_found()) {
        return std::nullopt;
    }
    return found->second.data();
}

// Only these four texts are booleans; JSON true and false arrive as the texts too.
std::optional<bool> parseBool(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    if (*text == "true" || *text == "1") {
        return true;
    }
    if (*text == "false" || *text == "0") {
        return false;
    }
    return std::nullopt;
}

// Folder texts pass through wide text, as every text of the program does.
fs::path folderFromText(const std::string& text) {
    return fs::path(wideToUtf8(utf8ToWide(text)));
}

// Why an old-style sub folder may not be joined below its base: it must stay below it, so it is
// relative and each component is one (no empty, "." or ".." component, no NUL). Empty text names the
// base itself.
std::optional<std::wstring> subFolderProblem(const std::wstring& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == L'/') {
        return L"it is absolute";
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(L'/', start);
        const std::wstring_view component = std::wstring_view(text).substr(
            start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (const std::optional<std::wstring> problem = pathComponentProblem(component)) {
            return L"a component is invalid: " + *problem;
        }
        if (end == std::wstring::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

// Old-style files name folders below the user's home as HOME gives it.
fs::path homeForOldStyleFolders() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return fs::path(home);
    }
    const fs::path fallback = Paths::get().home;
    logWarning(L"HOME is not set; old-style install folders are taken below '" +
               utf8ToWide(fallback.string()) + L"'");
    return fallback;
}

pt::ptree readTree(const fs::path& file) {
    std::string text;
    try {
        text = readSmallFile(file, Configuration::kMaxFileSize);
    } catch (const std::system_error& error) {
        throw pt::json_parser::json_parser_error("cannot open file (" + error.code().message() + ")",
                                                 file.string(), 0);
    }
    pt::ptree tree;
    try {
        tree = readBoundedJson(text);
    } catch (const pt::json_parser::json_parser_error& error) {
        // The stream reader does not know the file; name it.
        throw pt::json_parser::json_parser_error(error.message(), file.string(), error.line());
    }
    return tree;
}

}  // namespace

Configuration::Configuration() : Configuration(Paths::get()) {}

Configuration::Configuration(const Paths& paths) {
    locations.reserve(6);
    locations.emplace_back(PluginFormat::AU, true, L"au", L"AU", L"component", L"component",
                           rootedPath("/Library/Audio/Plug-Ins/Components"));
    locations.emplace_back(PluginFormat::VST2, true, L"vst2", L"VST", L"vst", L"vst",
                           rootedPath("/Library/Audio/Plug-Ins/VST/Quillmarsh"));
    locations.emplace_back(PluginFormat::VST3, true, L"vst3", L"VST3", L"vst3", L"vst3",
                           vst3PluginFolder(paths));
    locations.emplace_back(PluginFormat::AAX, true, L"aax", L"AAX", L"aaxplugin", L"aaxplugin",
                           aaxPluginFolder(paths));
    locations.emplace_back(PluginFormat::Core, false, L"anvilbase", L"Anvilbase", L"core", L"core",
                           paths.dataFolder);
    locations.emplace_back(PluginFormat::Bank, false, L"bank", L"Bank", L"bank", L"bank", banksFolder(paths));
    for (InstallLocation& row : locations) {
        if (row.format == PluginFormat::VST3 || row.format == PluginFormat::AU) {
            row.enabled = true;
        }
    }
}

Configuration Configuration::load(const fs::path& file) {
    Configuration result;
    // Throws for every failure but absence; a link (even a dangling one) counts as present and is
    // then refused by the read.
    if (!fs::exists(fs::symlink_status(file))) {
        return result;
    }
    const pt::ptree tree = readTree(file);
    result.loaded = true;

    const bool oldStyle =
        tree.find("component_enabled") != tree.not_found() && tree.find("component_path") == tree.not_found();
    std::optional<fs::path> home;
    for (InstallLocation& row : result.locations) {
        if (!row.configurable) {
            continue;
        }
        row.enabled = parseBool(childText(tree, keyFor(row, "_enabled"))).value_or(false);
        if (oldStyle && (row.format == PluginFormat::AU || row.format == PluginFormat::VST2)) {
            if (!home) {
                home = homeForOldStyleFolders();
            }
            const char* base = row.format == PluginFormat::AU ? "Library/Audio/Plug-Ins/Components"
                                                              : "Library/Audio/Plug-Ins/VST";
            const std::string key = keyFor(row, "_subFolder");
            const std::string subFolder = childText(tree, key).value_or("");
            row.folder = *home / base;
            if (const auto problem = subFolderProblem(utf8ToWide(subFolder))) {
                logWarning(L"Ignoring \"" + utf8ToWide(key) + L"\" in '" + utf8ToWide(file.string()) +
                           L"': " + *problem + L".");
            } else {
                row.folder /= folderFromText(subFolder);
            }
            continue;
        }
        if (const auto path = childText(tree, keyFor(row, "_path"))) {
            row.folder = folderFromText(*path);
        }
    }
    result.startMenu = parseBool(childText(tree, "startMenu")).value_or(true);
    return result;
}

void Configuration::save(const fs::path& file) const {
    pt::ptree tree;
    const auto add = [&tree](const std::string& key, const std::string& value) {
        // push_back keeps the order and takes the key as it is (no "." path splitting).
        tree.push_back(pt::ptree::value_type(key, pt::ptree(value)));
    };
    for (const InstallLocation& row : locations) {
        if (!row.configurable) {
            continue;
        }
        add(keyFor(row, "_enabled"), row.enabled ? "true" : "false");
        add(keyFor(row, "_path"), row.folder.string());
    }
    add("startMenu", startMenu ? "true" : "false");

    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ostringstream out;
    pt::write_json(out, tree, true);
    writeFileAtomically(file, out.str(), kConfigurationFileMode);
}

void Configuration::setLocationPath(PluginFormat format, const fs::path& path) {
    for (InstallLocation& row : locations) {
        if (row.format != format) {
            continue;
        }
        if (path.empty()) {
            row.enabled = false;
        } else {
            row.folder = path;
            row.enabled = true;
        }
    }
}

}  // namespace qm

// Configuration: where each kind of product is installed and whether that kind is installed at all:
// the ordered install-location table, the start-menu flag, and whether the value was read from the
// configuration file ("quillMarsh.conf" in the data folder). A plain value: copies copy the table.
#pragma once

#include <boost/filesystem/path.hpp>
#include <vector>

#include "engine/install_location.h"
#include "engine/plugin_format.h"

namespace qm {

struct Paths;

struct Configuration {
    // False in a default configuration; true once load has read an existing file.
    bool loaded = false;
    // The order in which install tasks are made and files are written.
    std::vector<InstallLocation> locations;
    // Stored and carried along; nothing in the engine depends on it.
    bool startMenu = true;

    // The default table on the locations of Paths::get().
    Configuration();
    // The default table on the locations of paths: AU, VST2, VST3 and AAX (configurable; AU and VST3
    // enabled), then the engine in the data folder and content banks in its "banks" folder.
    explicit Configuration(const Paths& paths);

    // The defaults, overridden by the file when something exists at file. An old-style sub folder that
    // would not stay below its base (absolute, or with an empty, "." or ".." component) is ignored
    // with a warning: the row keeps the base. Throws
    // boost::property_tree::json_parser_error naming the file when it cannot be opened (a symbolic
    // link is not opened), is larger than kMaxFileSize or is not valid JSON, and the filesystem
    // exception when its status cannot be read; no configuration is made then.
    static Configuration load(const boost::filesystem::path& file);

    // Writes the "_enabled" and "_path" keys of every configurable row in table order, then
    // "startMenu", as indented JSON with every value a string. The parent folders are made; the file
    // is written anew beside its place (mode 0666, readable and writable by everyone) and renamed over
    // it, so a link planted there is replaced, never followed. Throws the filesystem exception or
    // std::system_error when a folder or the file cannot be written.
    void save(const boost::filesystem::path& file) const;

    // Every row of the format: a non-empty path becomes its folder and enables it; an empty path
    // disables it and keeps its folder.
    void setLocationPath(PluginFormat format, const boost::filesystem::path& path);

    // Configuration files are a few hundred bytes; anything much larger is not one.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;
};

}  // namespace qm

// InstallLocation: one row of the install-location table: which kind of product goes where, under
// which names, and whether products are installed into (and looked for in) it.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>

#include "engine/plugin_format.h"

namespace qm {

struct InstallLocation {
    PluginFormat format;
    // The user decides whether the row is enabled and which folder it uses; only such rows are shown
    // on the configuration screen and stored in the configuration file.
    bool configurable;
    // The configuration screen shows the folder as a sentence and offers no folder chooser.
    bool fixedFolder;
    // Compared with the format identifiers of a release's package.
    std::wstring id;
    std::wstring displayName;
    // Prefix of the row's keys in the configuration file, and the ending of the package entry prefix
    // (fileName + "." + settingsKey) under which a product package holds this row's bundle.
    std::wstring settingsKey;
    // A product's bundle is folder / (fileName + "." + extension).
    std::wstring extension;
    boost::filesystem::path folder;  // UTF-8
    bool enabled;

    // Sets fixedFolder, and enabled to the opposite of configurable.
    InstallLocation(PluginFormat format, bool configurable, std::wstring id, std::wstring displayName,
                    std::wstring settingsKey, std::wstring extension, boost::filesystem::path folder);
};

// The bundle of a product in a row: folder / (fileName + "." + extension), the name appended as one
// component (a separator only when the folder does not end with one). fileName must already have
// passed pathComponentProblem.
boost::filesystem::path bundlePath(const InstallLocation& location, std::wstring_view fileName);

}  // namespace qm

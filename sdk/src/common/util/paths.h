// Paths: the one process-wide record of the standard locations (data folder, the user's preset
// folder, the running bundle, the application-support folder, the server base URL, the home folder)
// and the locations derived from it. Every absolute location lies below the root prefix when one is
// set (root_prefix.h).
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>

namespace qm {

// The server base URL used when no trusted "server.txt" replaces it.
inline constexpr std::wstring_view kBuiltInServerUrl = L"https://www.quillmarsh.com/";

struct Paths {
    boost::filesystem::path dataFolder;        // "<root>/Library/Application Support/Quillmarsh/"
    boost::filesystem::path presetsFolder;     // home / "Library/Audio/Presets" / "Quillmarsh"
    boost::filesystem::path appBundle;         // the running bundle (appBundlePath)
    boost::filesystem::path appSupportFolder;  // "<root>/Library/Application Support/"
    std::wstring serverUrl;                    // ends with "/" unless empty
    boost::filesystem::path home;              // "<root>" + the password-database home

    // The record of this process, built on the first call from systemPathsSources(). Any thread.
    static const Paths& get();
};

// What a Paths record is built from; tests pass their own.
struct PathsSources {
    boost::filesystem::path dataFolder;
    boost::filesystem::path home;
    boost::filesystem::path appSupportFolder;
    boost::filesystem::path appBundle;
    std::wstring builtInServerUrl{kBuiltInServerUrl};
};

struct PathsBuildResult {
    Paths paths;
    // Non-empty when "server.txt" was present but not trusted; the caller logs it once the record
    // exists (logging itself reads Paths, so nothing may log while the record is being built).
    std::wstring warning;
};

// Builds a record without logging. serverUrl is the first line of dataFolder / "server.txt" when that
// is a regular file owned by root or the running user and not writable by group or others, else the
// built-in URL; "/" is appended unless the URL is empty or already ends with one.
PathsBuildResult buildPaths(const PathsSources& sources);

// The sources of the running process: rooted data and application-support folders, the rooted home
// of the password-database entry of getuid() (HOME when there is none) and appBundlePath().
PathsSources systemPathsSources();

// "<root>/Library/Application Support/Quillmarsh/" as UTF-8 text, ending with "/".
std::string dataFolderText();

// The bundle of the running program: the real path of its executable, cut before the last
// "/Contents/Mac"; outside a bundle the executable's own path.
std::wstring appBundlePath();

// The cut that appBundlePath applies to an executable path.
std::wstring bundlePathFromExecutable(std::wstring_view executablePath);

// Derived locations.
boost::filesystem::path installerAppPath(const Paths& paths);  // dataFolder / "Quillmarsh Installer.app"
boost::filesystem::path legacyInstallerAppPath(
    const Paths& paths);                                        // dataFolder / "quillMarsh Installer.app"
boost::filesystem::path affiliateFilePath(const Paths& paths);  // dataFolder / "affiliate"
boost::filesystem::path banksFolder(const Paths& paths);        // dataFolder / "banks"
// dataFolder / "presets" / pluginName / "Factory Presets"
boost::filesystem::path factoryPresetsFolder(const Paths& paths, std::wstring_view pluginName);
// appSupportFolder / "Avid" / "Audio" / "Plug-Ins"
boost::filesystem::path aaxPluginFolder(const Paths& paths);
// "<root>/Library/Audio/Plug-Ins/VST3/Quillmarsh"; the record is not read.
boost::filesystem::path vst3PluginFolder(const Paths& paths);
boost::filesystem::path homeFolder(const Paths& paths);

}  // namespace qm

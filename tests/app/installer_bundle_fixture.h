// Installer bundles for the self-updater's tests: "Contents/Info.plist" with a version and an
// executable name, and "Contents/MacOS/<executable>" as a shell script that appends a run to a record
// file ("@" + its version, then whatever an extra command prints, then its arguments one per line,
// then "--end--") and exits with a chosen status. The same contents can be packed into an installer
// archive ("Contents/..." entries with their modes).
#pragma once

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/zip_builder.h"

namespace qm::test {

inline constexpr const char* kFixtureExecutable = "Quillmarsh Installer";

inline std::string installerPlist(const std::string& version) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleName</key><string>Quillmarsh Installer</string>
<key>CFBundleExecutable</key><string>)" +
           std::string(kFixtureExecutable) + R"(</string>
<key>CFBundleShortVersionString</key><string>)" +
           version + "</string>\n</dict></plist>\n";
}

// What the fixture script does besides recording its arguments.
struct ScriptOptions {
    int exitCode = 0;
    // Shell text run before the arguments are recorded; its output goes into the record.
    std::string extraCommand;
};

// The script of a bundle of the given version.
inline std::string recordingScript(const boost::filesystem::path& recordFile, const std::string& version,
                                   const ScriptOptions& options = {}) {
    const std::string record = "'" + recordFile.string() + "'";
    std::string script = "#!/bin/sh\necho @" + version + " >> " + record + "\n";
    if (!options.extraCommand.empty()) {
        script += "{ " + options.extraCommand + "; } >> " + record + "\n";
    }
    script += "for a in \"$@\"; do printf '%s\\n' \"$a\" >> " + record + "; done\necho --end-- >> " + record +
              "\nexit " + std::to_string(options.exitCode) + "\n";
    return script;
}

inline void writeFileWithMode(const boost::filesystem::path& path, const std::string& content, mode_t mode) {
    boost::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot chmod " + path.string());
    }
}

// Writes an installer bundle at bundle; folders 0755, the script 0755, the Info.plist 0644.
inline void writeInstallerBundle(const boost::filesystem::path& bundle, const std::string& version,
                                 const boost::filesystem::path& recordFile,
                                 const ScriptOptions& options = {}) {
    writeFileWithMode(bundle / "Contents" / "Info.plist", installerPlist(version), 0644);
    writeFileWithMode(bundle / "Contents" / "MacOS" / kFixtureExecutable,
                      recordingScript(recordFile, version, options), 0755);
    for (const auto& folder : {bundle, bundle / "Contents", bundle / "Contents" / "MacOS"}) {
        ::chmod(folder.c_str(), 0755);
    }
}

// Writes an installer archive of the same bundle contents to zipPath.
inline void writeInstallerArchive(const boost::filesystem::path& zipPath, const std::string& version,
                                  const boost::filesystem::path& recordFile,
                                  const ScriptOptions& options = {}) {
    ZipBuilder(zipPath)
        .folder("Contents/")
        .file("Contents/Info.plist", installerPlist(version), 0644)
        .folder("Contents/MacOS/")
        .file((boost::filesystem::path("Contents/MacOS") / kFixtureExecutable).string(),
              recordingScript(recordFile, version, options), 0755)
        .close();
}

// The runs recorded in recordFile, in order: each the lines of one run without "--end--".
inline std::vector<std::vector<std::string>> recordedRuns(const boost::filesystem::path& recordFile) {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(recordFile.string());
    std::vector<std::string> current;
    for (std::string line; std::getline(in, line);) {
        if (line == "--end--") {
            runs.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return runs;
}

}  // namespace qm::test

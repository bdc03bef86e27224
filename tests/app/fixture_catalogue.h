// FixtureCatalogue: the catalogue the installer's tests install from. Three releases: 1.0.0, 2.0.0 (the
// newest that is not a preview) and a 3.0.0 preview whose packages do not exist, so installing it
// would fail. Release 2.0.0 holds
//   - "alpha" ("Alpha Synth", file name "Alpha"): VST2, VST3, AU and AAX bundles and factory presets
//     (with Audio Unit presets, which go below HOME);
//   - "beta" ("Beta Delay", file name "Beta"): the four formats and the additional files "impulses";
//   - "core" ("Anvilbase"): the engine;
//   - "strings" ("Strings Bank", file name "Strings"): a content bank.
// The files are laid out either as a server serves them (below "files/releases/") or as a download
// cache holds them (bare names).
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/zip_builder.h"

namespace qm::test {

class FixtureCatalogue {
  public:
    static constexpr unsigned kCurrentVersion = 0x020000;  // 2.0.0
    static constexpr const char* kCurrentVersionText = "2.0.0";

    // documentRoot / "files/releases" / (index and packages).
    static void writeServerFiles(const boost::filesystem::path& documentRoot) {
        write(documentRoot / "files" / "releases");
    }
    // cacheFolder / (index and packages), as an offline payload leaves them.
    static void writeCacheFiles(const boost::filesystem::path& cacheFolder) { write(cacheFolder); }

    // The package file names of release 2.0.0.
    static std::vector<std::string> currentPackages() {
        return {"Alpha-2.0.0.zip",    "Alpha-Presets-2.0.0.zip", "Beta-2.0.0.zip",
                "Impulses-2.0.0.zip", "Anvilbase-2.0.0.zip",     "Strings-2.0.0.zip"};
    }

    static std::string infoPlist(const std::string& version) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<plist version=\"1.0\"><dict>"
               "<key>CFBundleShortVersionString</key><string>" +
               version + "</string></dict></plist>\n";
    }

  private:
    static constexpr const char* kIndex = R"({
  "releases": [
    {
      "version": "65536", "date": "1600000000", "notes": "First release",
      "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-1.0.0.zip",
         "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "Anvilbase-1.0.0.zip",
         "formats": ["anvilbase"]}
      ]
    },
    {
      "version": "196608", "date": "1700000000", "notes": "Preview", "preview": "true",
      "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-3.0.0.zip",
         "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "Anvilbase-3.0.0.zip",
         "formats": ["anvilbase"]}
      ]
    },
    {
      "version": "131072", "date": "1650000000", "notes": "Second release",
      "dependencies": {"impulses": "Impulses-2.0.0.zip"},
      "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-2.0.0.zip",
         "packagePresets": "Alpha-Presets-2.0.0.zip", "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "beta", "displayName": "Beta Delay", "fileName": "Beta", "packageMac": "Beta-2.0.0.zip",
         "dependencies": ["impulses"], "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "Anvilbase-2.0.0.zip",
         "formats": ["anvilbase"]},
        {"id": "strings", "displayName": "Strings Bank", "fileName": "Strings", "packageMac": "Strings-2.0.0.zip",
         "formats": ["bank"]}
      ]
    }
  ]
}
)";

    static void bundle(ZipBuilder& zip, const std::string& name, const std::string& version) {
        zip.folder(name + "/")
            .file(name + "/Contents/Info.plist", infoPlist(version))
            .file(name + "/Contents/MacOS/" + name.substr(0, name.find('.')), "code of " + name, 0755);
    }

    static void write(const boost::filesystem::path& folder) {
        boost::filesystem::create_directories(folder);
        std::ofstream(folder.string() + "/index.json", std::ios::binary) << kIndex;
        writePackages(folder);
    }

  public:
    // A package with the product's bundle in every plug-in format, at that version.
    static void pluginPackage(const boost::filesystem::path& file, const std::string& fileName,
                              const std::string& version) {
        ZipBuilder zip(file);
        for (const char* extension : {".vst", ".vst3", ".component", ".aaxplugin"})
            bundle(zip, fileName + extension, version);
        zip.close();
    }

    // Every package of the catalogue into folder, without the index.
    static void writePackages(const boost::filesystem::path& folder) {
        boost::filesystem::create_directories(folder);
        pluginPackage(folder / "Alpha-1.0.0.zip", "Alpha", "1.0.0");
        pluginPackage(folder / "Alpha-2.0.0.zip", "Alpha", "2.0.0");
        pluginPackage(folder / "Beta-2.0.0.zip", "Beta", "2.0.0");
        {
            ZipBuilder zip(folder / "Anvilbase-1.0.0.zip");
            bundle(zip, "Anvilbase.core", "1.0.0");
            zip.close();
        }
        {
            ZipBuilder zip(folder / "Anvilbase-2.0.0.zip");
            bundle(zip, "Anvilbase.core", "2.0.0");
            zip.close();
        }
        ZipBuilder(folder / "Strings-2.0.0.zip")
            .folder("Strings.bank/")
            .file("Strings.bank/Samples/violin.wav", "violin samples")
            .close();
        ZipBuilder(folder / "Alpha-Presets-2.0.0.zip")
            .file("Init.qmpreset", "alpha init preset")
            .file("AUPresets/Init.aupreset", "alpha au preset")
            .close();
        ZipBuilder(folder / "Impulses-2.0.0.zip").file("hall.ir", "hall impulse").close();
    }
};

}  // namespace qm::test

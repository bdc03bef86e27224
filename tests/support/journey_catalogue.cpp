/*
 * Keeps one release index as JSON text and gives it out in two forms: index() returns it as a
 * string, and write() stores it as index.json beside the package archives. Both read the same
 * literal, so a test that compares the two sees identical bytes. The archives come from
 * FixtureCatalogue, with three more made here for products that only the middle version lists. A
 * product added to the JSON needs its archive in write() too, under the same file name.
 */
#include "tests/support/journey_catalogue.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>

#include "tests/app/fixture_catalogue.h"

namespace qm::test {
namespace {

// Versions are packed numbers written as decimal strings: 131072 is 0x020000, the value of
// kCurrentVersion, while 65536 is 0x010000 and 196608 is 0x030000. The highest one is marked as a
// preview and stands between the other two, so neither the last position nor the highest number
// alone marks a preview. "Plug 2" and "Plug 10" tell natural order from plain text order, which
// puts "Plug 10" first because '1' sorts before '2'. Beta names "impulses", which the release's
// own "dependencies" maps to an archive.
constexpr const char* kIndex = R"({
  "releases": [
    {
      "version": "65536", "date": "1600000000", "notes": "First release\n* Alpha Synth arrives",
      "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-1.0.0.zip",
         "tagLine": "A warm analogue synthesizer", "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "Anvilbase-1.0.0.zip",
         "tagLine": "The engine", "formats": ["anvilbase"]}
      ]
    },
    {
      "version": "196608", "date": "1700000000", "notes": "Preview\n* Not for production", "preview": "true",
      "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-3.0.0.zip",
         "tagLine": "A warm analogue synthesizer", "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "Anvilbase-3.0.0.zip",
         "tagLine": "The engine", "formats": ["anvilbase"]}
      ]
    },
    {
      "version": "131072", "date": "1650000000",
      "notes": "Second release\n* Beta Delay and the Strings Bank\n* Plug 2 and Plug 10",
      "dependencies": {"impulses": "Impulses-2.0.0.zip"},
      "plugins": [
        {"id": "alpha", "displayName": "Alpha Synth", "fileName": "Alpha", "packageMac": "Alpha-2.0.0.zip",
         "packagePresets": "Alpha-Presets-2.0.0.zip", "tagLine": "A warm analogue synthesizer",
         "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "beta", "displayName": "Beta Delay", "fileName": "Beta", "packageMac": "Beta-2.0.0.zip",
         "dependencies": ["impulses"], "tagLine": "Echoes from the hall", "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "gamma", "displayName": "Gamma Free", "fileName": "Gamma", "packageMac": "Gamma-2.0.0.zip",
         "free": "true", "tagLine": "A gift", "formats": ["vst3", "au"]},
        {"id": "plug2", "displayName": "Plug 2", "fileName": "Plug2", "packageMac": "Plug2-2.0.0.zip",
         "tagLine": "The second plug", "formats": ["vst3", "au"]},
        {"id": "plug10", "displayName": "Plug 10", "fileName": "Plug10", "packageMac": "Plug10-2.0.0.zip",
         "tagLine": "The tenth plug", "formats": ["vst3", "au"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "Anvilbase-2.0.0.zip",
         "tagLine": "The engine", "formats": ["anvilbase"]},
        {"id": "strings", "displayName": "Strings Bank", "fileName": "Strings", "packageMac": "Strings-2.0.0.zip",
         "tagLine": "Bowed strings", "formats": ["bank"]}
      ]
    }
  ]
}
)";

}  // namespace

std::string JourneyCatalogue::index() {
    return kIndex;
}

void JourneyCatalogue::write(const boost::filesystem::path& folder) {
    FixtureCatalogue::writePackages(folder);
    // The file names must equal the "packageMac" values in kIndex.
    FixtureCatalogue::pluginPackage(folder / "Gamma-2.0.0.zip", "Gamma", "2.0.0");
    FixtureCatalogue::pluginPackage(folder / "Plug2-2.0.0.zip", "Plug2", "2.0.0");
    FixtureCatalogue::pluginPackage(folder / "Plug10-2.0.0.zip", "Plug10", "2.0.0");
    // Written last and with truncation, so an index.json already in the folder is replaced whole.
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // caller can read the file as soon as write() returns.
    std::ofstream(folder.string() + "/index.json", std::ios::binary | std::ios::trunc) << kIndex;
}

}  // namespace qm::test

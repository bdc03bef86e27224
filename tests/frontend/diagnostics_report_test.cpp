/*
 * Checks the text of the diagnostics report and where its inputs come from. The first fixture
 * builds plug-in bundles in a temporary folder, fills a DiagnosticsReportInputs by hand and passes
 * the log in through a callback, so whole reports can be compared with literal strings. The second
 * works on the services in force: currentDiagnosticsReportInputs gathers the inputs, after a
 * catalogue is loaded where products matter, and the tests check them or feed them to
 * diagnosticsReport.
 */
#include "frontend/diagnostics_report.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "sdk/src/common/util/log_file_read.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/support/temp_folder.h"

namespace fs = boost::filesystem;

namespace qm {
namespace {

// A tree of plug-in folders:
//   AAX/A.aaxplugin -> ../outside/A.aaxplugin (3.0.0)   a link leading outside its folder
//   Components/A.component (1.2.3), Components/Other.component (9.9.9, no product's)
//   Shared/A.vst3 (2.0.0)                                 the folder of VST3 and of banks
//   VST/A B.vst (no Info.plist)                           VST2, disabled
//   missing/                                              the engine's folder, not there
class DiagnosticsReportTest : public ::testing::Test {
  protected:
    // The bundles have to be on disk because the report reads its versions from there. A bundle
    // belongs to a product when its name is the product's file name plus the location's extension:
    // "A" and "component" give A.component, while Other.component matches neither product.
    DiagnosticsReportTest() {
        test::writeBundle(root() / "Components" / "A.component", "1.2.3");
        test::writeBundle(root() / "Components" / "Other.component", "9.9.9");
        test::writeBundle(root() / "Shared" / "A.vst3", "2.0.0");
        test::writeBundle(root() / "VST" / "A B.vst", std::nullopt);
        test::writeBundle(root() / "outside" / "A.aaxplugin", "3.0.0");
        fs::create_directories(root() / "AAX");
        // The target is relative to the link's own folder, AAX, so it resolves to
        // outside/A.aaxplugin beside AAX.
        fs::create_symlink("../outside/A.aaxplugin", root() / "AAX" / "A.aaxplugin");

        inputs_.systemName = L"Testix 7 (plain)";
        // The quotes and the ampersand are there to be escaped: in the report each of them gets a
        // leading ampersand, so "q" & co comes out as &"q&" && co.
        inputs_.dataFolder = root() / "data \"q\" & co/";
        inputs_.oldDataFolder = root() / "old/";
        inputs_.locations = {
            location(PluginFormat::AU, L"AU", L"component", "Components", true),
            location(PluginFormat::VST2, L"VST2", L"vst", "VST", false),
            location(PluginFormat::VST3, L"VST3", L"vst3", "Shared", true),
            location(PluginFormat::Bank, L"Bank", L"bank", "Shared", true),
            location(PluginFormat::AAX, L"AAX", L"aaxplugin", "AAX", true),
            location(PluginFormat::Core, L"Core", L"core", "missing", true),
        };
        inputs_.products = {{L"Alpha", L"A"}, {L"Alpha Beta", L"A B"}};
    }

    // The report with this log appended, as the log file's reader appends it.
    std::string report() const {
        return diagnosticsReport(inputs_, [this](std::string& text) { text += log_; });
    }

    const fs::path& root() const { return folder_.path(); }
    std::wstring at(const char* relative) const { return utf8ToWide((root() / relative).string()); }

    // A disabled location keeps its real folder, so the report can still find versions in it while
    // printing 'Disabled' in the configuration part.
    InstallLocation location(PluginFormat format, const wchar_t* name, const wchar_t* extension,
                             const char* folder, bool enabled) const {
        InstallLocation made(format, true, name, name, name, extension, root() / folder);
        made.enabled = enabled;
        return made;
    }

    // The system's wording for ENOENT differs between platforms, so the expected text is fetched
    // at run time instead of being spelled out.
    static std::wstring missingFolderError() {
        return latin1ToWide(boost::system::error_code(ENOENT, boost::system::system_category()).message());
    }

    test::TempFolder folder_;
    DiagnosticsReportInputs inputs_;
    // Square brackets that look like markup have to reach the report unchanged.
    std::string log_ = "[line one]\nline [b|two]\n";
};

TEST_F(DiagnosticsReportTest, DescribesSystemFoldersProductsScanAndLog) {
    fs::create_directories(inputs_.oldDataFolder);
    // Folders in the scan are expected in path order, capitals first, so missing comes after VST.
    // Shared serves both VST3 and Bank but is scanned once. The AAX link, whose target lies
    // outside the folder, shows an empty name, yet version 3.0.0 is read through it. A bundle
    // without Info.plist counts as 0.0.0, and the VST2 version is listed although that location is
    // disabled.
    const std::wstring expected =
        L"System Info:\n"
        L"  Testix 7 (plain)"
        L"\n\nConfiguration info:\n"
        L"  Quillmarsh - \"" +
        at("data &\"q&\" && co/") +
        L"\"\n"
        L"  Old Quillmarsh folder present.\n"
        L"  AU - '" +
        at("Components") + L"'\n" + L"  VST2 - 'Disabled'\n" + L"  VST3 - '" + at("Shared") + L"'\n" +
        L"  Bank - '" + at("Shared") + L"'\n" + L"  AAX - '" + at("AAX") + L"'\n" + L"  Core - '" +
        at("missing") + L"'\n" +
        L"\n\nPlugin info:"
        L"\n  Alpha -  AU[1.2.3] VST3[2.0.0] AAX[3.0.0]"
        L"\n  Alpha Beta -  VST2[0.0.0]"
        L"\n\nPlugin scan:"
        L"\n  " +
        at("AAX") + L"\n    \"\" [3.0.0]\n" + L"\n  " + at("Components") +
        L"\n    \"A.component\" [1.2.3]\n" + L"\n  " + at("Shared") + L"\n    \"A.vst3\" [2.0.0]\n" +
        L"\n  " + at("VST") + L"\n    \"A B.vst\" [0.0.0]\n    \"A B.vst\" [0.0.0]\n" + L"\n  " +
        at("missing") + L"Error: " + missingFolderError() + L"\n" +
        L"\n\nLog:\n"
        L"[line one]\nline [b|two]\n"
        L"\n\n";
    EXPECT_EQ(utf8ToWide(report()), expected);
}

TEST_F(DiagnosticsReportTest, NoOldFolderNoProductsAndNoLog) {
    inputs_.products.clear();
    log_.clear();
    // Keeps the first two locations, AU and VST2. Without products the scan still prints both
    // folders' paths but lists none of the bundles in them. The old folder was not created, so its
    // line is missing too.
    inputs_.locations.erase(inputs_.locations.begin() + 2, inputs_.locations.end());
    const std::wstring expected =
        L"System Info:\n  Testix 7 (plain)\n\nConfiguration info:\n  Quillmarsh - \"" +
        at("data &\"q&\" && co/") + L"\"\n  AU - '" + at("Components") +
        L"'\n  VST2 - 'Disabled'\n\n\nPlugin info:\n\nPlugin scan:\n  " + at("Components") + L"\n\n  " +
        at("VST") + L"\n\n\nLog:\n\n\n";
    EXPECT_EQ(utf8ToWide(report()), expected);
}

TEST_F(DiagnosticsReportTest, AnOldFolderOfAnyKindCountsAndAnUnsearchableOneDoesNot) {
    const std::string present = "  Old Quillmarsh folder present.\n";
    inputs_.oldDataFolder = root() / "old-file";
    EXPECT_EQ(report().find(present), std::string::npos);
    folder_.writeFile("old-file", "x");
    EXPECT_NE(report().find(present), std::string::npos);
    // Below a plain file: the query fails with "not a folder", which counts as absent.
    inputs_.oldDataFolder = root() / "old-file" / "inside";
    EXPECT_EQ(report().find(present), std::string::npos);
}

class CurrentDiagnosticsReportInputsTest : public test::ProductCatalogueFixture {};

TEST_F(CurrentDiagnosticsReportInputsTest, ReadsTheServicesInForce) {
    // The product list is taken from the loaded catalogue, so loading has to come before the
    // inputs are gathered.
    loadCatalogue();
    const DiagnosticsReportInputs inputs = currentDiagnosticsReportInputs();
    EXPECT_FALSE(inputs.systemName.empty());
    EXPECT_EQ(inputs.dataFolder, Paths::get().dataFolder);
    EXPECT_EQ(inputs.oldDataFolder, oldDataFolderPath());
    // Stops the test on a size mismatch, as the loop below indexes both lists with the same i.
    ASSERT_EQ(inputs.locations.size(), configuration_.locations.size());
    for (std::size_t i = 0; i < inputs.locations.size(); ++i) {
        EXPECT_EQ(inputs.locations[i].displayName, configuration_.locations[i].displayName);
        EXPECT_EQ(inputs.locations[i].folder, configuration_.locations[i].folder);
    }
    std::vector<std::wstring> names;
    for (const auto& product : inputs.products)
        names.push_back(product.displayName + L"/" + product.fileName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Anvilbase/Anvilbase", L"Synth/Synth", L"Strings/Strings",
                                                L"Old/Old", L"Delay/Delay"}));
}

// The report's product list names a product whose catalogue name draws nothing by its id, not "   - ".
TEST_F(CurrentDiagnosticsReportInputsTest, ABlankNamedProductIsListedByItsId) {
    // The answer has to be set before loadCatalogue() asks for it. In the raw string the escapes
    // reach the JSON parser, which turns them into a zero-width space, a Hangul filler and a blank
    // braille pattern: a name that is not empty but shows nothing.
    catalogueLoader_.answerWith(test::FakeFileFuture::withData(R"({"releases": [
        {"version": 65536, "date": 0, "notes": "", "plugins": [
            {"id": "quiet", "displayName": "\u200b\u3164\u2800", "fileName": "Quiet", "packageMac": "q.zip",
             "formats": ["au"]},
            {"id": "empty", "displayName": "", "fileName": "Empty", "packageMac": "e.zip", "formats": ["au"]},
            {"id": "named", "displayName": "Named", "fileName": "Named", "packageMac": "n.zip",
             "formats": ["au"]}]}]})"));
    loadCatalogue();
    const DiagnosticsReportInputs inputs = currentDiagnosticsReportInputs();
    std::vector<std::wstring> names;
    for (const auto& product : inputs.products)
        names.push_back(product.displayName + L"/" + product.fileName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"quiet/Quiet", L"empty/Empty", L"Named/Named"}));
    const std::string report = diagnosticsReport(inputs, [](std::string&) {});
    EXPECT_NE(report.find("\n  quiet - "), std::string::npos) << report;
    EXPECT_NE(report.find("\n  empty - "), std::string::npos) << report;
}

// The log file goes straight into the report's text, with room for its end: the buffer it was read
// into is the report's, so the report holds the log's only copy.
TEST_F(CurrentDiagnosticsReportInputsTest, TheLogFileIsReadIntoTheReportItself) {
    // Far longer than the report's head, whose buffer would otherwise have room to spare.
    logInfo(L"a line for the report " + std::wstring(100'000, L'x'));
    const DiagnosticsReportInputs inputs = currentDiagnosticsReportInputs();
    const char* buffer = nullptr;
    // The pointer is taken right after the log is appended, while the report still has its closing
    // line breaks to add.
    const std::string report = diagnosticsReport(inputs, [&buffer](std::string& text) {
        appendLogFileToReport(text);
        buffer = text.data();
    });
    const std::string log = readLogFileUtf8();
    ASSERT_NE(log.find("a line for the report"), std::string::npos);
    EXPECT_EQ(report, diagnosticsReport(inputs, [&log](std::string& text) { text += log; }));
    // Moving a string this long hands over its heap buffer, so the addresses differ if the closing
    // line breaks forced a reallocation or the report was copied on the way out.
    EXPECT_EQ(report.data(), buffer);
}

}  // namespace
}  // namespace qm

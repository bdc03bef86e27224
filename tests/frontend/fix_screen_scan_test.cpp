/*
 * Checks the scan that looks for old product bundles, duplicate plug-in bundles and installed
 * products with missing files, by building small folder trees in the sandbox and comparing what
 * the scan records. The results are static members of FixScreenScan, shared within the process, so
 * they are reset before and after each test that touches them. The usual path is to write bundles,
 * let the products read their installed state again, scan, and then read the recorded lists and
 * the flag. Where only one product changed, a recheck of that product takes the place of the scan.
 */
#include "frontend/fix_screen_scan.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/staged_folder.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/support/log_capture.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// A bundle with an Info.plist naming a product id and a version; no plist at all without a version.
void writeProductBundle(const fs::path& bundle, const std::string& productId,
                        const std::optional<std::string>& version) {
    fs::create_directories(bundle / "Contents");
    // The Contents folder is made first, so without a version the bundle still exists on disk,
    // just without its plist.
    if (!version)
        return;
    std::ofstream plist((bundle / "Contents" / "Info.plist").string(), std::ios::binary | std::ios::trunc);
    plist << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ProductId</key><string>)"
          << productId << "</string><key>CFBundleShortVersionString</key><string>" << *version
          << "</string></dict></plist>\n";
}

// Where the scan state starts in every test: as at program start.
void resetScanState() {
    FixScreenScan::scanDone = false;
    FixScreenScan::duplicateBundles.clear();
    FixScreenScan::oldProductBundles.clear();
    FixScreenScan::inconsistentFound = false;
    // An empty source takes out the one a test has set. Such a source may capture the test's
    // locals by reference, so it must not stay behind once the test has ended.
    FixScreenScan::setOSVersionSource({});
}

// Loads a product catalogue and gives each test a clean scan state. The constructor takes the
// catalogue text so that a derived fixture can run the same set-up with other products.
class FixScreenScanTest : public test::ProductCatalogueFixture {
  protected:
    explicit FixScreenScanTest(const char* catalogue = test::kProductCatalogue) {
        resetScanState();
        // The sandbox belongs to the process, not to one test, so the user's Library may still
        // hold folders from an earlier test.
        fs::remove_all(test::processSandboxRoot().home() / "Library");
        // The loader's answer has to be in place before loadCatalogue() asks for the data.
        catalogueLoader_.answerWith(test::FakeFileFuture::withData(catalogue));
        loadCatalogue();
    }
    ~FixScreenScanTest() override { resetScanState(); }

    // What the window does when a product's installed state is read again.
    void rescan(std::wstring_view id) {
        // The product reads its installed state again first, because the recheck goes by that
        // state. A failed assertion here leaves only this helper, not the calling test.
        const auto plugin = repository_.find(id);
        ASSERT_TRUE(plugin);
        plugin->rescanInstalled();
        FixScreenScan::recheckInstalledProduct(*plugin);
    }

    static fs::path root() { return test::processSandboxRoot().root(); }
    static fs::path plugIns() { return root() / "Library/Audio/Plug-Ins"; }
    static fs::path components() { return plugIns() / "Components"; }
    // With the default configuration, components() and vst3() are the configured AU and VST3
    // folders: a product bundle there is an installation, while the same bundle directly in
    // plugIns() is a duplicate.
    static fs::path vst3() { return plugIns() / "VST3/Quillmarsh"; }
    static fs::path home() { return test::processSandboxRoot().home(); }
};

TEST_F(FixScreenScanTest, RecordsOldProductsAndDuplicatesByWhereTheyLie) {
    // One arrangement of files and settings with what a scan must report. `result` is true in just
    // those rows that list an old product; duplicates alone leave it false.
    struct Case {
        const char* name;
        std::function<void(Configuration&)> prepare;
        bool result;
        std::vector<fs::path> oldProducts;
        std::vector<fs::path> duplicates;
    };
    // The first three rows fix the limits for an old product. The id `qWm Vorn` is accepted even
    // at 1.0.0; with the id `qm.vorn`, 2.0.12 is recorded and 2.0.13 is not.
    const Case cases[] = {
        {"a supported build of the old product, whatever its version",
         [](Configuration&) { writeProductBundle(vst3() / "qWm Vorn.vst3", "qWm Vorn", "1.0.0"); },
         false,
         {},
         {}},
        {"another product id at 2.0.12",
         [](Configuration&) { writeProductBundle(vst3() / "qWm Vorn.vst3", "qm.vorn", "2.0.12"); },
         true,
         {vst3() / "qWm Vorn.vst3"},
         {}},
        {"another product id at 2.0.13",
         [](Configuration&) { writeProductBundle(vst3() / "qWm Vorn.vst3", "qm.vorn", "2.0.13"); },
         false,
         {},
         {}},
        {"an old product without Info.plist, in the user's VST folder",
         [](Configuration&) {
             // Without a version the helper writes no plist and the empty id is unused, so the
             // bundle is recorded without any readable id or version.
             writeProductBundle(home() / "Library/Audio/Plug-Ins/VST/qWm Vorn.vst", "", std::nullopt);
         },
         true,
         {home() / "Library/Audio/Plug-Ins/VST/qWm Vorn.vst"},
         {}},
        {"an old product named with a disabled row's extension, in a plain subfolder of a location",
         [](Configuration&) { writeProductBundle(components() / "Old/qWm Vorn.aaxplugin", "", "2.0.0"); },
         true,
         {components() / "Old/qWm Vorn.aaxplugin"},
         {}},
        {"a product bundle in its configured folder",
         [](Configuration&) { test::writeBundle(components() / "Synth.component", "1.0.0"); },
         false,
         {},
         {}},
        {"a product bundle in the VST folder while VST is disabled",
         [](Configuration&) { test::writeBundle(plugIns() / "VST/Synth.vst", "1.0.0"); },
         false,
         {},
         {plugIns() / "VST/Synth.vst"}},
        {"the same bundle in the VST folder while VST is enabled there",
         [](Configuration& c) {
             test::writeBundle(plugIns() / "VST/Synth.vst", "1.0.0");
             test::rowOf(c, PluginFormat::VST2).enabled = true;
             test::rowOf(c, PluginFormat::VST2).folder = plugIns() / "VST";
         },
         false,
         {},
         {}},
        {"a product bundle directly in Plug-Ins beside the enabled Components folder",
         [](Configuration&) { test::writeBundle(plugIns() / "Synth.component", "1.0.0"); },
         false,
         {},
         {plugIns() / "Synth.component"}},
        {"every extension of every product, in catalogue order",
         [](Configuration&) {
             // Written in another order than expected below: the record follows the catalogue
             // (Anvilbase, Synth, Delay), whereas sorting by name would put Delay.vst3 before both
             // Synth bundles.
             test::writeBundle(plugIns() / "Delay.vst3", "1.0.0");
             test::writeBundle(plugIns() / "Synth.vst", "1.0.0");
             test::writeBundle(plugIns() / "Synth.component", "1.0.0");
             test::writeBundle(plugIns() / "Anvilbase.core", "1.0.0");
         },
         false,
         {},
         {plugIns() / "Anvilbase.core", plugIns() / "Synth.component", plugIns() / "Synth.vst",
          plugIns() / "Delay.vst3"}},
        {"a bundle under two roots that normalise to one folder",
         [](Configuration& c) {
             test::writeBundle(root() / "extra/Synth.vst", "1.0.0");
             test::rowOf(c, PluginFormat::VST2).enabled = true;
             // Both rows have the parent folder root()/extra once normalised, and a bundle beside
             // a configured folder counts, so it must be recorded once and not twice. `sub` does
             // not exist, so `sub/..` can only be resolved on the path's text.
             test::rowOf(c, PluginFormat::VST2).folder = root() / "extra/sub/../VST";
             test::rowOf(c, PluginFormat::AAX).enabled = true;
             test::rowOf(c, PluginFormat::AAX).folder = root().string() + "//extra//AAX";
         },
         false,
         {},
         {root() / "extra/Synth.vst"}},
        {"a bundle is not looked into, a plain subfolder of a location is",
         [](Configuration&) {
             test::writeBundle(components() / "Synth.component", "1.0.0");
             test::writeBundle(components() / "Synth.component/Delay.component", "1.0.0");
             test::writeBundle(components() / "Plain/Delay.component", "1.0.0");
         },
         false,
         {},
         {components() / "Plain/Delay.component"}},
        {"the user's Components folder is a link to the configured one",
         [](Configuration&) {
             test::writeBundle(components() / "Synth.component", "1.0.0");
             fs::create_directories(home() / "Library/Audio/Plug-Ins");
             // Reached through the link, the bundle is still the one in the configured folder, so
             // a scan that compared only spelled paths would report the installation as its own
             // duplicate.
             fs::create_directory_symlink(components(), home() / "Library/Audio/Plug-Ins/Components");
         },
         false,
         {},
         {}},
        {"a plain subfolder of a location that is a link to another configured folder",
         [](Configuration&) {
             test::writeBundle(vst3() / "Delay.vst3", "1.0.0");
             fs::create_directories(components());
             fs::create_directory_symlink(vst3(), components() / "linked");
         },
         false,
         {},
         {}},
        {"a bundle that is a link to a configured bundle",
         [](Configuration&) {
             test::writeBundle(components() / "Synth.component", "1.0.0");
             fs::create_directories(plugIns() / "VST");
             fs::create_directory_symlink(components() / "Synth.component", plugIns() / "VST/Synth.vst");
         },
         false,
         {},
         {}},
        {"a linked folder that is not configured still holds duplicates",
         [](Configuration&) {
             test::writeBundle(root() / "extra/Synth.component", "1.0.0");
             fs::create_directories(home() / "Library/Audio/Plug-Ins");
             // The recorded path runs through the link, as the expected list shows, and is not
             // replaced by the target under `extra`.
             fs::create_directory_symlink(root() / "extra", home() / "Library/Audio/Plug-Ins/Components");
         },
         false,
         {},
         {home() / "Library/Audio/Plug-Ins/Components/Synth.component"}},
        {"a configured folder that does not exist",
         [](Configuration& c) {
             test::rowOf(c, PluginFormat::VST2).enabled = true;
             test::rowOf(c, PluginFormat::VST2).folder = root() / "missing/VST";
         },
         false,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows write into these three trees and may change the configuration, so all of it goes
        // back before the next row. The recorded lists are not cleared here: each forced scan has
        // to replace what the row before left in them.
        fs::remove_all(root() / "Library/Audio");
        fs::remove_all(root() / "extra");
        fs::remove_all(home() / "Library");
        configuration_ = Configuration();
        c.prepare(configuration_);
        test::LogCapture log;

        // Forced, because scanDone stays true after the first row and an unforced scan would then
        // do nothing.
        EXPECT_EQ(FixScreenScan::scan(true), c.result);

        // Compared as strings, so the spelling has to match exactly; comparing paths goes element
        // by element and would treat `a//b` and `a/b` as equal.
        std::vector<std::string> oldProducts, duplicates;
        for (const fs::path& path : c.oldProducts)
            oldProducts.push_back(path.string());
        for (const fs::path& path : c.duplicates)
            duplicates.push_back(path.string());
        EXPECT_EQ(FixScreenScan::oldProductBundles, oldProducts);
        EXPECT_EQ(FixScreenScan::duplicateBundles, duplicates);
        EXPECT_EQ(log.countContaining(L"fix screen scan"), 0);
        EXPECT_TRUE(FixScreenScan::scanDone);
    }
}

TEST_F(FixScreenScanTest, OnlyTheFirstUnforcedScanRuns) {
    writeProductBundle(components() / "qWm Vorn.component", "", "2.0.0");
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");

    EXPECT_TRUE(FixScreenScan::scan(false));
    const std::vector<std::string> oldProducts{(components() / "qWm Vorn.component").string()};
    const std::vector<std::string> duplicates{(plugIns() / "Synth.component").string()};
    EXPECT_EQ(FixScreenScan::oldProductBundles, oldProducts);
    EXPECT_EQ(FixScreenScan::duplicateBundles, duplicates);

    fs::remove_all(components() / "qWm Vorn.component");
    fs::remove_all(plugIns() / "Synth.component");
    // With the bundles gone, a scan that really ran would empty both lists. The skipped one
    // returns false and leaves them, so false does not mean that no old product is recorded.
    EXPECT_FALSE(FixScreenScan::scan(false));
    EXPECT_EQ(FixScreenScan::oldProductBundles, oldProducts);
    EXPECT_EQ(FixScreenScan::duplicateBundles, duplicates);

    EXPECT_FALSE(FixScreenScan::scan(true));
    EXPECT_TRUE(FixScreenScan::oldProductBundles.empty());
    EXPECT_TRUE(FixScreenScan::duplicateBundles.empty());
}

TEST_F(FixScreenScanTest, FirstUnforcedScanIsFalseWithOnlyDuplicatesOrMissingFiles) {
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");
    setInstalled({{L"synth", "1.0.0"}});  // AU only: the VST3 bundle is missing

    // The return value speaks for old products only. A duplicate and a missing file are both
    // recorded here, and still the scan returns false.
    EXPECT_FALSE(FixScreenScan::scan(false));
    EXPECT_FALSE(FixScreenScan::duplicateBundles.empty());
    EXPECT_TRUE(FixScreenScan::inconsistentFound);
}

// An install killed while it filled its staged folder beside a bundle leaves it behind: whatever it
// holds is no installed product, neither a duplicate nor a product found installed.
TEST_F(FixScreenScanTest, AFolderAnInstallStagedIsNeverAnInstallation) {
    // The staged folder lies in a scanned location, where a plain subfolder would be looked into
    // and its Synth.vst3 recorded as a duplicate. Its name from stagingName() is what sets it
    // apart.
    const fs::path staged = vst3() / stagingName("Synth.vst3", StagingKind::Staging);
    test::writeBundle(staged / "Synth.vst3", "1.0.0");
    for (const auto& plugin : repository_.plugins())
        plugin->rescanInstalled();

    EXPECT_FALSE(FixScreenScan::scan(true));

    EXPECT_TRUE(FixScreenScan::duplicateBundles.empty());
    for (const auto& plugin : repository_.plugins())
        EXPECT_FALSE(plugin->isInstalled()) << wideToUtf8(plugin->id());
}

TEST_F(FixScreenScanTest, InstalledProductsMissingFilesSetTheInconsistentFlag) {
    struct Case {
        const char* name;
        std::function<void()> install;
        bool inconsistent;
        int logged;
    };
    // The scan examines products in catalogue order: Anvilbase, Synth, Delay. An Anvilbase at
    // 9.0.0 is therefore met before Synth and logged, while a Delay at 9.0.0 comes after Synth's
    // missing VST3 bundle has ended the look.
    const Case cases[] = {
        {"nothing installed", [] {}, false, 0},
        {"every bundle of the installed release present",
         [] {
             test::writeBundle(components() / "Synth.component", "1.0.0");
             test::writeBundle(vst3() / "Synth.vst3", "1.0.0");
         },
         false, 0},
        {"a bundle missing", [] { test::writeBundle(components() / "Synth.component", "1.0.0"); }, true, 0},
        {"a release the catalogue lacks throws; the next product is still examined",
         [] {
             test::writeBundle(test::processSandboxRoot().dataFolder() / "Anvilbase.core", "9.0.0");
             test::writeBundle(components() / "Synth.component", "1.0.0");
         },
         true, 1},
        {"the first missing file ends the look: a later product that would throw is not examined",
         [] {
             test::writeBundle(components() / "Synth.component", "1.0.0");
             test::writeBundle(components() / "Delay.component", "9.0.0");
         },
         true, 0},
        {"a throwing product alone",
         [] { test::writeBundle(test::processSandboxRoot().dataFolder() / "Anvilbase.core", "9.0.0"); },
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away what the row before installed, so it has to come before install().
        setInstalled({});
        // Starts from the opposite of the expected value, so the row fails if the scan leaves the
        // flag unwritten.
        FixScreenScan::inconsistentFound = !c.inconsistent;
        c.install();
        // install() writes straight to disk, which the product objects do not notice until they
        // read their state again.
        for (const auto& plugin : repository_.plugins())
            plugin->rescanInstalled();
        test::LogCapture log;

        EXPECT_FALSE(FixScreenScan::scan(true));

        EXPECT_EQ(FixScreenScan::inconsistentFound, c.inconsistent);
        EXPECT_EQ(log.countContaining(
                      L"std::exception caught while scanning plugin install during fix screen scan: "
                      L"Unable to find release"),
                  c.logged);
        // The wider search finds the message counted above too, so equal counts mean that the scan
        // logged nothing else.
        EXPECT_EQ(log.countContaining(L"fix screen scan"), c.logged);
    }
}

// What is installed changed after the scan: the recheck records what a new scan would, and touches
// nothing else the scan recorded; before the first scan it records nothing.
TEST_F(FixScreenScanTest, ARecheckOfTheInstalledProductsFollowsWhatIsInstalledOnceScanned) {
    setInstalled({{L"synth", "1.0.0"}});  // AU only: the VST3 bundle is missing
    rescan(L"synth");
    EXPECT_FALSE(FixScreenScan::inconsistentFound) << "no scan yet";
    EXPECT_FALSE(FixScreenScan::scanDone);

    setInstalled({});
    // This unforced scan really runs, since the recheck above left scanDone false.
    FixScreenScan::scan(false);
    // A made-up entry that no scan would find: a full scan would clear it, so finding it at the
    // end shows that the recheck left the list alone.
    FixScreenScan::duplicateBundles.push_back("/x/Synth.vst");
    ASSERT_FALSE(FixScreenScan::inconsistentFound);

    setInstalled({{L"synth", "1.0.0"}});
    rescan(L"synth");
    EXPECT_TRUE(FixScreenScan::inconsistentFound);

    test::writeBundle(vst3() / "Synth.vst3", "1.0.0");
    rescan(L"synth");
    EXPECT_FALSE(FixScreenScan::inconsistentFound);
    EXPECT_EQ(FixScreenScan::duplicateBundles, std::vector<std::string>{"/x/Synth.vst"});
}

// A rescan costs a look at its own product: one whose tasks cannot be built is not examined again
// when another product rescans.
TEST_F(FixScreenScanTest, ARecheckLooksAtTheRescannedProductOnly) {
    setInstalled({{L"synth", "1.0.0"}});
    test::writeBundle(vst3() / "Synth.vst3", "1.0.0");
    // Release 9.0.0 is not in the catalogue, so each look at this product adds one log line. The
    // count of lines thus tells how often it was examined.
    test::writeBundle(test::processSandboxRoot().dataFolder() / "Anvilbase.core", "9.0.0");
    for (const auto& plugin : repository_.plugins())
        plugin->rescanInstalled();
    test::LogCapture log;
    FixScreenScan::scan(true);
    ASSERT_EQ(log.countContaining(L"fix screen scan"), 1) << "the scan examines the engine";

    rescan(L"synth");
    rescan(L"synth");
    EXPECT_EQ(log.countContaining(L"fix screen scan"), 1);
    EXPECT_FALSE(FixScreenScan::inconsistentFound);
}

// An uninstall leaves nothing that can miss files: the recheck after it does not look at the
// product's files at all, and raises no warning.
TEST_F(FixScreenScanTest, AfterAnUninstallTheProductIsNotCheckedForMissingFiles) {
    setInstalled({{L"synth", "1.0.0"}});
    test::writeBundle(vst3() / "Synth.vst3", "1.0.0");
    rescan(L"synth");
    FixScreenScan::scan(true);
    ASSERT_FALSE(FixScreenScan::inconsistentFound);
    test::LogCapture log;

    setInstalled({});
    rescan(L"synth");
    ASSERT_FALSE(repository_.find(L"synth")->isInstalled());

    EXPECT_EQ(log.countContaining(L"fix screen scan"), 0);
    EXPECT_FALSE(FixScreenScan::inconsistentFound);
    EXPECT_FALSE(FixScreenScan::hasIssues());
}

// Two products in two formats each, so that each can miss a bundle.
constexpr const char* kTwoProductCatalogue = R"({"releases": [
    {"version": 65536, "date": 0, "notes": "one", "plugins": [
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "synth1.zip",
         "formats": ["au", "vst3"]},
        {"id": "pad", "displayName": "Pad", "fileName": "Pad", "packageMac": "pad1.zip",
         "formats": ["au", "vst3"]}]}]})";

// Same set-up with two products that can each be damaged alone. Synth stands first in the
// catalogue, so a scan that finds both damaged stops there.
class FixScreenScanTwoProductsTest : public FixScreenScanTest {
  protected:
    FixScreenScanTwoProductsTest() : FixScreenScanTest(kTwoProductCatalogue) {}
};

// The scan stops at the first damaged product; a rescan that finds one whole clears the flag only
// when no other product still misses files, whichever the scan named.
TEST_F(FixScreenScanTwoProductsTest, TheFlagGoesOnlyWithTheLastDamagedProduct) {
    // Writes or removes one bundle, then rechecks its product. The steps build on each other: the
    // disk is not reset between them.
    struct Step {
        const char* name;
        const wchar_t* product;
        fs::path bundle;
        bool present;
        bool inconsistent;
    };
    // Both products start without their VST3 bundle. Step one completes Synth, but Pad keeps the
    // flag; step four completes the last one and clears it. In the last two steps Pad first loses
    // its VST3 bundle, which sets the flag, and then its AU bundle too, which makes it uninstalled
    // rather than damaged.
    const Step steps[] = {
        {"the product the scan named repaired, the other still damaged", L"synth", vst3() / "Synth.vst3",
         true, true},
        {"the first damaged again", L"synth", vst3() / "Synth.vst3", false, true},
        {"the other repaired, the first still damaged", L"pad", vst3() / "Pad.vst3", true, true},
        {"the first repaired: none damaged", L"synth", vst3() / "Synth.vst3", true, false},
        {"the other damaged", L"pad", vst3() / "Pad.vst3", false, true},
        {"the damaged one uninstalled", L"pad", components() / "Pad.component", false, false},
    };
    setInstalled({{L"synth", "1.0.0"}, {L"pad", "1.0.0"}});  // AU only: both miss the VST3 bundle
    FixScreenScan::scan(true);
    ASSERT_TRUE(FixScreenScan::inconsistentFound);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.present)
            test::writeBundle(step.bundle, "1.0.0");
        else
            fs::remove_all(step.bundle);
        rescan(step.product);
        EXPECT_EQ(FixScreenScan::inconsistentFound, step.inconsistent);
    }
}

TEST_F(FixScreenScanTest, HasIssuesBeforeAnyScanOnlyForTheOldDataFolderOrAnOldSystem) {
    EXPECT_FALSE(FixScreenScan::hasIssues());

    int versionLooks = 0;
    OSVersion version{10, 15, 0};
    // The lambda reads `version` by reference, so the later assignment changes what the next
    // hasIssues() sees: 10.15.0 counts as an old system, 11.0.0 does not. The counter shows that
    // both calls ask for the version anew.
    FixScreenScan::setOSVersionSource([&] {
        ++versionLooks;
        return version;
    });
    EXPECT_TRUE(FixScreenScan::hasIssues());
    version = {11, 0, 0};
    EXPECT_FALSE(FixScreenScan::hasIssues());
    EXPECT_EQ(versionLooks, 2);

    // The old data folder is looked at first: the version is not even read then.
    fs::create_directories(oldDataFolderPath());
    EXPECT_TRUE(FixScreenScan::hasIssues());
    EXPECT_EQ(versionLooks, 2);
    EXPECT_FALSE(FixScreenScan::scanDone);
    fs::remove_all(oldDataFolderPath());
}

TEST_F(FixScreenScanTest, HasIssuesReportsWhatTheLastScanRecorded) {
    const std::function<void()> records[] = {
        [] { FixScreenScan::duplicateBundles.push_back("/x/Synth.vst"); },
        [] { FixScreenScan::oldProductBundles.push_back("/x/qWm Vorn.vst"); },
        [] { FixScreenScan::inconsistentFound = true; },
    };
    for (const auto& record : records) {
        resetScanState();
        EXPECT_FALSE(FixScreenScan::hasIssues());
        record();
        EXPECT_TRUE(FixScreenScan::hasIssues());
    }
    resetScanState();
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");
    FixScreenScan::scan(true);
    EXPECT_TRUE(FixScreenScan::hasIssues());
    fs::remove_all(plugIns() / "Synth.component");
    EXPECT_TRUE(FixScreenScan::hasIssues()) << "hasIssues does not scan";
    FixScreenScan::scan(true);
    EXPECT_FALSE(FixScreenScan::hasIssues());
}

TEST_F(FixScreenScanTest, OldDataFolderCountsAsAnythingTheStatusSees) {
    const fs::path folder = oldDataFolderPath();
    EXPECT_EQ(folder.string(), (home() / "Library/Application Support/quillMarsh/").string());
    // The files and links below are made at this spelling, because a path that ends with a
    // separator can name only a folder.
    const fs::path plain = folder.parent_path();  // without the trailing separator
    struct Case {
        const char* name;
        std::function<void()> make;
        bool exists;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a folder", [&] { fs::create_directories(plain); }, true},
        {"a file: the path, ending with a separator, names a folder",
         [&] {
             fs::create_directories(plain.parent_path());
             std::ofstream(plain.string()) << "x";
         },
         false},
        {"a link to a folder",
         [&] {
             fs::create_directories(home() / "elsewhere");
             fs::create_directories(plain.parent_path());
             fs::create_symlink(home() / "elsewhere", plain);
         },
         true},
        {"a link to nothing",
         [&] {
             fs::create_directories(plain.parent_path());
             fs::create_symlink(home() / "nowhere", plain);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a link leaves its target, so `elsewhere` has to be removed on its own.
        fs::remove_all(home() / "Library");
        fs::remove_all(home() / "elsewhere");
        c.make();
        EXPECT_EQ(FixScreenScan::oldDataFolderExists(), c.exists);
        EXPECT_EQ(FixScreenScan::hasIssues(), c.exists);
    }
    fs::remove_all(home() / "Library");
    fs::remove_all(home() / "elsewhere");
}

TEST(FixScreenScanFailureTest, AFailedScanIsLoggedAndKeepsWhatItHad) {
    // There is no fixture here, so the sandbox is set up by this call and no catalogue is loaded;
    // the state has to be reset by hand at both ends.
    test::processSandboxRoot();
    resetScanState();
    FixScreenScan::duplicateBundles = {"/x/Synth.vst"};
    FixScreenScan::inconsistentFound = true;
    test::LogCapture log;

    // No catalogue registered: the scan ends where it fetches it.
    EXPECT_FALSE(FixScreenScan::scan(false));

    EXPECT_TRUE(FixScreenScan::scanDone);
    // The values show where the scan stops: the duplicates are cleared before the catalogue is
    // fetched, while the flag is written only afterwards and keeps its old value. scanDone is set
    // even so, and the next unforced scan does not try again.
    EXPECT_TRUE(FixScreenScan::duplicateBundles.empty());
    EXPECT_TRUE(FixScreenScan::inconsistentFound);
    EXPECT_EQ(log.countContaining(L"std::exception caught during fix screen scan: No service of type"), 1);
    EXPECT_FALSE(FixScreenScan::scan(false));
    EXPECT_EQ(log.countContaining(L"fix screen scan"), 1);
    resetScanState();
}

TEST(FixScreenScanNormalizeTest, SpellingsOfOneFolderAreEqual) {
    struct Case {
        const char* written;
        const char* normal;
    };
    // In `/a/./b/../b/.` the single dots drop out and `..` cancels the first `b`, which leaves
    // `/a/b`. The root keeps its only separator, and a relative path stays relative.
    const Case cases[] = {
        {"/a/b", "/a/b"},      {"/a/b/", "/a/b"}, {"/a//b///", "/a/b"}, {"/a/./b/../b/.", "/a/b"},
        {"/a/b/c/..", "/a/b"}, {"/", "/"},        {"a/b/", "a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(FixScreenScan::normalizeFolder(c.written).string(), c.normal);
    }
}

}  // namespace
}  // namespace qm

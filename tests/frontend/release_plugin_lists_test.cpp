/*
 * Checks which products are installed, removed or reinstalled when moving to a release, given what
 * is on the machine. Each case sets the installed products in the fixture's repository, then
 * compares the returned ids, order included, with the expected ones.
 */
#include "frontend/release_plugin_lists.h"

#include <gtest/gtest.h>

#include "tests/frontend/product_catalogue_fixture.h"

namespace qm {
namespace {

using test::idsOf;
using Ids = std::vector<std::wstring>;

class ReleasePluginListsTest : public test::ProductCatalogueFixture {
  protected:
    void SetUp() override { loadCatalogue(); }
};

TEST_F(ReleasePluginListsTest, InstallAndRemoveListsFollowTheInstalledStateAndTheEnginesRelease) {
    struct Case {
        const char* name;
        std::map<std::wstring, std::string> installed;
        std::uint32_t release;
        Ids installs;
        Ids removals;
    };
    // In the second case "strings" is missing from the installs because release 2 isn't what
    // introduced it and it isn't installed; "delay" is new in 2 and comes in unasked, while "old"
    // is installed but no longer in the release, so it is removed.
    const Case cases[] = {
        {"nothing installed: everything the release holds",
         {},
         test::kRelease2,
         {L"core", L"synth", L"strings", L"delay"},
         {}},
        {"engine 1 installed: products new in 2 are added, the rest only when installed",
         {{L"core", "1.0.0"}, {L"synth", "1.0.0"}, {L"old", "1.0.0"}},
         test::kRelease2,
         {L"core", L"synth", L"delay"},
         {L"old"}},
        {"engine 2 installed: nothing new in 2",
         {{L"core", "2.0.0"}, {L"strings", "2.0.0"}},
         test::kRelease2,
         {L"core", L"strings"},
         {}},
        {"down to 1 from engine 2: old came back, delay goes",
         {{L"core", "2.0.0"}, {L"delay", "2.0.0"}},
         test::kRelease1,
         {L"core", L"old"},
         {L"delay"}},
        {"to 3, which holds only the engine",
         {{L"core", "2.0.0"}, {L"synth", "2.0.0"}, {L"strings", "2.0.0"}},
         test::kRelease3,
         {L"core"},
         {L"synth", L"strings"}},
        {"products without an engine count as installed",
         {{L"synth", "1.0.0"}},
         test::kRelease3,
         {L"core"},
         {L"synth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's installed set rather than adding to it.
        setInstalled(c.installed);
        EXPECT_EQ(idsOf(pluginsToInstallForRelease(repository_, c.release)), c.installs);
        EXPECT_EQ(idsOf(pluginsToRemoveForRelease(repository_, c.release)), c.removals);
    }
}

TEST_F(ReleasePluginListsTest, ReinstallListHoldsInstalledProductsOtherThanContentBanksAndTheEngine) {
    setInstalled({{L"core", "2.0.0"}, {L"strings", "2.0.0"}, {L"synth", "2.0.0"}, {L"delay", "2.0.0"}});
    // "strings" drops out as a content bank and "core" as the engine. The order isn't
    // alphabetical: "synth" comes before "delay".
    EXPECT_EQ(idsOf(pluginsToReinstall(repository_)), (Ids{L"synth", L"delay"}));
    setInstalled({});
    EXPECT_TRUE(pluginsToReinstall(repository_).empty());
}

}  // namespace
}  // namespace qm

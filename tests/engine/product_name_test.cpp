/*
 * Checks that a product whose display name draws nothing visible is named by its id, first in
 * productName itself and then in the texts that tasks build from it. The first test runs a table
 * of names through the function and compares addresses. The second builds install, uninstall and
 * preset tasks with blank names, reads their texts, runs those given an unusable file name and
 * reads the error each one leaves. At the end the loader must have recorded no call.
 */
#include "engine/product_name.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "engine/plugin_installation_task.h"
#include "engine/plugin_uninstallation_task.h"
#include "engine/preset_installation_task.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/install_task_fixture.h"

namespace qm {
namespace {

TEST(ProductNameTest, TheIdStandsInForABlankDisplayNameOnly) {
    const std::wstring id = L"beta";
    struct Case {
        std::wstring displayName;
        bool blank;
    };
    const std::vector<Case> cases = {
        {L"", true},
        {L" \t", true},
        {L"\u00AD\u034F", true},
        {L"\u200B\u200F\u2060", true},
        {L"\u3164", true},
        {L"\u2800\uFEFF", true},
        {L"Beta Delay", false},
        {L"\u200B Beta \u3164", false},
        {L"\u0301\u0301\u0301\u0301", true},
        {L" \u0301\u200B\u0308 ", true},
        {L"Be\u0301ta\u0301", false},
    };
    for (const Case& c : cases) {
        // One of the two strings itself, not a copy: tiles sort by it.
        EXPECT_EQ(&productName(c.displayName, id), c.blank ? &id : &c.displayName)
            << wideToUtf8(c.displayName);
    }
}

// Every text a task writes about its product (status, missing files, errors) names it by its id when
// the catalogue's name draws nothing.
class ProductNameInTaskTextsTest : public test::InstallTaskFixture {};

TEST_F(ProductNameInTaskTextsTest, TasksNameABlankNamedProductByItsId) {
    const InstallLocation location = locationIn(PluginFormat::VST3, "VST3");
    for (const std::wstring& blank : {std::wstring(), std::wstring(L"\u200B\u3164\u2800")}) {
        SCOPED_TRACE(wideToUtf8(blank));
        // "a/b" is no file name: each task fails before it touches anything.
        const boost::shared_ptr<PluginInstallationTask> install(
            new PluginInstallationTask(client, L"beta", blank, L"a/b", L"Beta.zip", location));
        EXPECT_EQ(install->statusText(), L"Installing beta...");
        EXPECT_EQ(install->missingFilesText(), L"beta is missing VST3 files.");
        install->execute();
        EXPECT_EQ(messageOf(install->error()), L"Could not install beta.");

        // This task is only asked for its status text and never run, so its file name may be a
        // usable one. The format changes the wording: the same product is Content Bank "beta" here
        // and plain beta for VST3.
        InstallLocation bank = locationIn(PluginFormat::Bank, "Banks");
        const boost::shared_ptr<PluginInstallationTask> bankInstall(
            new PluginInstallationTask(client, L"beta", blank, L"Beta", L"Beta.zip", bank));
        EXPECT_EQ(bankInstall->statusText(), L"Installing Content Bank \"beta\"...");

        const boost::shared_ptr<PluginUninstallationTask> uninstall(
            new PluginUninstallationTask(client, L"beta", blank, L"a/b", location));
        EXPECT_EQ(uninstall->statusText(), L"Uninstalling beta...");
        uninstall->execute();
        EXPECT_EQ(messageOf(uninstall->error()), L"Could not remove beta.");

        const boost::shared_ptr<PresetInstallationTask> presets(
            new PresetInstallationTask(client, L"beta", blank, L"a/b", folder.path() / "presets"));
        EXPECT_EQ(presets->statusText(), L"Installing beta...");
        EXPECT_EQ(presets->missingFilesText(), L"beta presets are missing.");
        presets->execute();
        EXPECT_EQ(messageOf(presets->error()), L"Could not install factory presets for beta.");
    }
    EXPECT_TRUE(loader.calls().empty());
}

}  // namespace
}  // namespace qm

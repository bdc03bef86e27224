/*
 * Checks what submitMainAction does for a mode and a selection of products: the tasks it submits
 * and their order, the mode it returns and the errors it reports. A test loads a catalogue, sets
 * the installed versions, calls submit and then reads submitted, in that order. submit puts a
 * recording executor in place of the real one and hands over engine calls that count themselves
 * and act on the core product, so engine and product tasks land in one sequence. submitted turns
 * the tasks of the latest submit into short lines to compare.
 */
#include "frontend/main_action.h"

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include "engine/plugin_installation_task.h"
#include "engine/plugin_uninstallation_task.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/fake_elevation.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/recording_task_executor.h"

namespace qm {
namespace {

using Lines = std::vector<std::string>;

class MainActionTest : public test::ProductCatalogueFixture {
  protected:
    // Release 3 as a preview: the newest stable release is then 2, which holds every product.
    void loadWithStableRelease2() {
        // The searched text has to occur in the catalogue exactly as written here, since the
        // position found is used unchecked. 196608 is 3 * 65536, the number of release 3. The
        // loader gets its answer before loadCatalogue asks for it.
        std::string catalogue = test::kProductCatalogue;
        const std::string third = "\"version\": 196608, \"date\": 0,";
        catalogue.insert(catalogue.find(third) + third.size(), " \"preview\": true,");
        catalogueLoader_.answerWith(test::FakeFileFuture::withData(catalogue));
        loadCatalogue();
    }

    boost::shared_ptr<Plugin> plugin(const wchar_t* id) const { return repository_.find(id); }

    // Submits with the engine's own calls made as the controller makes them, recording the tasks.
    std::optional<InstallerMode> submit(InstallerMode mode, const std::vector<const wchar_t*>& selection) {
        std::vector<boost::shared_ptr<Plugin>> plugins;
        for (const wchar_t* id : selection)
            plugins.push_back(plugin(id));
        // Each engine call submits the core's tasks at once, while submitMainAction is still
        // running, so their place among the product tasks shows when the call was made.
        const EngineActions engine{[this](std::uint32_t release) {
                                       ++coreInstalls_;
                                       plugin(L"core")->install(release);
                                       return true;
                                   },
                                   [this] {
                                       ++coreRemovals_;
                                       plugin(L"core")->uninstall();
                                       return true;
                                   }};
        // The recorder keeps the tasks of earlier submits, so the count before the action marks
        // where the new ones begin.
        first_ = recorder_.pendingTasks().size();
        // The cast registers the recorder under its base type, TaskExecutor, rather than its own.
        // The scope has to stay alive until submitMainAction has returned.
        ContextScope recording(static_cast<TaskExecutor*>(&recorder_));
        return submitMainAction(mode, plugins, engine);
    }

    // "install <package>" or "uninstall <id>" per task the last submit submitted; a product's tasks
    // for several folders make one line.
    Lines submitted() const {
        Lines lines;
        const auto& tasks = recorder_.pendingTasks();
        for (auto at = tasks.begin() + std::ptrdiff_t(first_); at != tasks.end(); ++at) {
            const auto& task = *at;
            // A task of neither kind still makes a line, so an unexpected one fails the comparison
            // instead of going unnoticed.
            std::string line = "other";
            if (const auto install = boost::dynamic_pointer_cast<PluginInstallationTask>(task))
                line = "install " + wideToUtf8(install->packageFile());
            else if (const auto removal = boost::dynamic_pointer_cast<PluginUninstallationTask>(task))
                line = "uninstall " + wideToUtf8(removal->id());
            // Only neighbours are merged: two tasks in a row for synth2.zip give one line, but
            // synth, delay, synth would give three, so a wrong order stays visible.
            if (lines.empty() || lines.back() != line)
                lines.push_back(line);
        }
        return lines;
    }

    test::RecordingTaskExecutor recorder_;
    // Index in the recorder's pending tasks of the first one from the latest submit.
    std::size_t first_ = 0;
    // The two counters add up over all submits of a test; a test that loops over cases has to
    // reset them itself.
    int coreInstalls_ = 0;
    int coreRemovals_ = 0;
};

TEST_F(MainActionTest, InstallWithoutEngineBringsEverythingToTheNewestStableRelease) {
    loadWithStableRelease2();
    setInstalled({{L"synth", "1.0.0"}});
    EXPECT_EQ(submit(InstallerMode::SelectInstall, {L"delay", L"strings"}), InstallerMode::Working);
    // The engine comes first, then synth, which is installed but not selected and still moves from
    // 1.0.0 to release 2, then the selection in its own order.
    EXPECT_EQ(submitted(), (Lines{"install core2.zip", "install synth2.zip", "install delay2.zip",
                                  "install strings2.zip"}));
    EXPECT_EQ(coreInstalls_, 1);
    EXPECT_TRUE(errors_.nonFatal.empty());
}

TEST_F(MainActionTest, InstallWithAnEngineTakesOnlyTheSelectionToItsRelease) {
    loadCatalogue();
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}});
    EXPECT_EQ(submit(InstallerMode::SelectInstall, {L"strings", L"old"}), InstallerMode::Working);
    // With the engine at 1.0.0 the selection gets the packages of release 1, although newer
    // releases exist, and the installed synth is left alone.
    EXPECT_EQ(submitted(), (Lines{"install strings1.zip", "install old1.zip"}));
    EXPECT_EQ(coreInstalls_, 0);
}

// The engine calls would throw at the first install: nothing is submitted, the mode stays and the
// user reads why.
TEST_F(MainActionTest, InstallWithoutEngineOrStableReleaseSubmitsNothing) {
    std::string catalogue = test::kProductCatalogue;
    // Marks each release as a preview by inserting 17 characters before its date. The same date
    // then sits 17 further on and ends at 27, so the step of 30 passes it; a step of 17 or less
    // would find it again without end.
    for (std::size_t at = 0; (at = catalogue.find("\"date\": 0,", at)) != std::string::npos; at += 30)
        catalogue.insert(at, "\"preview\": true, ");
    catalogueLoader_.answerWith(test::FakeFileFuture::withData(catalogue));
    loadCatalogue();
    setInstalled({{L"synth", "1.0.0"}});

    EXPECT_EQ(submit(InstallerMode::SelectInstall, {L"strings"}), std::nullopt);
    EXPECT_TRUE(recorder_.pendingTasks().empty());
    EXPECT_EQ(coreInstalls_, 0);
    ASSERT_EQ(errors_.nonFatal.size(), 1u);
    EXPECT_EQ(test::messageOf(errors_.nonFatal.front()), L"No releases found");
}

TEST_F(MainActionTest, InstallWithAnEngineTheCatalogueNoLongerListsSubmitsNothing) {
    loadCatalogue();
    setInstalled({{L"core", "4.0.0"}});

    EXPECT_EQ(submit(InstallerMode::SelectInstall, {L"strings", L"synth"}), std::nullopt);
    EXPECT_TRUE(recorder_.pendingTasks().empty());
    // Two products were selected but there is one error: the action is refused as a whole, not
    // product by product.
    ASSERT_EQ(errors_.nonFatal.size(), 1u);
    EXPECT_EQ(test::messageOf(errors_.nonFatal.front()), L"Unable to find release in PluginRepository");
}

TEST_F(MainActionTest, UninstallRemovesTheEngineLastWithTheLastProduct) {
    struct Case {
        const char* name;
        std::map<std::wstring, std::string> installed;
        std::vector<const wchar_t*> selection;
        Lines expected;
    };
    // The engine goes only when no product would remain. In the first case synth stays, so the
    // engine does too; in the last there is no product at all, and an empty selection still
    // removes the engine.
    const Case cases[] = {
        {"one of two",
         {{L"core", "1.0.0"}, {L"synth", "1.0.0"}, {L"strings", "1.0.0"}},
         {L"strings"},
         {"uninstall strings"}},
        {"both",
         {{L"core", "1.0.0"}, {L"synth", "1.0.0"}, {L"strings", "1.0.0"}},
         {L"strings", L"synth"},
         {"uninstall strings", "uninstall synth", "uninstall core"}},
        {"nothing installed", {}, {}, {"uninstall core"}},
    };
    loadCatalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setInstalled(c.installed);
        coreRemovals_ = 0;
        EXPECT_EQ(submit(InstallerMode::SelectUninstall, c.selection), InstallerMode::Working);
        EXPECT_EQ(submitted(), c.expected);
        // Each expected list has at least one line, which back() needs. The count shows that the
        // engine's removal went through the callback, once.
        EXPECT_EQ(coreRemovals_, c.expected.back() == "uninstall core" ? 1 : 0);
    }
}

TEST_F(MainActionTest, OtherModesSubmitNothingAndLeadToIdle) {
    loadCatalogue();
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}});
    for (const InstallerMode mode : {InstallerMode::Idle, InstallerMode::Update, InstallerMode::Working,
                                     InstallerMode::Configure, InstallerMode::Fix}) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(submit(mode, {L"synth"}), InstallerMode::Idle);
        EXPECT_TRUE(submitted().empty());
    }
    // submitted covers only the latest submit; this covers the whole loop.
    EXPECT_TRUE(recorder_.pendingTasks().empty());
    EXPECT_EQ(coreInstalls_ + coreRemovals_, 0);
}

// A refused elevated helper stays refused until dropped; every action drops it.
TEST_F(MainActionTest, EveryActionForgetsAFinishedElevatedHelper) {
    loadCatalogue();
    test::FakeElevation elevation(ProcessStatus::NotStarted);
    // The launch is set to fail, and the second call makes no new attempt: the count stays at 1.
    commandClient_.ensureHelper();
    commandClient_.ensureHelper();
    ASSERT_EQ(elevation.launcher().count(), 1u);
    std::size_t launches = 1;
    for (const InstallerMode mode :
         {InstallerMode::SelectInstall, InstallerMode::SelectUninstall, InstallerMode::Idle}) {
        SCOPED_TRACE(int(mode));
        submit(mode, {});
        commandClient_.ensureHelper();
        // One more launch is expected after each action, so the count goes 2, 3, 4. Had the action
        // kept the refused helper, ensureHelper would not have launched again.
        EXPECT_EQ(elevation.launcher().count(), ++launches);
    }
}

}  // namespace
}  // namespace qm

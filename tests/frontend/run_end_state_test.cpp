// What the window shows once an install run has ended, against what it shows after a restart on the
// same disk: the run goes through the real chain (controller, main action, background executor,
// installation tasks, offline download cache, unzip), the restart is a new repository and controller
// whose start-up scans afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "engine/install_location.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/fix_screen.h"
#include "frontend/fix_screen_scan.h"
#include "frontend/main_screen.h"
#include "frontend/plugin_item.h"
#include "frontend/super_soaker.h"
#include "frontend/top_bar.h"
#include "net/offline_data_loader.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/engine/zip_builder.h"
#include "tests/frontend/controller_fixture.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/tool_tip.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// 4.9.6: the engine and "duo", offered as AU and VST3 from one package.
constexpr const char* kCatalogue = R"({"releases": [
    {"version": 264454, "date": 0, "notes": "one", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core.zip",
         "formats": ["anvilbase"]},
        {"id": "duo", "displayName": "Duo", "fileName": "Duo", "packageMac": "duo.zip",
         "formats": ["au", "vst3"]}]}]})";

std::string plist(const std::string& version) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>)" +
           version + "</string></dict></plist>\n";
}

// Everything of a product the window derives from what is installed.
struct ListState {
    std::set<PluginFormat> formats;
    std::uint32_t version = 0;
    std::wstring status;
    bool offeredForInstall = false;
    bool warningShown = false;
    // Every text of the repair screen's page, in order.
    std::vector<std::wstring> repairPage;

    bool operator==(const ListState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListState& state) {
    out << "formats";
    for (const PluginFormat format : state.formats)
        out << " " << int(format);
    out << ", version " << std::hex << state.version << std::dec << ", status \"" << wideToUtf8(state.status)
        << "\", offered for install " << state.offeredForInstall << ", warning " << state.warningShown
        << ", repair page:";
    for (const std::wstring& text : state.repairPage)
        out << " [" << wideToUtf8(text) << "]";
    return out;
}

void collectTexts(const boost::shared_ptr<UIComponent>& component, std::vector<std::wstring>& texts) {
    if (const auto label = boost::dynamic_pointer_cast<Label>(component))
        texts.push_back(label->text());
    else if (const auto button = boost::dynamic_pointer_cast<TextButton>(component))
        texts.push_back(button->text());
    for (const auto& child : component->children())
        collectTexts(child, texts);
}

class RunEndStateTest : public test::ControllerFixture {
  protected:
    RunEndStateTest() {
        fs::create_directories(cache_);
        std::ofstream((cache_ / "index.json").string(), std::ios::binary) << kCatalogue;
        test::ZipBuilder(cache_ / "core.zip")
            .file("Anvilbase.core/Contents/Info.plist", plist("4.9.6"))
            .close();
        scope_.add<DataLoader>(offline_.get());
    }
    ~RunEndStateTest() override {
        // The controller goes before the repository and loader it follows.
        running_.reset();
        controller_.reset();
        background_.stop();
    }

    // Both formats of "duo"; with damage, the VST3's data no longer matches its checksum, so the AU
    // unpacks whole and the VST3 does not.
    void writeProductPackage(bool damaged) const {
        const std::string sound = "SOUND-DATA-SOUND-DATA-SOUND-DATA";
        test::ZipBuilder(cache_ / "duo.zip")
            .file("Duo.component/Contents/Info.plist", plist("4.9.6"))
            .file("Duo.vst3/Contents/Info.plist", plist("4.9.6"))
            .file("Duo.vst3/Contents/Resources/sound.bin", sound, 0644, true)
            .close();
        if (damaged)
            test::corruptStoredData(cache_ / "duo.zip", sound);
    }

    // The first start of a process: its first scan decides whether the repair screen opens.
    void start() {
        FixScreenScan::scanDone = false;
        makeController();
    }

    // A restart on the same disk: a new process's first scan, a repository read afresh, a new
    // controller.
    void restart() {
        running_.reset();
        controller_.reset();
        restarted_.reset();
        restartedRepository_.emplace();
        restarted_.emplace();
        restarted_->add(&*restartedRepository_);
        start();
    }

    // The list follows the running tasks frame by frame; the run ends in Idle.
    void runUntilIdle() {
        ASSERT_TRUE(runEventLoopUntil(
            [this] {
                step();
                return controller_->mode() == InstallerMode::Idle;
            },
            std::chrono::seconds(60)));
    }
    void step() {
        controller_->ui()->frame(0.016f);
        controller_->ui()->processPendingUpdates();
    }

    ListState state() {
        ListState state;
        const boost::shared_ptr<Plugin> plugin = ContextScope::get<PluginRepository>()->find(L"duo");
        state.formats = plugin->installedFormats();
        state.version = plugin->installedVersion();
        const auto topBar = boost::dynamic_pointer_cast<TopBar>(controller_->ui()->root()->children()[0]);
        state.warningShown = topBar->warningButton()->visibility() == UIComponent::kVisible;

        // Opening the repair screen scans afresh: only after the warning was read.
        const auto fix = boost::dynamic_pointer_cast<FixScreen>(controller_->showFixScreen());
        collectTexts(fix->page(), state.repairPage);
        controller_->showMain();

        // Entering install mode selects all that may be selected.
        controller_->setMode(InstallerMode::SelectInstall);
        step();
        state.offeredForInstall = controller_->mainScreen()->selection().contains(plugin);
        for (const auto& tile : controller_->mainScreen()->tiles()) {
            if (tile->plugin() == plugin)
                state.status = tile->toolTip()->label()->text();
        }
        controller_->setMode(InstallerMode::Idle);
        return state;
    }

    const fs::path cache_ = test::processSandboxRoot().dataFolder() / "cache";
    const boost::shared_ptr<OfflineDataLoader> offline_ = createOfflineDataLoader(cache_);
    std::optional<PluginRepository> restartedRepository_;
    std::optional<ContextScope> restarted_;
};

TEST_F(RunEndStateTest, AfterARunWhoseSecondFormatFailsTheWindowShowsWhatARestartShows) {
    writeProductPackage(true);
    start();
    ASSERT_EQ(controller_->mode(), InstallerMode::Idle);
    controller_->setMode(InstallerMode::SelectInstall);
    ASSERT_EQ(controller_->mainScreen()->selectionCount(), 1u);
    controller_->mainScreen()->runMainAction();
    runUntilIdle();
    const ListState afterRun = state();

    restart();
    const ListState afterRestart = state();

    EXPECT_EQ(afterRestart.formats, std::set<PluginFormat>{PluginFormat::AU});
    EXPECT_EQ(afterRestart.status, L"Installed version: 4.9.6");
    EXPECT_TRUE(afterRestart.warningShown);
    EXPECT_NE(std::find(afterRestart.repairPage.begin(), afterRestart.repairPage.end(),
                        L"\u2014 Duo is missing VST3 files."),
              afterRestart.repairPage.end());
    EXPECT_EQ(afterRun, afterRestart);
}

// The bar follows each product's rescan as it comes, not only the mode that ends a run.
TEST_F(RunEndStateTest, AProductsRescanBringsTheWarningUpToDateAtOnce) {
    Configuration table;
    test::writeBundle(bundlePath(test::rowOf(table, PluginFormat::Core), L"Anvilbase"), "4.9.6");
    test::writeBundle(bundlePath(test::rowOf(table, PluginFormat::AU), L"Duo"), "4.9.6");
    const fs::path vst3 = bundlePath(test::rowOf(table, PluginFormat::VST3), L"Duo");
    test::writeBundle(vst3, "4.9.6");
    start();
    const auto topBar = boost::dynamic_pointer_cast<TopBar>(controller_->ui()->root()->children()[0]);
    const boost::shared_ptr<Plugin> duo = repository_.find(L"duo");
    ASSERT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_EQ(topBar->warningButton()->visibility(), UIComponent::kCollapsed);

    fs::remove_all(vst3);
    duo->rescanInstalled();
    EXPECT_EQ(topBar->warningButton()->visibility(), UIComponent::kVisible);

    test::writeBundle(vst3, "4.9.6");
    duo->rescanInstalled();
    EXPECT_EQ(topBar->warningButton()->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
}

// The other way: a repair that completes the product takes the warning away, as a restart finds.
TEST_F(RunEndStateTest, AfterARepairThatCompletesTheProductTheWindowShowsWhatARestartShows) {
    writeProductPackage(false);
    // The engine and the AU only, as a run that lost the VST3 leaves them.
    Configuration table;
    test::writeBundle(bundlePath(test::rowOf(table, PluginFormat::Core), L"Anvilbase"), "4.9.6");
    test::writeBundle(bundlePath(test::rowOf(table, PluginFormat::AU), L"Duo"), "4.9.6");
    start();
    controller_->showFixScreen()->repair();
    runUntilIdle();
    const ListState afterRun = state();

    restart();
    const ListState afterRestart = state();

    EXPECT_EQ(afterRestart.formats, (std::set<PluginFormat>{PluginFormat::AU, PluginFormat::VST3}));
    EXPECT_FALSE(afterRestart.warningShown);
    EXPECT_EQ(afterRun, afterRestart);
}

}  // namespace
}  // namespace qm

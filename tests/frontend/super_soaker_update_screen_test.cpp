// The controller's update screen: opened once in its mode, Cancel back to the list, Update moves the
// installation to the chosen release.
#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include "engine/plugin_installation_task.h"
#include "frontend/super_soaker.h"
#include "frontend/update_screen.h"
#include "frontend/version_item.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/recording_error_handler.h"
#include "tests/frontend/controller_fixture.h"
#include "tests/frontend/recording_task_executor.h"
#include "ui/core/ui.h"

namespace qm {
namespace {

using test::kRelease1;

class UpdateScreenOpenerTest : public test::ControllerFixture {
  protected:
    void SetUp() override { makeController(); }
    void settle() {
        // Four passes, because handling one update can queue another.
        for (int pass = 0; pass < 4; ++pass)
            controller_->ui()->processPendingUpdates();
    }
    // Finds the row by release number and returns null if it is not listed, so callers assert the
    // result before using it.
    boost::shared_ptr<VersionItem> row(const UpdateScreen& screen, std::uint32_t version) {
        for (const auto& item : screen.versionItems) {
            if (item->release.version == version)
                return item;
        }
        return {};
    }
};

TEST_F(UpdateScreenOpenerTest, OpensOnceInItsModeAndCancelReturnsToTheList) {
    const auto screen = controller_->showUpdateScreen();
    ASSERT_TRUE(screen);
    settle();
    EXPECT_EQ(controller_->mode(), InstallerMode::Update);
    EXPECT_EQ(screen->parent(), controller_->contentArea());
    EXPECT_EQ(controller_->screen(InstallerMode::Update), screen);
    EXPECT_FALSE(screen->versionItems.empty()) << "attached to the window, the rows are filled";
    // A second call while the screen is open hands back the same object.
    EXPECT_EQ(controller_->showUpdateScreen(), screen);

    screen->onCancel();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(screen->parent());
    EXPECT_FALSE(controller_->screen(InstallerMode::Update));
}

TEST_F(UpdateScreenOpenerTest, UpdateSchedulesTheChosenReleaseAndLeavesTheScreen) {
    const auto screen = controller_->showUpdateScreen();
    settle();
    // Chooses the oldest release explicitly, so the result cannot come from a default choice of
    // the newest one.
    const auto oldest = row(*screen, kRelease1);
    ASSERT_TRUE(oldest);
    screen->selectVersion(*oldest);

    test::RecordingTaskExecutor recorder;
    test::RecordingErrorHandler errors;
    // Registered only after the screen is set up, so the recorder sees just the tasks of onUpdate.
    // The scope is declared after both recorders and therefore ends before they do.
    ContextScope recording;
    recording.add<TaskExecutor>(&recorder);
    recording.add<ErrorHandler>(&errors);
    screen->onUpdate();

    ASSERT_FALSE(recorder.pendingTasks().empty());
    // The engine's task must be first in the queue. Its package, core1.zip, shows that the chosen
    // release was used.
    const auto engine = boost::dynamic_pointer_cast<PluginInstallationTask>(recorder.pendingTasks().front());
    ASSERT_TRUE(engine);
    EXPECT_EQ(wideToUtf8(engine->id()), "core");
    EXPECT_EQ(wideToUtf8(engine->packageFile()), "core1.zip");
    // The recorder keeps the tasks pending, so the mode stays Working and does not fall back to
    // Idle.
    EXPECT_EQ(controller_->mode(), InstallerMode::Working);
    EXPECT_FALSE(screen->parent());
    EXPECT_TRUE(errors.nonFatal.empty());
}

}  // namespace
}  // namespace qm

// The controller's "Need help?" screen: opened once in its mode with the report of the run, Done back
// to the list.
#include <gtest/gtest.h>

#include "frontend/diag_screen.h"
#include "frontend/super_soaker.h"
#include "tests/frontend/controller_fixture.h"

namespace qm {
namespace {

class DiagScreenOpenerTest : public test::ControllerFixture {
  protected:
    void SetUp() override { makeController(); }
};

TEST_F(DiagScreenOpenerTest, OpensOnceInItsModeWithTheReportAndDoneReturnsToTheList) {
    const auto screen = controller_->showDiagScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(controller_->mode(), InstallerMode::Diagnostics);
    EXPECT_EQ(screen->parent(), controller_->contentArea());
    EXPECT_EQ(controller_->screen(InstallerMode::Diagnostics), screen);
    EXPECT_EQ(screen->report().rfind("System Info:\n  ", 0), 0u);
    EXPECT_NE(screen->report().find("Configuration info:\n"), std::string::npos);
    EXPECT_EQ(controller_->showDiagScreen(), screen);

    screen->onDone();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(screen->parent());
    EXPECT_FALSE(controller_->screen(InstallerMode::Diagnostics));
}

}  // namespace
}  // namespace qm

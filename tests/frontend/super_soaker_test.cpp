// The controller without a display: its window and tree, the catalogue load behind the veil, the
// session file, the modes with their screens, and the error dialogs.
#include "frontend/super_soaker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <boost/make_shared.hpp>

#include <fstream>

#include "frontend/error_dialog.h"
#include "frontend/main_screen.h"
#include "frontend/top_bar.h"
#include "sdk/src/common/util/main_loop.h"
#include "tests/frontend/controller_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/loading_icon.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// The temporary stream is destroyed at the end of its statement, so the bytes are on disk before
// chmod runs. The mode is set explicitly because the one given at creation depends on the umask. A
// failed ASSERT leaves only this helper; the calling test goes on.
void writeFile(const fs::path& file, const std::string& bytes, mode_t mode) {
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

// Makes no controller in SetUp: several tests must first prepare the loader, the arguments or the
// session file, which the controller reads while it is built and started.
class SuperSoakerTest : public test::ControllerFixture {};

// Holds the catalogue back in a pending answer, so that the tree can be checked while start-up
// still waits. Only finish() lets the flow go on to Idle.
TEST_F(SuperSoakerTest, BuildsTheWindowAndItsTreeAndLoadsTheCatalogueBehindTheVeil) {
    const auto pending =
        test::FakeFileFuture::pending({TaskState::Done, TaskState::Done, test::kProductCatalogue, {}, {}});
    // Must come before makeController, because the reload starts even before the window is made.
    loader_.answerWith(pending);
    makeController(false);

    EXPECT_EQ(window_->createdType, UIWindow::Normal);
    EXPECT_EQ(window_->createdFlags, UIWindow::Resizable);
    EXPECT_EQ(window_->createdParent, nullptr);
    EXPECT_EQ(window_->ui(), controller_->ui());
    EXPECT_EQ(window_->title, L"Quillmarsh Installer");
    EXPECT_EQ(window_->icon, L"installer.ico");
    EXPECT_EQ(window_->centred, 1);
    // Centring is expected exactly once, while coming to the front may be repeated.
    EXPECT_GE(window_->broughtToFront, 1);

    const auto& root = controller_->ui()->root();
    EXPECT_EQ(root->fixedSize(), (gfx::Size{1425, 675}));
    EXPECT_EQ(root->minSize(), (gfx::Size{1000, 400}));
    // Colours carry the alpha in the top byte: 0xff000000 is opaque black, whereas the veil's
    // 0x80000000 further down is black at about half opacity.
    EXPECT_EQ(root->backgroundColor, 0xff000000u);
    EXPECT_TRUE(root->keepChildrenInside());
    EXPECT_EQ(root->styles().value<styles::TextColor>(), 0xffffffffu);
    EXPECT_EQ(root->styles().value<styles::TextColorHover>(), 0xff969696u);
    EXPECT_EQ(root->styles().value<styles::MainBackgroundColor>(), 0xff8d8d8du);
    EXPECT_EQ(root->styles().value<styles::EncoderColor>(), 0xffa4a4a4u);
    // Two entries stand for the whole matrix: one colour mix off the diagonal, and (3, 3), which
    // halves the alpha.
    EXPECT_EQ(root->styles().value<styles::DisabledColorMatrix>().at(0, 1), 0.295f);
    EXPECT_EQ(root->styles().value<styles::DisabledColorMatrix>().at(3, 3), 0.5f);
    EXPECT_EQ(root->styles().value<styles::TextSize>(), 15);
    EXPECT_EQ(root->styles().value<styles::TextWeight>(), 0);

    // Top bar, content area with the product list, veil on top.
    ASSERT_EQ(root->children().size(), 3u);
    // The cast gives null for another type, so it is asserted before use. The child order matters
    // as well: the veil has to come last to cover both the bar and the content.
    const auto topBar = boost::dynamic_pointer_cast<TopBar>(root->children()[0]);
    ASSERT_TRUE(topBar);
    EXPECT_EQ(topBar->horizontalAlignment(), UIComponent::kAlignFill);
    EXPECT_EQ(root->children()[1], controller_->contentArea());
    // The list is the first child of the content area, so screens added later lie above it.
    EXPECT_EQ(controller_->contentArea()->children().front(),
              boost::static_pointer_cast<UIComponent>(controller_->mainScreen()));
    EXPECT_EQ(controller_->mainScreen()->visibility(), UIComponent::kCollapsed) << "start-up covers the list";
    EXPECT_EQ(root->children()[2], controller_->loadingVeil());
    EXPECT_EQ(controller_->loadingVeil()->backgroundColor, 0x80000000u);
    ASSERT_EQ(controller_->loadingVeil()->children().size(), 1u);
    const auto icon =
        boost::dynamic_pointer_cast<LoadingIcon>(controller_->loadingVeil()->children().front());
    ASSERT_TRUE(icon);
    EXPECT_TRUE(test::findText(icon, L"Loading..."));

    // While the index loads: mode 9 and the veil shows.
    runPendingEvents();
    EXPECT_EQ(controller_->mode(), InstallerMode::Startup);
    EXPECT_EQ(controller_->loadingVeil()->visibility(), UIComponent::kVisible);
    EXPECT_FALSE(controller_->isStartupDone());

    // Releases the held answer. The controller hears of it through the event loop, so the mode is
    // awaited and not checked at once.
    pending->finish();
    ASSERT_TRUE(runEventLoopUntil([&] { return controller_->mode() == InstallerMode::Idle; }));
    EXPECT_EQ(controller_->loadingVeil()->visibility(), UIComponent::kCollapsed);
    EXPECT_TRUE(controller_->isStartupDone());
    EXPECT_EQ(controller_->configurationPath(), dataFile("quillMarsh.conf").string());
    // Started before the window was made, the one reload is the one the start-up flow waited for.
    EXPECT_EQ(loader_.calls().size(), 1u);
}

// Walks one controller through several modes and checks that the bar's buttons, the list's
// selection and the open screens all follow each switch.
TEST_F(SuperSoakerTest, TheTopBarAndTheListSwitchModesAndTheListFollowsTheSwitch) {
    makeController();
    ASSERT_EQ(controller_->mode(), InstallerMode::Idle);
    const auto topBar = boost::dynamic_pointer_cast<TopBar>(controller_->ui()->root()->children()[0]);
    ASSERT_TRUE(topBar);
    MainScreen& list = *controller_->mainScreen();
    EXPECT_EQ(list.visibility(), UIComponent::kVisible);

    // Emits the bar's event directly, without a click, so neither button positions nor enabled
    // states influence what the controller is asked for.
    topBar->requested.emit(InstallerMode::SelectInstall);
    EXPECT_EQ(controller_->mode(), InstallerMode::SelectInstall);
    EXPECT_FALSE(topBar->modeButton(InstallerMode::SelectInstall)->isEnabled());
    EXPECT_GT(list.selectionCount(), 0u) << "entering install mode preselects";
    EXPECT_TRUE(list.actionButton()->isEnabled());

    // The list can leave a mode too: its cancel ends in Idle and drops the preselected products.
    list.cancel();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_EQ(list.selectionCount(), 0u);

    topBar->requested.emit(InstallerMode::SelectUninstall);
    EXPECT_EQ(controller_->mode(), InstallerMode::SelectUninstall);
    EXPECT_EQ(list.selectionCount(), 0u) << "uninstall mode preselects nothing";
    topBar->requested.emit(InstallerMode::Update);
    EXPECT_EQ(controller_->mode(), InstallerMode::Update);
    EXPECT_TRUE(controller_->screen(InstallerMode::Update));
    // "?" opens its screen over the list.
    topBar->requested.emit(InstallerMode::Diagnostics);
    EXPECT_EQ(controller_->mode(), InstallerMode::Diagnostics);
    EXPECT_TRUE(controller_->screen(InstallerMode::Diagnostics));
    // One screen at a time: opening Diagnostics has removed the Update screen, although the mode
    // never passed through Idle.
    EXPECT_FALSE(controller_->screen(InstallerMode::Update));
    EXPECT_EQ(list.visibility(), UIComponent::kCollapsed);
}

// Covers the order in which the window and the controller go first and the catalogue arrives last.
// The pending answer fixes that order without relying on timing.
TEST_F(SuperSoakerTest, ClosingWhileTheIndexLoadsStopsTheLoopAndTheReloadHandlerNeverRuns) {
    const auto pending =
        test::FakeFileFuture::pending({TaskState::Done, TaskState::Done, test::kProductCatalogue, {}, {}});
    loader_.answerWith(pending);
    makeController(false);
    // Posted and not emitted here, so that the close arrives while the loop is running and has a
    // loop to stop.
    mainLoop().post([&] { window_->closeRequested.emit(*window_); });
    runEventLoop();  // returns once the window's close has stopped it
    EXPECT_FALSE(window_->isOpen());
    running_.reset();
    controller_.reset();
    // The reload ends after the controller: the repository takes the catalogue, nobody else runs.
    pending->finish();
    // The repository outlives the controller. Its filled product list proves that the reload
    // really ended, without which the test would pass for nothing.
    ASSERT_TRUE(runEventLoopUntil([&] { return !repository_.plugins().empty(); }));
    // One more round for whatever the reload has queued; a handler still bound to the destroyed
    // controller would run here.
    runPendingEvents();
}

// The file is written before the controller exists and the argument is set before it starts, since
// both are read during start-up.
TEST_F(SuperSoakerTest, ResetSessionDeletesTheFileFirstAndLaterChangesAreSavedOwnerOnly) {
    Session stored;
    stored.id = L"stored-id";
    ASSERT_TRUE(stored.save(dataFile("session")));

    startupInfo_.arguments = {L"--resetSession"};
    makeController();
    EXPECT_TRUE(session_.id.empty());
    EXPECT_FALSE(fs::exists(dataFile("session"))) << "loading writes nothing back";

    Session received;
    received.id = L"new-id";
    // Merging changes the live session, and that change alone must make the controller write the
    // file; nothing in the test calls save on session_.
    session_.merge(received);
    ASSERT_TRUE(fs::exists(dataFile("session")));
    EXPECT_NE(test::readFileText(dataFile("session")).find("new-id"), std::string::npos);
    // 0600 lets the owner read and write and gives group and others nothing.
    EXPECT_EQ(test::fileMode(dataFile("session")), 0600u);
}

// The counterpart of the reset test: without the argument, the stored id survives the start.
TEST_F(SuperSoakerTest, TheSessionFileIsLoaded) {
    Session stored;
    stored.id = L"stored-id";
    ASSERT_TRUE(stored.save(dataFile("session")));
    makeController();
    EXPECT_EQ(session_.id, L"stored-id");
}

TEST_F(SuperSoakerTest, ACorruptSessionFileGivesAnEmptySessionWithoutADialog) {
    // The text opens an object and then breaks the syntax. Mode 0600 keeps the file readable, so
    // the content is the only thing wrong with it.
    writeFile(dataFile("session"), "{ not json", 0600);
    makeController();
    EXPECT_TRUE(session_.id.empty());
    EXPECT_FALSE(controller_->hasErrorDialog());
}

// A screen for the opener: anything the controller can place.
class TestScreen : public UIComponent {
  public:
    // Stands for a screen's own way of ending; open() connects it to the controller's showMain.
    EventSlot<> done;
};

// Makes the controller first and connects afterwards, so events_ holds only the mode changes a
// test causes and none from start-up.
class ModesTest : public test::ControllerFixture {
  protected:
    void SetUp() override {
        makeController();
        controller_->modeChanged.connect(token_.eventToken(),
                                         [this](InstallerMode m) { events_.push_back(m); });
    }
    // Opens a bare screen through the controller's template. The first callback makes the screen
    // and counts in made_ how often that happens; the second wires a new screen, here so that its
    // done event leads back to the list.
    boost::shared_ptr<TestScreen> open(InstallerMode mode) {
        return controller_->openScreen<TestScreen>(
            mode,
            [this] {
                ++made_;
                return boost::make_shared<TestScreen>();
            },
            [this](TestScreen& screen) {
                screen.done.then(token_.eventToken(), [this] { controller_->showMain(); });
            });
    }

    // Both connections hang on this token. As a member of the derived class it is destroyed before
    // the members of the base fixture, and so before handlers that capture this could outlive the
    // test's own fields.
    EventTokenProvider token_;
    std::vector<InstallerMode> events_;
    int made_ = 0;
};

// The first call makes the screen and switches the mode. The second finds it open: same pointer,
// made_ still 1 and no further event.
TEST_F(ModesTest, AnOpenerPlacesItsScreenOverTheListAndReturnsTheOpenOneWithoutTouchingTheMode) {
    const auto screen = open(InstallerMode::Configure);
    EXPECT_EQ(controller_->mode(), InstallerMode::Configure);
    EXPECT_EQ(events_, std::vector<InstallerMode>{InstallerMode::Configure});
    EXPECT_EQ(screen->parent(), controller_->contentArea());
    EXPECT_EQ(controller_->contentArea()->children().back(), screen);
    EXPECT_EQ(controller_->screen(InstallerMode::Configure), screen);

    EXPECT_EQ(open(InstallerMode::Configure), screen);
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(events_.size(), 1u);

    // Goes through showMain, which removes the screen during its own event. The local pointer
    // keeps the object alive for the checks on its parent.
    screen->done.emit();
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
    EXPECT_FALSE(screen->parent());
    EXPECT_FALSE(controller_->screen(InstallerMode::Configure));
}

// Follows the parents of two screens to see when each is taken out, and compares the complete
// event list, so a surplus event fails as well as a missing one.
TEST_F(ModesTest, SwitchingRemovesTheScreensOfOtherModesAndTheSameModeFiresNothing) {
    const auto update = open(InstallerMode::Update);
    // Update is already the mode, so this call must neither remove the screen nor add a second
    // event.
    controller_->setMode(InstallerMode::Update);
    EXPECT_EQ(update->parent(), controller_->contentArea()) << "the screen of the mode stays";
    EXPECT_EQ(events_, std::vector<InstallerMode>{InstallerMode::Update});

    const auto fix = open(InstallerMode::Fix);
    EXPECT_FALSE(update->parent());
    EXPECT_FALSE(controller_->screen(InstallerMode::Update));
    EXPECT_EQ(fix->parent(), controller_->contentArea());

    // Working with nothing pending would end at once in the list's Idle.
    controller_->setMode(InstallerMode::SelectUninstall);
    EXPECT_FALSE(fix->parent());
    // The repeat leaves the list at three events: Update, Fix and one SelectUninstall.
    controller_->setMode(InstallerMode::SelectUninstall);
    EXPECT_EQ(events_, (std::vector<InstallerMode>{InstallerMode::Update, InstallerMode::Fix,
                                                   InstallerMode::SelectUninstall}));
    EXPECT_EQ(controller_->contentArea()->children().size(), 1u) << "only the product list is left";
}

TEST_F(ModesTest, OnlyTheFiveScreenModesHaveScreens) {
    // Working stands for the modes without a screen. The mode is still Idle afterwards, so the
    // refusal comes before any switch.
    EXPECT_THROW(open(InstallerMode::Working), std::logic_error);
    EXPECT_EQ(controller_->mode(), InstallerMode::Idle);
}

}  // namespace
}  // namespace qm

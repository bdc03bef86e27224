// The controller as the ErrorHandler: one dialog at a time over the window, every error logged.
#include <gtest/gtest.h>

#include "frontend/error_dialog.h"
#include "frontend/super_soaker.h"
#include "tests/frontend/controller_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_fonts.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/popup_host.h"

namespace qm {
namespace {

using test::findText;

class ErrorsTest : public test::ControllerFixture {
  protected:
    // This hides the base class's static function of the same name, so the base set-up has to be
    // called explicitly. The test fonts are in place before SetUp() makes a controller.
    static void SetUpTestSuite() {
        ControllerFixture::SetUpTestSuite();
        test::useTestFontSet();
    }
    void SetUp() override { makeController(); }

    // The dialog on screen: the content of the pop-up host over the window's root.
    boost::shared_ptr<ErrorDialog> shownDialog() const {
        // A closed host can remain a child of the root while it fades out. Skipping it means this
        // returns null as soon as the dialog is dismissed, even while hasErrorDialog() is still
        // true.
        for (const auto& child : controller_->ui()->root()->children()) {
            if (const auto host = boost::dynamic_pointer_cast<PopupHost>(child); host && !host->isClosed())
                return boost::dynamic_pointer_cast<ErrorDialog>(host->content());
        }
        return {};
    }
    // Moves the fake clock and the UI by the same amount: step(16) advances 16 ms and passes 0.016
    // s to frame(). The updates come last, so changes queued by the frame are processed before the
    // step returns.
    void step(std::int64_t ms) {
        clock_.advance(ms);
        controller_->ui()->frame(float(ms) * 0.001f);
        controller_->ui()->processPendingUpdates();
    }

    test::FakeMillisClock clock_;
};

TEST_F(ErrorsTest, ANonFatalErrorIsLoggedAndShownWithOkAndTheNextOneShowsAfterIt) {
    test::LogCapture log;
    controller_->nonFatalError(Error(L"First problem"));
    EXPECT_EQ(log.countContaining(L"First problem"), 1);
    boost::shared_ptr<ErrorDialog> first = shownDialog();
    ASSERT_TRUE(first);
    EXPECT_TRUE(controller_->hasErrorDialog());
    EXPECT_TRUE(findText(first, L"First problem"));
    boost::shared_ptr<UIComponent> ok = findText(first, L"Ok");
    ASSERT_TRUE(ok);
    // The test drops its own reference here, and the button's after the click, so that neither
    // keeps the dialog alive while the loop below waits for it to be released.
    first.reset();

    // No time passes, but the frame and update pass lay the new dialog out, which the click needs
    // in order to find the centre of "Ok".
    step(0);
    test::clickCentre(*controller_->ui(), *ok);
    ok.reset();
    EXPECT_FALSE(shownDialog());
    // At most 100 frames, 1.6 s on the fake clock, so a dialog that is never released fails the
    // check below instead of hanging the test.
    for (int frame = 0; frame < 100 && controller_->hasErrorDialog(); ++frame)
        step(16);
    EXPECT_FALSE(controller_->hasErrorDialog()) << "the host faded out and let the dialog go";

    controller_->nonFatalError(Error(L"Second problem"));
    ASSERT_TRUE(shownDialog());
    EXPECT_TRUE(findText(shownDialog(), L"Second problem"));
}

TEST_F(ErrorsTest, WhileADialogIsOpenFurtherErrorsAreLoggedButNotShown) {
    test::LogCapture log;
    // The fatal dialog goes first because it has no "Ok" and therefore stays open for both later
    // errors, one of each kind.
    controller_->fatalError(Error(L"The fatal one"));
    const auto dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(findText(dialog, L"Ok")) << "nothing dismisses a fatal error";

    controller_->nonFatalError(Error(L"A later problem"));
    controller_->fatalError(Error(L"A later fatal one"));
    EXPECT_EQ(log.countContaining(L"A later problem"), 1);
    EXPECT_EQ(log.countContaining(L"A later fatal one"), 1);
    EXPECT_EQ(shownDialog(), dialog);
    // Counts every host, closed ones included, so a second dialog stacked over or under the first
    // would be noticed even though shownDialog() returns just one.
    int hosts = 0;
    for (const auto& child : controller_->ui()->root()->children())
        hosts += boost::dynamic_pointer_cast<PopupHost>(child) ? 1 : 0;
    EXPECT_EQ(hosts, 1);
}

// Has no SetUp() of its own that makes the controller: the loader's answer must be set before the
// controller is created.
class CatalogueFailureTest : public test::ControllerFixture {};

TEST_F(CatalogueFailureTest, AFailedLoadLeavesTheVeilAndOneFatalDialogWithTheCatalogueMessage) {
    test::useTestFontSet();
    // The future has already ended in failure when it is handed out, so the test needs no server
    // and no waiting for a download.
    loader_.answerWith(
        test::FakeFileFuture::ended({TaskState::Failed, TaskState::Failed, "", Error(L"HTTP 500"), {}}));
    test::LogCapture log;
    makeController(false);
    ASSERT_TRUE(runEventLoopUntil([&] { return controller_->hasErrorDialog(); }));
    // Runs whatever is still queued after the dialog appears, so the state checked below is the
    // settled one.
    runPendingEvents();
    EXPECT_EQ(controller_->mode(), InstallerMode::Startup);
    EXPECT_EQ(controller_->loadingVeil()->visibility(), UIComponent::kVisible);
    EXPECT_FALSE(controller_->isStartupDone());
    boost::shared_ptr<ErrorDialog> dialog;
    for (const auto& child : controller_->ui()->root()->children()) {
        if (const auto host = boost::dynamic_pointer_cast<PopupHost>(child))
            dialog = boost::dynamic_pointer_cast<ErrorDialog>(host->content());
    }
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(findText(dialog, L"Ok"));
    // The message text varies, so its label is found by position: the second child of the parent
    // that holds the fixed heading.
    const auto message = boost::dynamic_pointer_cast<Label>(
        findText(dialog, L"Something went wrong.")->parent()->children()[1]);
    ASSERT_TRUE(message);
    // rfind with position 0 matches only at the start, which makes this a prefix test; details may
    // follow the sentence.
    EXPECT_EQ(message->text().rfind(L"Could not load plugin information.", 0), 0u);
    // The repository's report opens the dialog; the executor's and the controller's own are logged.
    EXPECT_GE(log.countContaining(L"Could not load plugin information."), 1);
    EXPECT_GE(log.countContaining(L"HTTP 500"), 3);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The window with the dialog over it, written to the build folder to be looked at; the dialog is
// centred on the window over the half-transparent cover.
TEST_F(ErrorsTest, RendersTheDialogCentredOverTheCover) {
    Error error(L"Could not download [b|Alpha Synth].",
                {{L"URL", L"http://127.0.0.1/files/releases/Alpha-2.0.0.zip"}});
    error.setCause(Error(L"HTTP status 500"));
    controller_->nonFatalError(error);
    // 30 frames of 16 ms give the dialog 480 ms on the fake clock to finish opening before the
    // picture is taken.
    for (int frame = 0; frame < 30; ++frame)
        step(16);
    const gfx::ISize pixels = controller_->ui()->pixelSize();
    ASSERT_EQ(pixels.width, 1425);
    const auto surface = gfx::RasterSurface::make(pixels);
    ASSERT_TRUE(surface);
    controller_->ui()->render(surface->canvas(),
                              gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
    const auto image = surface->makeImageSnapshot();
    ASSERT_TRUE(image->writePng("error_dialog.png"));

    const gfx::Rect dialog = shownDialog()->windowRect();
    // The centre should be at 712.5 by 337.5; the tolerance of one pixel leaves room for rounding
    // to whole pixels.
    EXPECT_NEAR((dialog.left + dialog.right) / 2, 1425 / 2.f, 1);
    EXPECT_NEAR((dialog.top + dialog.bottom) / 2, 675 / 2.f, 1);
    // Two pixels inside the corner the colour must be opaque black, so neither the window nor the
    // cover shows through the dialog.
    EXPECT_EQ(image->colorAt(int(dialog.left) + 2, int(dialog.top) + 2), 0xff000000u);
}

// An error naming a path of 2,000 characters at the smallest and the largest window, written to the
// build folder to be looked at: the dialog and its "Ok" lie inside the window, and "Ok" closes it.
TEST_F(ErrorsTest, RendersALongPathDialogInsideTheSmallestAndTheLargestWindow) {
    std::wstring path;
    // Each piece has 154 characters, so the loop stops after 13 pieces at 2,002 and resize() cuts
    // the path to exactly 2,000. It contains no spaces at which a line could be broken.
    while (path.size() < 2000)
        path += L"/Library/Audio/Plug-Ins/VST3/" + std::wstring(120, L'x') + L".vst3";
    path.resize(2000);
    // One controller serves both sizes, so the first dialog must be gone before the second error
    // is raised.
    for (const gfx::ISize size : {gfx::ISize{1000, 400}, gfx::ISize{1920, 1200}}) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        controller_->ui()->root()->setFixedSize(float(size.width), float(size.height));
        // The path is passed twice, in the message and as a detail, so the dialog has to cope with
        // both.
        controller_->nonFatalError(Error(L"Could not open the file " + path, {{L"Path", path}}));
        for (int frame = 0; frame < 30; ++frame)
            step(16);
        const auto dialog = shownDialog();
        ASSERT_TRUE(dialog);
        ASSERT_EQ(controller_->ui()->pixelSize(), size);
        const auto surface = gfx::RasterSurface::make(size);
        ASSERT_TRUE(surface);
        controller_->ui()->render(surface->canvas(),
                                  gfx::Region(gfx::IRect::makeWH(size.width, size.height)));
        ASSERT_TRUE(
            surface->makeImageSnapshot()->writePng(("error_dialog_long_path_" + name + ".png").c_str()));

        const gfx::Rect window = gfx::Rect::makeWH(float(size.width), float(size.height));
        const auto ok = findText(dialog, L"Ok");
        ASSERT_TRUE(ok);
        // "Ok" is checked separately because a child's rectangle could lie outside the window even
        // when the dialog's own does not.
        for (const gfx::Rect at : {dialog->windowRect(), ok->windowRect()}) {
            EXPECT_TRUE(at.left >= window.left && at.top >= window.top && at.right <= window.right &&
                        at.bottom <= window.bottom)
                << at.left << "," << at.top << " " << at.right << "," << at.bottom;
        }
        test::clickCentre(*controller_->ui(), *ok);
        // Lets the closed host fade out. An error raised while a dialog is still held is only
        // logged, and the next size would then have nothing to show.
        for (int frame = 0; frame < 30; ++frame)
            step(16);
        EXPECT_FALSE(shownDialog()) << "Ok closed it";
    }
}

}  // namespace
}  // namespace qm

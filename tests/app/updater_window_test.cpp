// The updater's progress window with a recording stand-in for the platform window: when it opens,
// what it shows, and what closing it does. The check is held back by a server that never answers
// the archive request; the loop runs on virtual time.
#include "app/updater_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "app/app_main.h"
#include "app/updater.h"
#include "app/updater_progress.h"
#include "app/updater_window_hooks.h"
#include "net/http_system.h"
#include "platform/linux/process_mutex.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/task_queue.h"
#include "sdk/src/common/util/timer.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_loop_time.h"
#include "tests/support/wait_until.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window.h"
#include "ui/widgets/label.h"

namespace qm {
namespace {

// Records what the progress window asks of its platform window. Unless it has a display, create
// leaves it closed, as a window host without one does.
class RecordingWindow : public UIWindow {
  public:
    explicit RecordingWindow(bool display) : display_(display) {}

    // Records the arguments even without a display, but keeps the UI only with one. Holding ui_ is
    // what counts as open, so isOpen() stays false after a create that failed in this way.
    void create(WindowType type, WindowFlags flags, void* parent, boost::shared_ptr<UI> ui) override {
        ++creates;
        createdType = type;
        createdFlags = flags;
        createdParent = parent;
        if (display_) {
            ui_ = std::move(ui);
        }
    }
    // Like the two calls below, notes the request first and then answers with isOpen(), so a call
    // on a closed window is still recorded but reports failure.
    bool setTitle(const std::wstring& text) override {
        title = text;
        return isOpen();
    }
    bool centerOnScreen() override {
        centred = true;
        return isOpen();
    }
    bool bringToFront() override {
        broughtToFront = true;
        return isOpen();
    }
    // The guard makes a repeated close a no-op, so closes counts real transitions from open to
    // closed and closed fires once for each.
    void close() override {
        if (!ui_) {
            return;
        }
        // Dropped before the signal goes out: a handler of closed already sees isOpen() as false,
        // and a nested close() returns at the guard.
        ui_.reset();
        ++closes;
        closed.emit(*this);
    }
    bool isOpen() const override { return ui_ != nullptr; }
    boost::shared_ptr<UI> ui() const override { return ui_; }

    int creates = 0;
    int closes = 0;
    // The starting values differ from what the tests expect (Borderless, NoFlags and a null
    // parent), so those checks pass only if create really delivered them.
    WindowType createdType = Normal;
    WindowFlags createdFlags = Resizable;
    void* createdParent = this;
    std::wstring title;
    bool centred = false;
    bool broughtToFront = false;

  private:
    bool display_;
    boost::shared_ptr<UI> ui_;
};

// Puts the instance lock, HTTP system and startup info into the context for each test. A task
// queue is not among them; the tests that build an Updater directly add their own.
class UpdaterWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        // With no response head ever sent, the download stays pending and the test decides when
        // the check ends.
        test::ScriptedAnswer silent;
        silent.stallBeforeHead = true;
        server_.setFallback("/files/Quillmarsh%20Installer.zip", silent);
        paths_.dataFolder = temp_.makeFolder("Library/Application Support/Quillmarsh");
        paths_.appBundle = temp_.path() / "Volumes" / "Quillmarsh Installer.app";
        paths_.serverUrl = utf8ToWide(server_.url("/"));
        ASSERT_TRUE(lock_.acquire(kInstanceLockName));
        scope_.add(&lock_);
        scope_.add(&http_);
        scope_.add(&startup_);
        // Keeps the hooks that were in place so that TearDown can put them back. The factory
        // installed next captures this fixture and must not stay installed after it is gone.
        previous_ = setUpdaterWindowHooks({});
        installUpdaterWindowHooks([this]() -> boost::shared_ptr<UIWindow> {
            ++windowsMade_;
            window_ = boost::make_shared<RecordingWindow>(display_);
            // Runs before the window is handed back, so a test can prepare it before the updater
            // calls create on it.
            if (onWindowMade_) {
                onWindowMade_(*window_);
            }
            return window_;
        });
    }
    void TearDown() override { setUpdaterWindowHooks(previous_); }

    // The progress window's label, through the tree the window was given.
    Label* statusLabel() const {
        // Goes from the window to its UI, the root's first child and then the label. Returns null
        // if the window is missing or closed, the root is empty, or the child is of another type.
        // The tree owns the label, so the pointer must not be kept past the window's closing.
        const boost::shared_ptr<UI> ui = window_ ? window_->ui() : nullptr;
        if (!ui || ui->root()->children().empty()) {
            return nullptr;
        }
        const auto progress = boost::dynamic_pointer_cast<UpdaterProgress>(ui->root()->children().front());
        return progress ? progress->label().get() : nullptr;
    }

    test::TempFolder temp_;
    test::ScriptedHttpServer server_;
    Paths paths_;
    ProcessMutex lock_;
    HTTPSystem http_{std::wstring(kHttpSystemName)};
    StartupInfo startup_{true, {}};
    // Declared after the lock, HTTP system and startup info, so it is destroyed before the objects
    // whose addresses it holds.
    ContextScope scope_;
    test::LogCapture log_;
    UpdaterWindowHooks previous_;
    bool display_ = true;
    int windowsMade_ = 0;
    boost::shared_ptr<RecordingWindow> window_;
    std::function<void(RecordingWindow&)> onWindowMade_;
};

TEST_F(UpdaterWindowTest, OpensAfterOneSecondAsABorderlessCentredWindowThatFollowsTheStatus) {
    const test::VirtualLoopTime time;
    // Not started until queue.start() below, which holds the payload task back and keeps the
    // status at "Unpacking data..." while the window opens.
    TaskQueue queue(false, 1000);
    ContextScope queueScope(&queue);
    const boost::shared_ptr<Updater> updater(new Updater(false, paths_));

    // The predicate never holds, so the loop runs its full 999 ms, one short of the second after
    // which the window is due.
    runEventLoopUntil([] { return false; }, std::chrono::milliseconds(999));
    EXPECT_EQ(windowsMade_, 0);
    // Ten seconds is only a ceiling; the elapsed time checked next shows that the window came
    // exactly at the delay.
    ASSERT_TRUE(runEventLoopUntil([&] { return windowsMade_ > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(time.elapsed(), std::chrono::milliseconds(Updater::kWindowDelayMs));

    ASSERT_TRUE(window_->isOpen());
    EXPECT_EQ(window_->createdType, UIWindow::Borderless);
    EXPECT_EQ(window_->createdFlags, UIWindow::NoFlags);
    EXPECT_EQ(window_->createdParent, nullptr);
    EXPECT_EQ(window_->title, L"Quillmarsh Installer");
    EXPECT_TRUE(window_->centred);
    EXPECT_TRUE(window_->broughtToFront);
    const boost::shared_ptr<UI> ui = window_->ui();
    ui->processPendingUpdates();
    EXPECT_EQ(ui->root()->size(), (gfx::Size{400, 65}));
    ASSERT_NE(statusLabel(), nullptr);
    EXPECT_EQ(statusLabel()->text(), L"Unpacking data...");

    // The payload task ends and the download begins (and stalls): the open label follows.
    queue.start();
    // Posted calls only: the virtual clock stays where it is while the worker runs.
    ASSERT_TRUE(test::waitUntil([&] {
        runPendingEvents();
        return updater->statusText() == L"Checking for updates...";
    }));
    // The wait above watched the updater's own text. The label must match with no further events
    // run, so both have to change in the same step.
    EXPECT_EQ(statusLabel()->text(), L"Checking for updates...");

    // The end of the check closes the window once.
    updater->onCheckDone();
    EXPECT_EQ(window_->closes, 1);
    EXPECT_FALSE(window_->isOpen());
    EXPECT_TRUE(updater->continueRun());
    queue.stop(true);
}

TEST_F(UpdaterWindowTest, NeverOpensInQuietModeOrAfterAnEarlyEnd) {
    const test::VirtualLoopTime time;
    TaskQueue queue(false, 1000);
    ContextScope queueScope(&queue);
    const boost::shared_ptr<Updater> quiet(new Updater(true, paths_));
    const boost::shared_ptr<Updater> early(new Updater(false, paths_));
    // Ends one check a single millisecond before its window is due; the five seconds that follow
    // take both updaters well past the delay.
    runEventLoopUntil([] { return false; }, std::chrono::milliseconds(999));
    early->onCheckDone();

    runEventLoopUntil([] { return false; }, std::chrono::seconds(5));
    EXPECT_EQ(windowsMade_, 0);
    EXPECT_TRUE(early->continueRun());
}

TEST_F(UpdaterWindowTest, WithoutADisplayTheCheckGoesOnWithoutAWindow) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The order matters: the first case relies on the fixture's factory, which the other two
    // replace. display_ stays false afterwards, but only that factory reads it.
    const Case cases[] = {
        {"create leaves it closed", [this] { display_ = false; }},
        {"the factory throws",
         [] {
             installUpdaterWindowHooks([]() -> boost::shared_ptr<UIWindow> {
                 throw std::runtime_error("Cannot start SDL video: no display");
             });
         }},
        // The platform's windows in this test process, which sees no display.
        {"the platform's window", [] { installUpdaterWindowHooks(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The capture spans all the cases, so each one compares with its own starting count: if
        // every case logs once, the third starts at 2 and expects 3.
        const int before = log_.countContaining(L"The progress window cannot be shown");
        const test::VirtualLoopTime time;
        TaskQueue queue(false, 1000);
        ContextScope queueScope(&queue);
        const boost::shared_ptr<Updater> updater(new Updater(false, paths_));
        // Waits on the updater's flag and not on windowsMade_, which only the fixture's factory
        // raises and which therefore stays unchanged in the second and third cases.
        ASSERT_TRUE(runEventLoopUntil([&] { return updater->windowRequested(); }, std::chrono::seconds(10)));

        // The first case leaves a window that never opened; in the other two the fixture's factory
        // is not called and window_ is null.
        EXPECT_TRUE(window_ == nullptr || !window_->isOpen());
        EXPECT_EQ(log_.countContaining(L"The progress window cannot be shown"), before + 1);
        updater->onCheckDone();
        EXPECT_TRUE(updater->continueRun());
        // Ending the check must not report the missing window a second time.
        EXPECT_EQ(log_.countContaining(L"The progress window cannot be shown"), before + 1);
        // Drops the first case's window, so that the next case does not examine a leftover.
        window_.reset();
    }
}

// The user closes the window while the download stalls: the update phase ends at once, nothing is
// relaunched, and the run sequence ends with exit code 2.
TEST_F(UpdaterWindowTest, ClosingTheWindowEndsThePhaseWithoutARelaunch) {
    Timer userCloses;
    const auto token = boost::make_shared<const int>(0);
    // Called from the factory while runUpdater is running. Waiting here for the request means that
    // the closing timer starts only once the download is under way.
    onWindowMade_ = [&](RecordingWindow& window) {
        // The download has reached the server and stalls there.
        ASSERT_TRUE(test::waitUntil([&] { return server_.requestCount() == 1; }));
        // Emits the request alone and does not call close(). The window closes only if the updater
        // reacts, which is what the count of closes below proves.
        userCloses.fired.connect(token, [&window](Timer&) { window.closeRequested.emit(window); });
        userCloses.start(500, false);
    };
    const test::VirtualLoopTime time;

    EXPECT_EQ(runUpdater(false, paths_).kind, UpdaterEnd::Stop);

    EXPECT_EQ(windowsMade_, 1);
    EXPECT_EQ(window_->closes, 1);
    EXPECT_FALSE(window_->isOpen());
    // With the delay of one second this is 1000 + 500 = 1500 ms: the phase ends at the moment of
    // the request, without waiting on the stalled download.
    EXPECT_EQ(time.elapsed(), std::chrono::milliseconds(Updater::kWindowDelayMs + 500));
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(log_.countContaining(L"Relaunching"), 0);
    EXPECT_EQ(log_.countContaining(L"did not end within"), 0);
    // The instance lock is still held after the phase has ended with Stop.
    EXPECT_TRUE(lock_.isOwner());
}

}  // namespace
}  // namespace qm

// Which of the X server's messages an open window lets into SDL's queue: the news of its place (its
// moves and resizes, a new parent, its frame's extents, the work area, the screens), and nothing that
// pointer moves bring.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/randr.h>
#include <gtest/gtest.h>

#include "platform/linux/window/sdl_video.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/x11_frame.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/x_window_facts.h"
#include "tests/support/x_window_manager.h"
#include "tests/support/x_work_area.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// The window system's messages SDL queues while it lives (an event watch sees what the filter let in).
class QueuedMessages {
  public:
    // SDL gets this object's address as user data, so the object must stay where it is for as long
    // as the watch is set.
    QueuedMessages() { SDL_AddEventWatch(&QueuedMessages::watch, this); }
    // SDL finds the watch to remove by callback and user data together, so both must match the
    // constructor's. A watch left behind would write into a destroyed vector.
    ~QueuedMessages() { SDL_DelEventWatch(&QueuedMessages::watch, this); }
    QueuedMessages(QueuedMessages const&) = delete;
    QueuedMessages& operator=(QueuedMessages const&) = delete;

    // Whole events in order of arrival, copied because the message that event->syswm.msg points to
    // is not this object's to keep.
    std::vector<XEvent> seen;

  private:
    static int watch(void* self, SDL_Event* event) {
        // Only the main thread, which pumps the server's messages, queues these.
        if (event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr &&
            event->syswm.msg->subsystem == SDL_SYSWM_X11) {
            static_cast<QueuedMessages*>(self)->seen.push_back(event->syswm.msg->msg.x11.event);
        }
        // SDL ignores what a watch returns; only a filter's answer can drop an event.
        return 1;
    }
};

// Opens a real UI window on a private X server and keeps what the tests need to talk about it in X
// terms: its place on the screen, its X id and SDL's own connection.
class SysWmFilterXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        xvfb_.emplace(1600, 900);
        // Both variables must be set before the window is made, because SDL reads them when its
        // video starts.
        setenv("DISPLAY", xvfb_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ui_ = boost::make_shared<UI>();
        ui_->root()->setFixedSize(800, 500);
        ui_->root()->backgroundColor = 0xff3366cc;
        window_ = makeUIWindowSdl();
        window_->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui_);
        window_->setTitle(L"messages");
        window_->bringToFront();
        // Key focus shows that the window is mapped and that the loop has handled its first
        // messages; only then is it looked up on the server.
        ASSERT_TRUE(runEventLoopUntil([&] { return ui_->hasKeyFocus(); }, 30s));
        // The lookup goes by title, so it depends on the setTitle above.
        std::optional<test::XWindowFacts> const facts = test::findXWindow(xvfb_->name(), "messages");
        ASSERT_TRUE(facts);
        at_ = *facts;
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo reads the version to learn which layout the caller was built with,
        // and fails if it is not filled in.
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window_->nativeHandle()), &info), SDL_TRUE);
        xWindow_ = info.info.x11.window;
        // This is SDL's connection, not one of the test's own: it must not be closed here and is
        // valid only while SDL's video runs.
        display_ = info.info.x11.display;
    }

    void TearDown() override {
        // The pointer is null after a test that has closed and reset the window itself.
        if (window_) {
            window_->close();
        }
    }

    // The pointer at (x, y) on the window, once the UI has it there: every message the server sent
    // before has been pumped.
    bool pointerHandledAt(test::XTestInput& input, int x, int y) {
        // XTest moves in screen coordinates, so the window's place is added. at_ is read once in
        // SetUp and is not updated if a test moves the window.
        input.moveTo(at_.x + x, at_.y + y);
        return runEventLoopUntil([&] { return ui_->mousePosition() == gfx::Point{float(x), float(y)}; }, 10s);
    }

    // Declared first and so destroyed last: the server outlives the window and the UI that use it.
    std::optional<test::XvfbDisplay> xvfb_;
    boost::shared_ptr<UI> ui_;
    boost::shared_ptr<UIWindowSdl> window_;
    test::XWindowFacts at_;
    unsigned long xWindow_ = 0;
    Display* display_ = nullptr;
};

// Two handled pointer positions bracket the 300 moves. The first drains what opening the window
// caused, the second proves that the moves have been pumped, so an empty recorder means they were
// kept out and not merely still on their way.
TEST_F(SysWmFilterXvfb, PointerMovesOverTheWindowQueueNoMessageOfTheWindowSystem) {
    test::XTestInput input(xvfb_->name());
    ASSERT_TRUE(pointerHandledAt(input, 10, 10));
    // Starts recording only after the first position is handled, so messages from opening the
    // window do not count.
    QueuedMessages queued;
    for (int i = 0; i < 300; ++i) {
        // Every point stays inside the 800 x 500 window: x runs from 20 to 319 and y stays below
        // 20 + 450. x changes at each step, so no move repeats the last point.
        input.moveTo(at_.x + 20 + i % 700, at_.y + 20 + (i * 7) % 450);
    }
    // (5, 5) is not among the points above, whose offsets start at 20, so the wait cannot end on
    // an earlier move.
    ASSERT_TRUE(pointerHandledAt(input, 5, 5));
    // The message is evaluated only when the comparison fails, so front() is not reached with an
    // empty vector.
    EXPECT_EQ(queued.seen.size(), 0u) << "the first queued message is of type " << queued.seen.front().type;
}

// Each case makes the server send one kind of news and waits for that very event to pass the
// filter. The cases share one window and run in order; the new parent comes last because its
// window manager stays for the rest of the test.
TEST_F(SysWmFilterXvfb, TheNewsOfThePlaceStillReachesTheQueue) {
    Atom const extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    Atom const workArea = XInternAtom(display_, "_NET_WORKAREA", False);
    Window const root = DefaultRootWindow(display_);
    std::string const name = xvfb_->name();
    unsigned long const self = xWindow_;
    // Lives outside the case that starts it, so the manager is still running while the loop waits
    // for its ReparentNotify.
    std::optional<test::XFramingWindowManager> manager;
    // An action and the test that recognises its event among all those recorded; other messages
    // may arrive as well and are passed over.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool(XEvent const&)> news;
    };
    Case const cases[] = {
        {"a move", [&] { test::moveWindow(name, self, 200, 150); },
         [&](XEvent const& x) {
             return x.type == ConfigureNotify && x.xconfigure.window == self && x.xconfigure.x == 200;
         }},
        {"a resize", [&] { test::resizeWindow(name, self, 900, 520); },
         [&](XEvent const& x) {
             // The root was fixed at 800 wide, so 900 tells the resize from a late ConfigureNotify
             // of the move before it.
             return x.type == ConfigureNotify && x.xconfigure.window == self && x.xconfigure.width == 900;
         }},
        {"the frame's extents told", [&] { test::tellFrameExtents(name, self, 3, 3, 20, 3); },
         [&](XEvent const& x) {
             return x.type == PropertyNotify && x.xproperty.window == self && x.xproperty.atom == extents;
         }},
        {"the work area", [&] { test::setWorkArea(name, 0, 40, 1600, 860); },
         [&](XEvent const& x) {
             // This property sits on the root window, so a filter that looked only at the window's
             // own id would lose it.
             return x.type == PropertyNotify && x.xproperty.window == root && x.xproperty.atom == workArea;
         }},
        // SDL swallows the new parent of a shown window (the unmap before it stands for both): a
        // window manager frames the window as it is shown.
        {"a new parent",
         [&] {
             auto* const sdlWindow = static_cast<SDL_Window*>(window_->nativeHandle());
             // The order matters: the window is hidden first, the manager starts while it is
             // unmapped, and showing it again is what the manager reacts to.
             SDL_HideWindow(sdlWindow);
             manager.emplace(name, test::XFramingWindowManager::Order::FramesSilently,
                             test::XFramingWindowManager::Extents{4, 4, 22, 4});
             SDL_ShowWindow(sdlWindow);
         },
         [&](XEvent const& x) { return x.type == ReparentNotify && x.xreparent.window == self; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, set up before the action: news of an earlier case cannot
        // satisfy this one, and a quick answer is not missed.
        QueuedMessages queued;
        c.act();
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                // Looks through everything recorded so far after each pass, since the wanted event
                // need be neither the first nor the last.
                for (XEvent const& x : queued.seen) {
                    if (c.news(x)) {
                        return true;
                    }
                }
                return false;
            },
            10s));
    }
}

// A filter the application had set still judges every event while windows are open, and is set again
// with the messages off once the last window has closed.
TEST_F(SysWmFilterXvfb, TheFilterSetBeforeStillJudgesAndComesBackWithTheMessagesOffAfterTheLastWindow) {
    // SDL's events keep their state only while video runs.
    std::shared_ptr<SdlVideo> const video = SdlVideo::acquire();
    // Closes the fixture's window so that none is open when the test sets its own filter below;
    // `video` keeps SDL's event states alive meanwhile.
    window_->close();
    window_.reset();
    ASSERT_EQ(SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY), SDL_DISABLE);
    // A freshly registered type cannot clash with SDL's own events, so only the event pushed below
    // is dropped.
    std::uint32_t const dropped = SDL_RegisterEvents(1);
    struct Previous {
        static int filter(void* data, SDL_Event* event) {
            // Zero drops an event and one keeps it. The type to drop comes through the user data,
            // so the result also shows that the data is passed along and not just the function.
            return event->type == *static_cast<std::uint32_t*>(data) ? 0 : 1;
        }
    };
    // SDL keeps this address until the filter is cleared at the end of the test, so the variable
    // must live that long.
    std::uint32_t droppedType = dropped;
    // Must come before the new window is created, so that the window finds a filter already in
    // place.
    SDL_SetEventFilter(&Previous::filter, &droppedType);
    window_ = makeUIWindowSdl();
    window_->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, ui_);
    EXPECT_EQ(SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY), SDL_ENABLE);
    SDL_Event event{};
    event.type = dropped;
    // SDL_PushEvent answers 0 for an event a filter dropped, 1 for one it queued and a negative
    // number for an error.
    EXPECT_EQ(SDL_PushEvent(&event), 0) << "the previous filter let through what it drops";
    SDL_Event passing{};
    // A second registered type, different from `dropped`, shows that the filter in force does not
    // simply refuse everything.
    passing.type = SDL_RegisterEvents(1);
    EXPECT_EQ(SDL_PushEvent(&passing), 1);
    window_->close();
    window_.reset();
    EXPECT_EQ(SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY), SDL_DISABLE);
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    // SDL_GetEventFilter answers false when no filter is set. Function and data are compared
    // separately below, as one could come back without the other.
    EXPECT_EQ(SDL_GetEventFilter(&filter, &data), SDL_TRUE);
    EXPECT_EQ(filter, &Previous::filter);
    EXPECT_EQ(data, &droppedType);
    // Takes the filter away before droppedType goes out of scope, or SDL would go on calling it
    // with a dangling pointer.
    SDL_SetEventFilter(nullptr, nullptr);
}

// Messages made up here, as the server would send them: which of them are news of the window's place.
TEST_F(SysWmFilterXvfb, OnlyTheWindowsPlaceFrameWorkAreaAndScreensConcernIt) {
    std::optional<X11Frame> const frame = X11Frame::of(static_cast<SDL_Window*>(window_->nativeHandle()));
    ASSERT_TRUE(frame);
    Window const root = DefaultRootWindow(display_);
    // An id that is neither the root's nor the window's: with root 100 and window 101 it is 102,
    // with any other window it is 101.
    Window const other = root + 1 == xWindow_ ? root + 2 : root + 1;
    Atom const extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    Atom const workArea = XInternAtom(display_, "_NET_WORKAREA", False);
    // Serves as a property that is no news, both on the window and on the root.
    Atom const active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    int opcode = 0, randr = 0, errors = 0;
    // The server assigns an extension's event numbers at run time. `randr` receives the first of
    // them, and the RandR cases below add their offsets to it.
    ASSERT_TRUE(XQueryExtension(display_, "RANDR", &opcode, &randr, &errors));

    // Wraps an X event as SDL would hand it over. The message starts zeroed, so fields a case does
    // not fill are 0.
    auto const message = [](std::function<void(XEvent&)> const& fill) {
        SDL_SysWMmsg msg{};
        SDL_VERSION(&msg.version);
        msg.subsystem = SDL_SYSWM_X11;
        fill(msg.msg.x11.event);
        return msg;
    };
    auto const configure = [](Window w) {
        return [w](XEvent& x) {
            x.type = ConfigureNotify;
            // In a ConfigureNotify `event` is the window that receives the report and `window` the
            // one that changed. xany.window reads the first, so both are set to the same id.
            x.xconfigure.event = w;
            x.xconfigure.window = w;
        };
    };
    auto const reparent = [](Window w) {
        return [w](XEvent& x) {
            x.type = ReparentNotify;
            x.xreparent.event = w;
            x.xreparent.window = w;
        };
    };
    auto const property = [](Window w, Atom a) {
        return [w, a](XEvent& x) {
            x.type = PropertyNotify;
            x.xproperty.window = w;
            x.xproperty.atom = a;
        };
    };
    // For events judged by type alone; the window goes in through the member common to ordinary X
    // events.
    auto const ofType = [](int type, Window w) {
        return [type, w](XEvent& x) {
            x.type = type;
            x.xany.window = w;
        };
    };
    struct Case {
        const char* what;
        std::function<void(XEvent&)> fill;
        bool news;
    };
    // Each accepted change of the window has a twin that differs only in window or property, so
    // checking the event type alone is not enough to pass.
    Case const cases[] = {
        {"the window moved or resized", configure(xWindow_), true},
        {"another window moved", configure(other), false},
        {"the window reparented", reparent(xWindow_), true},
        {"another window reparented", reparent(other), false},
        {"the window's frame extents", property(xWindow_, extents), true},
        {"another window's frame extents", property(other, extents), false},
        {"another property of the window", property(xWindow_, active), false},
        {"the root's work area", property(root, workArea), true},
        {"another property of the root", property(root, active), false},
        {"the screen's size (RandR)", ofType(randr + RRScreenChangeNotify, root), true},
        {"an output or mode (RandR)", ofType(randr + RRNotify, root), true},
        {"a pointer move", ofType(MotionNotify, xWindow_), false},
        {"an extension's input event", ofType(GenericEvent, root), false},
        {"the window exposed", ofType(Expose, xWindow_), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The event holds only a pointer to the message, so the message needs a name and must
        // outlive the call to concerns.
        SDL_SysWMmsg msg = message(c.fill);
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &msg;
        EXPECT_EQ(frame->concerns(event), c.news);
    }
}

}  // namespace
}  // namespace qm

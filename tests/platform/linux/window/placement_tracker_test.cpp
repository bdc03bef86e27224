// The placement tracker replayed from what windows heard: rows written by tests/support/placement_record
// while the installer's window ran on a private X server, under the window managers named, with
// the answers each row must get.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/window/placement_tracker.h"

namespace qm {
namespace {

// Names for the pointerHeld column, so that a row reads as a button down or up. A release is news
// of its own: the window at 400,1094 on the 1920 x 1080 screen gets no answer while the button is
// held, and a corner once the same place is told as free.
constexpr bool held = true;
constexpr bool free = false;
using Size = std::optional<std::pair<int, int>>;
using Corner = std::optional<std::pair<int, int>>;
// Picks the tracker call that replay makes for a row. Each sequence starts with one open. The
// recorded ones follow it with one centre and go on with hear; the rows written by hand go
// straight from open to hear.
enum Request { open, centre, hear };

// One piece of news and the answer it must get. The columns from window to pointerHeld are fed to
// the tracker; verdict, size and corner are what must come back. Rows are filled by position, so a
// member added or moved here shifts the braces of the tables below. A row cannot be judged alone,
// because the tracker remembers the rows before it: in the fvwm recording the same window at 0,46
// is first Program and then, told again, Nobody.
struct Row {
    Request request;
    // The window without its frame, as x, y, width and height on the root. Negative corners are
    // ordinary: 1425 x 675 centred on 800 x 600 starts at (800 - 1425) / 2 = -312 and (600 - 675)
    // / 2 = -37, the halves cut off towards zero. The frame's own corner is this one less the left
    // and top extents.
    DesktopRect window;
    // Extents in the order left, top, right, bottom. With {1, 22, 1, 5} a window of 1425 x 675
    // takes up 1427 x 702. They need not agree with holder: jwm tells {4, 31, 4, 4} while the
    // window is still on the root, and after openbox is killed its extents stay although the frame
    // is gone. Extents that change while the window stands still are the window manager's doing,
    // as when herbstluftwm goes from a title of 15 to one of 18.
    FrameExtents frame;
    // The frame window that the window sits in, 0 while it is on the root. The id alone does not
    // tell one window manager from the next: in the rows where one is killed and another started,
    // it goes from 1 to 0 and back to 1.
    unsigned long holder;
    // A running count, so what matters is its rise since the row before, not its value; the rows
    // with kFrame begin at 1. A rise with nothing moved gives WindowManager and asks for nothing,
    // as at 5,55 under fvwm. A rise told together with a move gives Program if the window is where
    // the program asked for it, and WindowManager otherwise.
    unsigned reparents;
    // Can change in the middle of a sequence. When it shrinks from 1920 x 1080 to 1024 x 768 under
    // openbox, nobody has moved the window, yet it is fitted anew: the width becomes 1024 - 2 =
    // 1022 and the frame, 702 high, goes to y = (768 - 702) / 2 = 33.
    DesktopRect screen;
    // An empty area counts as the whole screen. One larger than the screen is cut to it, since a
    // window manager may publish the new area after the screen has shrunk. Under fluxbox the first
    // row after the shrink still has 1920 x 1060 and the frame, 699 high, is centred in 768, at
    // 34. When 1024 x 748 arrives it is centred again, at (748 - 699) / 2 = 24.
    DesktopRect workArea;
    // While this is true no row expects a size or a corner, whatever the window does. It does not
    // by itself make a change the user's: in the fvwm drag the sizes that follow the pointer are
    // User, but the row where the extents turn to {5, 23, 4, 13} is WindowManager.
    bool pointerHeld;
    // Who the change since the row before is put down to. It decides what is kept: a place given
    // by User becomes the one to hold on to, while a move by WindowManager may be put back. Nobody
    // does not mean that there is nothing to ask, since a new screen, a new work area or a
    // released button can call for an answer with the window unmoved.
    Mover verdict;
    // The size asked for the window, frame not counted; empty when its size is to stay. Under
    // herbstluftwm at 800 x 600 it follows the frame as that grows: 600 high with no frame, then
    // 600 - 15 = 585, 600 - 18 = 582, 600 - 24 = 576 and 600 - 26 = 574. The width stays 1000
    // throughout, because that is the least allowed. A size the user chose is not grown back to
    // the wanted one.
    Size size;
    // The corner asked for the frame, not for the window; empty when it is to stay. As openbox
    // adopts the window left at 495,400 the frame comes to 1427 x 702, which no longer fits there
    // on 1920 x 1080, so it is brought back just far enough: 1920 - 1427 = 493 and 1080 - 702 =
    // 378. The window is then heard at 494,400, which is that corner plus the left 1 and the top
    // 22.
    Corner corner;
};

using enum Mover;

// One life of the window, from its opening on. The order of the rows is part of the test: taking
// one out changes what the tracker remembers when it meets the next.
struct Sequence {
    // Shown with a failure, through the trace in replay. Just the pointer is kept, so the text
    // must outlive the sequence, as a string literal does.
    char const* what;
    std::vector<Row> rows;
};

// The installer's window: 1425 x 675 wanted, at least 1000 x 400, sized by the program.
PlacementTracker installerWindow() {
    // The least size outranks the screen. On 800 x 600 the width asked for is still 1000, with the
    // frame at x = 0 so that what hangs over is the right end. The height has room to give way,
    // from 675 to 600, as its least is 400.
    return PlacementTracker({1425, 675}, {1000, 400}, true);
}

// Feeds the rows of one sequence to a single tracker in order and compares what comes back. A
// mismatch does not stop the replay, and the tracker goes on from its own state and not from the
// expected one, so later failures in a sequence may just follow from the first. Read the first
// failing row before the others.
void replay(Sequence const& s) {
    SCOPED_TRACE(s.what);
    // Made anew for each sequence, so nothing the user or a window manager did in one carries over
    // into the next.
    PlacementTracker tracker = installerWindow();
    int line = 0;
    for (Row const& r : s.rows) {
        // The count is raised as the trace is built, on each pass, so it is right whether or not a
        // row fails. It starts at 1, and in a sequence made by then the three shared rows are
        // counted too: the first row written in the test itself is row 4.
        SCOPED_TRACE(testing::Message() << "row " << ++line);
        // Filled by position from the input columns. The screen and the work area have the same
        // type, so swapping them would still compile and would show up as wrong corners.
        PlacementNews const news{r.window, r.frame,    r.holder,     r.reparents,
                                 r.screen, r.workArea, r.pointerHeld};
        // A fresh answer for each row, so that a corner asked for in one row cannot be compared
        // again in the next.
        PlacementAnswer answer;
        switch (r.request) {
            // The first placement, made before anything has been heard. The window comes in
            // centred on the screen, and the answer corrects that for the work area: with 1060 of
            // 1080 free under fluxbox, y = 202 becomes (1060 - 675) / 2 = 192. Where the whole
            // screen is free and the window fits, nothing is asked.
            case open:
                answer = tracker.open(news);
                break;
            // Comes after open, when the size asked for may have been taken but the corner not. At
            // 800 x 600 under herbstluftwm the window is 1000 x 600 but still at -312,-37, so 0,0
            // is asked for again. No row expects a size here: when openbox has told its extents by
            // then, the refit to 600 - 27 = 573 is asked for by the first hear.
            case centre:
                answer = tracker.centre(news);
                break;
            // What the window heard while it was on the screen. News that changes nothing is
            // common in the recordings and must be harmless: it gives Nobody and asks for nothing.
            case hear:
                answer = tracker.hear(news);
                // Compared for hear alone. The Nobody in the rows of open and centre just fills
                // the column.
                EXPECT_EQ(tracker.verdict(), r.verdict);
                break;
        }
        // An empty expectation equals nothing but an empty answer, so a request that the row does
        // not list fails just as a missing one does. That is what guards against a tracker that
        // keeps chasing the window manager.
        EXPECT_EQ(answer.size, r.size);
        EXPECT_EQ(answer.corner, r.corner);
    }
}

// Rows from the window tests' scripted window manager (tests/support/x_window_manager).
TEST(PlacementTrackerTest, TheScriptedWindowManagerAdoptsAndIsKilledAndStartedAgain) {
    constexpr DesktopRect screen{0, 0, 1024, 768};
    // No work area published, so the sums below use the whole screen.
    constexpr DesktopRect none{};
    // On opening, the wanted 1425 is cut to the screen's 1024 and y is (768 - 675) / 2 = 46. Once
    // the user has left the window at 15,83 that place is kept, not the centre. The frame adds 8
    // to the width and 26 to the height, so at y = 83 it would end at 784, and it is moved up to
    // 768 - 701 = 67. The second manager shifts it again, to a frame at 19,89; now the width
    // counts too, and x goes to 1024 - 1008 = 16.
    replay({"started again",
            {
                {open, {-200, 46, 1425, 675}, {}, 0, 0, screen, none, free, Nobody, {{1024, 675}}, {{0, 46}}},
                {hear, {0, 46, 1024, 675}, {}, 0, 0, screen, none, free, Program, {}, {}},
                // Left by the user, its bottom 10 above the screen's.
                {hear, {15, 83, 1000, 675}, {}, 0, 0, screen, none, free, User, {}, {}},
                // Framed and shifted down by the title: put back once.
                {hear,
                 {19, 105, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 1,
                 screen,
                 none,
                 free,
                 WindowManager,
                 {},
                 {{15, 67}}},
                {hear, {19, 89, 1000, 675}, {4, 22, 4, 4}, 1, 1, screen, none, free, Program, {}, {}},
                // Killed: the window is back on the root where it was.
                {hear, {19, 89, 1000, 675}, {}, 0, 2, screen, none, free, WindowManager, {}, {}},
                // The next one's frame window bears the same id.
                {hear,
                 {23, 111, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 2,
                 screen,
                 none,
                 free,
                 WindowManager,
                 {},
                 {{16, 67}}},
                // Its reparent told with the window's move to the corner asked for: the program's move.
                {hear, {20, 89, 1000, 675}, {4, 22, 4, 4}, 1, 3, screen, none, free, Program, {}, {}},
            }});
    // The free strip is 964 wide, less than the least width of 1000, so the window is allowed over
    // the panel but not off the screen: x = 1024 - 1000 = 24. The manager then puts the frame at
    // 60,46, clear of the panel, and its right edge at 60 + 1008 = 1068 would be off the screen.
    // The corner asked for is 1024 - 1008 = 16 and (768 - 701) / 2 = 33. The last row's reparent
    // moves nothing and is left alone.
    replay({"beside a panel the manager keeps frames clear of",
            {
                {open,
                 {0, 0, 1425, 675},
                 {},
                 0,
                 0,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 Nobody,
                 {{1000, 675}},
                 {{24, 46}}},
                {hear, {24, 46, 1000, 675}, {}, 0, 0, screen, {60, 0, 964, 768}, free, Program, {}, {}},
                {hear,
                 {64, 68, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 0,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 WindowManager,
                 {},
                 {{16, 33}}},
                {hear,
                 {20, 55, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 0,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 Program,
                 {},
                 {}},
                {hear,
                 {20, 55, 1000, 675},
                 {4, 22, 4, 4},
                 1,
                 1,
                 screen,
                 {60, 0, 964, 768},
                 free,
                 WindowManager,
                 {},
                 {}},
            }});
}

// A drag that some managers tell of while it goes on: the button held makes it the user's even
// before the manager has gone quiet about the frame, so the frame left partly below the screen stays.
TEST(PlacementTrackerTest, AMoveWithTheButtonHeldIsTheUsersAsSoonAsTheFrameCame) {
    constexpr DesktopRect screen{0, 0, 1024, 768};
    constexpr DesktopRect none{};
    // Before the drag the place is still the program's, so the new frame, 1024 x 701, is centred
    // at y = 33 although it would have fitted at 46. The drag puts the frame at 100,246, which
    // leaves it 100 over the right edge and 179 below the bottom. Its title can still be taken, so
    // the release in the last row asks for nothing.
    replay({"dragged with the button held",
            {
                {open, {0, 46, 1024, 675}, {}, 0, 0, screen, none, free, Nobody, {}, {}},
                {hear,
                 {4, 68, 1016, 675},
                 {4, 22, 4, 4},
                 1,
                 1,
                 screen,
                 none,
                 free,
                 WindowManager,
                 {},
                 {{0, 33}}},
                {hear, {4, 55, 1016, 675}, {4, 22, 4, 4}, 1, 1, screen, none, free, Program, {}, {}},
                {hear, {104, 268, 1016, 675}, {4, 22, 4, 4}, 1, 1, screen, none, held, User, {}, {}},
                {hear, {104, 268, 1016, 675}, {4, 22, 4, 4}, 1, 1, screen, none, free, Nobody, {}, {}},
            }});
}

// Rules shown one at a time, with a window manager that frames with a title of 24 and borders of 4
// (frame window 7) on a screen of 1920 x 1080.
constexpr DesktopRect kWide{0, 0, 1920, 1080};
// Around the wanted 1425 x 675 this makes a frame of 1433 x 703, and the window stands 4 right of
// and 24 below the frame's corner. The sums in the rows below rest on these numbers.
constexpr FrameExtents kFrame{4, 24, 4, 4};

// Rows up to the user's window at 400, 100 (its frame at 396, 76): centred, then moved by the user.
std::vector<Row> leftByUserAt400() {
    // The frame is there from the start, so the centre is worked out for the frame: (1920 - 1433)
    // / 2 = 243 and (1080 - 703) / 2 = 188, which puts the window at 247,212. It is there already,
    // so open asks for nothing. The second row repeats that news, and the third moves the window
    // with holder and reparents unchanged, which is what makes the move the user's.
    return {
        {open, {247, 212, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {}},
        {hear, {247, 212, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {}},
        {hear, {400, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, free, User, {}, {}},
    };
}

// Puts the shared opening rows before a test's own, so these start from a place the user chose.
// From there on a frame is brought back no further than it must be, and not centred.
Sequence then(char const* what, std::vector<Row> more) {
    // A copy made for this call, so sequences built from it do not share rows.
    std::vector<Row> rows = leftByUserAt400();
    rows.insert(rows.end(), more.begin(), more.end());
    return {what, rows};
}

// A window manager may read the corner asked for in its own way, so the place the frame really
// took is compared with it, and the request is repeated once, shifted by the error. In the twm
// recording 0,31 is asked for and the window is heard at 0,58, its frame at -2,29. The error is -2
// both ways, so 2,33 is asked for, and the frame then lands on 0,31.
TEST(PlacementTrackerTest, TheFrameLandingOffTheCornerIsAskedOnceMoreByTheDifference) {
    constexpr DesktopRect screen{0, 0, 1024, 768};
    // The size is 1024 - 8 = 1016 and the corner 0,32, from (768 - 703) / 2. The window heard at
    // 7,61 has its frame at 3,37, so the second request is 0 - 3 = -3 and 32 - 5 = 27. The same
    // error then brings the frame to 0,32, the window to 4,56, and nothing more is asked.
    replay(
        {"the frame lands 3 right and 5 down of each corner asked: asked once more, then left",
         {
             {open, {-200, 46, 1425, 675}, kFrame, 7, 1, screen, {}, free, Nobody, {{1016, 675}}, {{0, 32}}},
             {hear, {7, 61, 1016, 675}, kFrame, 7, 1, screen, {}, free, Program, {}, {{-3, 27}}},
             {hear, {4, 56, 1016, 675}, kFrame, 7, 1, screen, {}, free, Program, {}, {}},
             {hear, {4, 56, 1016, 675}, kFrame, 7, 1, screen, {}, free, Nobody, {}, {}},
         }});
    // Here the window is heard at 0,32 itself, so its frame is at -4,8 and the second request is 0
    // + 4 and 32 + 24. After that the window comes to 6,58, its frame 2 off both ways. The one
    // repeat is used up, so this is accepted; asking again could go on without end.
    replay(
        {"the window itself put at the corner asked, and then again: asked once more only",
         {
             {open, {-200, 46, 1425, 675}, kFrame, 7, 1, screen, {}, free, Nobody, {{1016, 675}}, {{0, 32}}},
             {hear, {0, 32, 1016, 675}, kFrame, 7, 1, screen, {}, free, Program, {}, {{4, 56}}},
             // Off once more by a frame drawn anew: left there, never chased.
             {hear, {6, 58, 1016, 675}, kFrame, 7, 1, screen, {}, free, Program, {}, {}},
             {hear, {6, 58, 1016, 675}, kFrame, 7, 1, screen, {}, free, Nobody, {}, {}},
         }});
}

// Moving a window that is being dragged would work against the user's hand, so an answer waits for
// the release. It then restores no more than a grip on the title, and the rest of the frame may
// stay off the screen.
TEST(PlacementTrackerTest, NothingIsAskedWhileAButtonIsHeldAndAfterItOnlyAsFarAsTheTitleCanBeTaken) {
    // The window at y = 1094 has its frame at 1070, which leaves 10 of the title's 24 on the
    // screen. The second held row has no new move, hence Nobody, and still gets no answer. At the
    // release the frame goes up to 1080 - 24 = 1056, the whole title and no more, while x stays at
    // 396. The window is then heard at 1056 + 24 = 1080.
    replay(then("dragged below the bottom edge, 10 px of the title on the screen",
                {
                    {hear, {400, 1094, 1425, 675}, kFrame, 7, 1, kWide, {}, held, User, {}, {}},
                    {hear, {400, 1094, 1425, 675}, kFrame, 7, 1, kWide, {}, held, Nobody, {}, {}},
                    // Released: the title bar comes up onto the screen, no further.
                    {hear, {400, 1094, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {{396, 1056}}},
                    {hear, {400, 1080, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Program, {}, {}},
                }));
    // The whole drag arrives as one row with no button held, after a row in which nothing changed.
    // It is still put down to the user, as neither the frame nor the reparent count has changed.
    // The window at y = 10 has its frame at -14, so the frame is brought down to 0 and x is kept.
    replay(then("told only at the release, by a manager gone quiet: its title bar above the screen",
                {
                    {hear, {400, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {}},
                    {hear, {400, 10, 1425, 675}, kFrame, 7, 1, kWide, {}, free, User, {}, {{396, 0}}},
                    {hear, {400, 24, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Program, {}, {}},
                }));
    // The frame runs from -1399 to -1399 + 1433 = 34, so 34 px of it are left on the screen, more
    // than the title's 24. That is enough to take hold of, and neither the drag nor the release is
    // answered.
    replay(then("left off the left edge with a title's width on the screen: kept",
                {
                    {hear, {-1395, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, held, User, {}, {}},
                    {hear, {-1395, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {}},
                }));
}

// A change of work area is no reason to tidy up a place the user chose. What counts is whether the
// title can still be taken, and the news keeps the verdict Nobody, since the window has not moved.
TEST(PlacementTrackerTest, AWorkAreaBringsTheFrameBackOnlyWhereItsTitleCannotBeTaken) {
    // A panel 30 high along the top edge: the free area starts at y = 30 and still reaches the
    // bottom, 30 + 1050 = 1080.
    constexpr DesktopRect topPanel{0, 30, 1920, 1050};
    // The frame is at -404,76. Its title lies below the panel and 1433 - 404 = 1029 px of it are
    // on the screen, so it stays as the panel comes and goes, although its left part is outside
    // the area. The last row repeats the area unchanged, and must not set off a new placement
    // either.
    replay(then("left at -400, 100; a panel comes, goes, comes again; the same area published again",
                {
                    {hear, {-400, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, free, User, {}, {}},
                    {hear, {-400, 100, 1425, 675}, kFrame, 7, 1, kWide, topPanel, free, Nobody, {}, {}},
                    {hear, {-400, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {}},
                    {hear, {-400, 100, 1425, 675}, kFrame, 7, 1, kWide, topPanel, free, Nobody, {}, {}},
                    {hear, {-400, 100, 1425, 675}, kFrame, 7, 1, kWide, topPanel, free, Nobody, {}, {}},
                }));
    // The frame is at 396,0, so its title covers y from 0 to 24 and the panel hides it whole. The
    // frame goes down to the top of the free area, 30, and keeps its x of 396.
    replay(
        then("left against the top; a panel comes over its title bar",
             {
                 {hear, {400, 24, 1425, 675}, kFrame, 7, 1, kWide, {}, free, User, {}, {}},
                 {hear, {400, 24, 1425, 675}, kFrame, 7, 1, kWide, topPanel, free, Nobody, {}, {{396, 30}}},
             }));
}

// twm tells its second reparent late, with whatever move comes with it: a move the program did not
// ask for is the manager's, and is put back where the user left the frame.
TEST(PlacementTrackerTest, AReparentToldWithAMoveNobodyAskedForIsTheWindowManagers) {
    // The first row repeats the user's place, so that is what the tracker holds when the window
    // turns up at 900,100. The reparent count goes from 1 to 2 in that same row, and no corner had
    // been asked for, so the move is not taken for a new choice by the user. The answer is the old
    // frame corner, 400 - 4 = 396 and 100 - 24 = 76. With the count unchanged, such a jump would
    // be the user's, as in the third of the shared rows.
    replay(
        then("the frame thrown right by 500 as the window is reparented",
             {
                 {hear, {400, 100, 1425, 675}, kFrame, 7, 1, kWide, {}, free, Nobody, {}, {}},
                 {hear, {900, 100, 1425, 675}, kFrame, 7, 2, kWide, {}, free, WindowManager, {}, {{396, 76}}},
                 {hear, {400, 100, 1425, 675}, kFrame, 7, 2, kWide, {}, free, Program, {}, {}},
             }));
}

// Rows recorded by tools/record-placement: the installer's window on a private Xvfb under Debian's
// window managers, acted on as a user or a desktop would. The answers are those that end with the
// frame on the screen and the user's place kept (checked on the server at the end of each recording).
TEST(PlacementTrackerTest, RealWindowManagers) {
    // clang-format off
    Sequence const recorded[] = {
        {"fvwm at 1024x768: the user drags the bottom-right corner 40 right and 60 up; fvwm throws the frame to x = -1024 at the release",
         {
             {open, {-200, 46, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Nobody, {{1000, 675}}, {{0, 46}}},
             {centre, {0, 46, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Nobody, {}, {}},
             {hear, {0, 46, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Program, {}, {}},
             {hear, {0, 46, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Nobody, {}, {}},
             {hear, {5, 69, 1000, 675}, {5, 23, 5, 5}, 1, 0, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, WindowManager, {}, {{0, 32}}},
             {hear, {5, 55, 1000, 675}, {5, 23, 5, 5}, 1, 0, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Program, {}, {}},
             {hear, {5, 55, 1000, 675}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, WindowManager, {}, {}},
             {hear, {5, 55, 1000, 675}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Nobody, {}, {}},
             {hear, {5, 55, 1005, 668}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, User, {}, {}},
             {hear, {5, 55, 1005, 668}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1010, 660}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, User, {}, {}},
             {hear, {5, 55, 1010, 660}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1015, 653}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, User, {}, {}},
             {hear, {5, 55, 1015, 653}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1016, 645}, {5, 23, 4, 13}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, WindowManager, {}, {}},
             {hear, {5, 55, 1016, 645}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, WindowManager, {}, {}},
             {hear, {5, 55, 1016, 645}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1016, 638}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, User, {}, {}},
             {hear, {5, 55, 1016, 638}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1016, 630}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, User, {}, {}},
             {hear, {5, 55, 1016, 630}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1016, 623}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, User, {}, {}},
             {hear, {5, 55, 1016, 623}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {5, 55, 1016, 615}, {5, 23, 5, 13}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, WindowManager, {}, {}},
             {hear, {5, 55, 1016, 615}, {5, 23, 5, 13}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, held, Nobody, {}, {}},
             {hear, {-1019, 55, 1016, 615}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, WindowManager, {}, {{0, 32}}},
             {hear, {5, 55, 1016, 615}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Program, {}, {}},
             {hear, {5, 55, 1016, 615}, {5, 23, 5, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 904, 768}, free, Nobody, {}, {}},
         }},
        {"openbox starts while the user's window is at 495,400 on 1920x1080, its bottom at 1075",
         {
             {open, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {centre, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, User, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {0, 0, 1425, 675}, {0, 0, 497, 427}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {}},
             {hear, {496, 422, 1425, 675}, {1, 22, 1, 5}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {{493, 378}}},
             {hear, {494, 400, 1425, 675}, {1, 22, 1, 5}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Program, {}, {}},
             {hear, {494, 400, 1425, 675}, {1, 22, 1, 5}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
         }},
        {"openbox killed (-9) and started again, the user's frame at 40,60",
         {
             {open, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {centre, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {248, 224, 1425, 675}, {1, 22, 1, 5}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {{246, 189}}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Program, {}, {}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, User, {}, {}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 0, 2, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 0, 3, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 0, 3, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {0, 0, 1425, 675}, {1, 22, 1, 5}, 1, 4, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {{40, 60}}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 1, 5, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Program, {}, {}},
             {hear, {41, 82, 1425, 675}, {1, 22, 1, 5}, 1, 5, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
         }},
        {"twm at 1024x768, first placement: the frame lands 2 px off the corner asked for",
         {
             {open, {-200, 46, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {{1024, 675}}, {{0, 46}}},
             {centre, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {2, 75, 1024, 675}, {2, 29, 2, 2}, 1, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {{1020, 675}}, {{0, 31}}},
             {hear, {0, 58, 1020, 675}, {2, 29, 2, 2}, 1, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{2, 33}}},
             {hear, {2, 60, 1020, 675}, {2, 29, 2, 2}, 1, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {2, 60, 1020, 675}, {2, 29, 2, 2}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {2, 60, 1020, 675}, {2, 29, 2, 2}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"twm adopts the user's window at 0,93 on 1024x768, its second reparent told with the program's move",
         {
             {open, {-200, 46, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {{1024, 675}}, {{0, 46}}},
             {centre, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, User, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {2, 122, 1000, 675}, {2, 29, 2, 2}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {{0, 62}}},
             {hear, {0, 89, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{2, 64}}},
             {hear, {2, 91, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {2, 91, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"twm adopts the user's window at 0,93 on 1024x768",
         {
             {open, {-200, 46, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {{1024, 675}}, {{0, 46}}},
             {centre, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, User, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {2, 122, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {{0, 62}}},
             {hear, {0, 89, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{2, 64}}},
             {hear, {2, 91, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {2, 91, 1000, 675}, {2, 29, 2, 2}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"herbstluftwm at 1024x768, first placement: it puts the window, not the frame, at the corner asked for, and draws its frame in steps; each step placed again, each corner asked once more by the difference",
         {
             {open, {-200, 46, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {{1024, 675}}, {{0, 46}}},
             {centre, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {40, 40, 1024, 675}, {40, 40, 0, 0}, 1, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {{1000, 675}}, {{0, 26}}},
             {hear, {0, 26, 1000, 675}, {0, 0, 0, 0}, 1, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 26, 1000, 675}, {0, 0, 0, 0}, 1, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 26, 1000, 675}, {0, 0, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 26, 1000, 675}, {0, 0, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 26, 1000, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {{1024, 675}}, {{0, 39}}},
             {hear, {0, 26, 1024, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 26, 1024, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 39, 1024, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{0, 54}}},
             {hear, {0, 39, 1024, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 54, 1024, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 54, 1024, 675}, {0, 15, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 54, 1024, 675}, {0, 18, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {{0, 37}}},
             {hear, {0, 54, 1024, 675}, {0, 18, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 37, 1024, 675}, {0, 18, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{0, 55}}},
             {hear, {0, 37, 1024, 675}, {0, 18, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 55, 1024, 675}, {0, 18, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 55, 1024, 675}, {0, 18, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 55, 1024, 675}, {3, 21, 3, 3}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {{1018, 675}}, {{0, 34}}},
             {hear, {0, 55, 1018, 675}, {3, 21, 3, 3}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 55, 1018, 675}, {3, 21, 3, 3}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 34, 1018, 675}, {3, 21, 3, 3}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{3, 55}}},
             {hear, {0, 34, 1018, 675}, {3, 21, 3, 3}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {3, 55, 1018, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {{1016, 675}}, {{0, 33}}},
             {hear, {3, 55, 1016, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {3, 55, 1016, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 33, 1016, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{4, 55}}},
             {hear, {0, 33, 1016, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {4, 55, 1016, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {4, 55, 1016, 675}, {4, 22, 4, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"herbstluftwm at 800x600, first placement: the window refitted for each step of the frame",
         {
             {open, {-312, -37, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {{1000, 600}}, {{0, 0}}},
             {centre, {-312, -37, 1000, 600}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {{0, 0}}},
             {hear, {-312, -37, 1000, 600}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {-312, -37, 1000, 600}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 0, 1000, 600}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 600}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 0, 1000, 600}, {0, 0, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 0, 1000, 600}, {0, 0, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 0, 1000, 600}, {0, 15, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, WindowManager, {{1000, 585}}, {{0, 0}}},
             {hear, {0, 0, 1000, 585}, {0, 15, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {{0, 15}}},
             {hear, {0, 0, 1000, 585}, {0, 15, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 15, 1000, 585}, {0, 15, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 15, 1000, 585}, {0, 15, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 15, 1000, 585}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, WindowManager, {{1000, 582}}, {{0, 0}}},
             {hear, {0, 15, 1000, 582}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 15, 1000, 582}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 0, 1000, 582}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {{0, 18}}},
             {hear, {0, 0, 1000, 582}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 18, 1000, 582}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 18, 1000, 582}, {0, 18, 0, 0}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 18, 1000, 582}, {3, 21, 3, 3}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, WindowManager, {{1000, 576}}, {{0, 0}}},
             {hear, {0, 18, 1000, 576}, {3, 21, 3, 3}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 576}, {3, 21, 3, 3}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {{3, 21}}},
             {hear, {0, 0, 1000, 576}, {3, 21, 3, 3}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {3, 21, 1000, 576}, {3, 21, 3, 3}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {3, 21, 1000, 576}, {3, 21, 3, 3}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {3, 21, 1000, 576}, {4, 22, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, WindowManager, {{1000, 574}}, {{0, 0}}},
             {hear, {3, 21, 1000, 574}, {4, 22, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 574}, {4, 22, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {{4, 22}}},
             {hear, {0, 0, 1000, 574}, {4, 22, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {4, 22, 1000, 574}, {4, 22, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {4, 22, 1000, 574}, {4, 22, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"herbstluftwm at 1024x768 adopting a window left at 0,93: brought onto the screen, the corner asked once more by the difference",
         {
             {open, {-200, 46, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {{1024, 675}}, {{0, 46}}},
             {centre, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, User, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 1, 1, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 0, 0, 0}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {0, 93, 1000, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 93, 1000, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {{0, 69}}},
             {hear, {0, 69, 1000, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{3, 90}}},
             {hear, {0, 69, 1000, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {3, 90, 1000, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {3, 90, 1000, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {3, 90, 1000, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, WindowManager, {}, {{0, 67}}},
             {hear, {3, 90, 1000, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {0, 67, 1000, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {{4, 89}}},
             {hear, {4, 89, 1000, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {4, 89, 1000, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"herbstluftwm starting as the window is moved to 495,400 on 1920x1080, the move told only with its frame: placed again for each step",
         {
             {open, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {centre, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 0, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {495, 400, 1425, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {{247, 195}}},
             {hear, {247, 195, 1425, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Program, {}, {{247, 210}}},
             {hear, {247, 195, 1425, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 210, 1425, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {247, 210, 1425, 675}, {0, 15, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 210, 1425, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {{247, 193}}},
             {hear, {247, 210, 1425, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 193, 1425, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Program, {}, {{247, 211}}},
             {hear, {247, 193, 1425, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 211, 1425, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {247, 211, 1425, 675}, {0, 18, 0, 0}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 211, 1425, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {247, 211, 1425, 675}, {3, 21, 3, 3}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 211, 1425, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, WindowManager, {}, {}},
             {hear, {247, 211, 1425, 675}, {4, 22, 4, 4}, 1, 2, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
        {"openbox at 800x600, answering the request for its extents before the window is shown: its reparent, moving nothing, is not put back",
         {
             {open, {-312, -37, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, Nobody, {{1000, 600}}, {{0, 0}}},
             {centre, {0, 0, 1000, 600}, {1, 22, 1, 5}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, Nobody, {}, {{0, 0}}},
             {hear, {0, 0, 1000, 600}, {1, 22, 1, 5}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, WindowManager, {{1000, 573}}, {{0, 0}}},
             {hear, {0, 0, 1000, 573}, {1, 22, 1, 5}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 573}, {1, 22, 1, 5}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, Nobody, {}, {}},
             {hear, {1, 22, 1000, 573}, {1, 22, 1, 5}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, WindowManager, {}, {}},
             {hear, {1, 22, 1000, 573}, {1, 22, 1, 5}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, free, Nobody, {}, {}},
             {hear, {1, 22, 1000, 573}, {1, 22, 1, 5}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 600}, free, WindowManager, {}, {}},
             {hear, {1, 22, 1000, 573}, {1, 22, 1, 5}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 600}, free, Nobody, {}, {}},
         }},
        {"jwm at 800x600, its extents told before the window is shown: the frame is left where the window stood, so jwm's frame at 0,0 is where it was left",
         {
             {open, {-312, -37, 1425, 675}, {4, 31, 4, 4}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 575}, free, Nobody, {{1000, 540}}, {{0, 0}}},
             {centre, {-312, -37, 1000, 540}, {4, 31, 4, 4}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 575}, free, Nobody, {}, {{0, 0}}},
             {hear, {0, 0, 1000, 540}, {4, 31, 4, 4}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 575}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 540}, {4, 31, 4, 4}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 575}, free, Nobody, {}, {}},
             {hear, {4, 31, 792, 540}, {4, 31, 4, 4}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 575}, free, WindowManager, {{1000, 540}}, {}},
             {hear, {4, 31, 1000, 540}, {4, 31, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 575}, free, WindowManager, {}, {}},
             {hear, {4, 31, 1000, 540}, {4, 31, 4, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 575}, free, Nobody, {}, {}},
         }},
        {"icewm at 800x600, first placement",
         {
             {open, {-312, -37, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 574}, free, Nobody, {{1000, 574}}, {{0, 0}}},
             {centre, {0, 0, 1000, 574}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 574}, free, Nobody, {}, {}},
             {hear, {0, 0, 1000, 574}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 574}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 574}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 574}, free, Nobody, {}, {}},
             {hear, {5, 24, 800, 555}, {5, 24, 5, 5}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 574}, free, WindowManager, {{1000, 545}}, {}},
             {hear, {0, 24, 1000, 545}, {5, 24, 5, 5}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 574}, free, WindowManager, {}, {{0, 0}}},
             {hear, {0, 24, 1000, 545}, {5, 24, 5, 5}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 574}, free, WindowManager, {}, {}},
             {hear, {0, 24, 1000, 545}, {5, 24, 5, 5}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 574}, free, Nobody, {}, {}},
         }},
        {"fluxbox at 800x600, first placement in a 580-high work area",
         {
             {open, {-312, -37, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, Nobody, {{1000, 580}}, {{0, 0}}},
             {centre, {0, 0, 1000, 580}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, Nobody, {}, {}},
             {hear, {0, 0, 1000, 580}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, Program, {}, {}},
             {hear, {0, 0, 1000, 580}, {0, 0, 0, 0}, 0, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, Nobody, {}, {}},
             {hear, {1, 19, 1000, 580}, {1, 19, 1, 5}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, WindowManager, {{1000, 556}}, {}},
             {hear, {1, 20, 1000, 556}, {1, 20, 1, 4}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, WindowManager, {}, {}},
             {hear, {1, 20, 1000, 556}, {1, 20, 1, 4}, 1, 0, {0, 0, 800, 600}, {0, 0, 800, 580}, free, Nobody, {}, {}},
             {hear, {1, 20, 1000, 556}, {1, 20, 1, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 580}, free, WindowManager, {}, {}},
             {hear, {1, 20, 1000, 556}, {1, 20, 1, 4}, 1, 1, {0, 0, 800, 600}, {0, 0, 800, 580}, free, Nobody, {}, {}},
         }},
        {"the screen shrinks from 1920x1080 to 1024x768 under openbox",
         {
             {open, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {centre, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {248, 224, 1425, 675}, {1, 22, 1, 5}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {{246, 189}}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Program, {}, {}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, WindowManager, {}, {}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, free, Nobody, {}, {}},
             {hear, {247, 211, 1425, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1920, 1080}, free, Nobody, {{1022, 675}}, {{0, 33}}},
             {hear, {1, 55, 1022, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1024, 768}, free, Program, {}, {}},
             {hear, {1, 55, 1022, 675}, {1, 22, 1, 5}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1024, 768}, free, Nobody, {}, {}},
         }},
        {"the screen shrinks under fluxbox",
         {
             {open, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, Nobody, {}, {{247, 192}}},
             {centre, {247, 192, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, Nobody, {}, {}},
             {hear, {247, 192, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, Program, {}, {}},
             {hear, {248, 212, 1425, 675}, {1, 20, 1, 4}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, WindowManager, {}, {{246, 180}}},
             {hear, {247, 200, 1425, 675}, {1, 20, 1, 4}, 1, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, Program, {}, {}},
             {hear, {247, 200, 1425, 675}, {1, 20, 1, 4}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, WindowManager, {}, {}},
             {hear, {247, 200, 1425, 675}, {1, 20, 1, 4}, 1, 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, free, Nobody, {}, {}},
             {hear, {247, 200, 1425, 675}, {1, 20, 1, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1920, 1060}, free, Nobody, {{1022, 675}}, {{0, 34}}},
             {hear, {1, 54, 1022, 675}, {1, 20, 1, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1024, 748}, free, Program, {}, {{0, 24}}},
             {hear, {1, 44, 1022, 675}, {1, 20, 1, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1024, 748}, free, Program, {}, {}},
             {hear, {1, 44, 1022, 675}, {1, 20, 1, 4}, 1, 1, {0, 0, 1024, 768}, {0, 0, 1024, 748}, free, Nobody, {}, {}},
         }},
        {"the screen shrinks with no window manager",
         {
             {open, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {centre, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1920, 1080}, {0, 0, 0, 0}, free, Nobody, {}, {}},
             {hear, {247, 202, 1425, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {{1024, 675}}, {{0, 46}}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Program, {}, {}},
             {hear, {0, 46, 1024, 675}, {0, 0, 0, 0}, 0, 0, {0, 0, 1024, 768}, {0, 0, 0, 0}, free, Nobody, {}, {}},
         }},
    };
    // clang-format on
    for (Sequence const& s : recorded) {
        // Each recording gets a tracker of its own. The fvwm one shows why a move is not the
        // user's just because a drag came before it. At the release the window is told at -1019,55
        // with its bottom border back from 13 to 5. The button is up and the frame has changed in
        // the same row, so the throw is the window manager's, and the frame is asked back to 0,32,
        // where it stood during the drag. The size the user had reached, 1016 x 615, is kept.
        replay(s);
    }
}

}  // namespace
}  // namespace qm

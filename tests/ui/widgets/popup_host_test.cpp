/*
 * Drives a pop-up host laid over a page inside one UI: how it fades in and out, which presses it
 * catches, and what closes it. The fixture runs frames by hand on a fake clock, so a fade can be
 * stopped halfway and its opacity read. Presses are dispatched through the UI and counted by
 * handlers on the page's block and on the content, which shows who received them. Closing is
 * observed in two stages: the host counts as closed at once, but leaves its parent only when the
 * fade has run out.
 */
#include "ui/widgets/popup_host.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <boost/make_shared.hpp>

#include "tests/support/fake_millis_clock.h"
#include "tests/support/fake_window.h"
#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/modal_mode_event.h"

namespace qm {
namespace {

// A 400 x 300 page in an attached UI, a button-like block in its corner, and a 100 x 60 content
// component centred in whatever host shows it (at 150, 120).
class PopupHostTest : public ::testing::Test {
  protected:
    // Lies over the 60 x 60 block and outside the content, so a press here reaches the block
    // exactly when the host lets it through.
    static constexpr gfx::Point kBackdrop{20, 20};
    static constexpr gfx::Point kOnContent{200, 150};

    void SetUp() override {
        ui->root()->setFixedSize(400, 300);
        ui->root()->addChild(page);
        page->anchorAll(0);
        under->setFixedSize(60, 60);
        page->addChild(under);
        // Marking the press handled makes press() return true when the block got it; the content's
        // handler below leaves it unhandled, so a press there returns false.
        under->mouseEvents(MouseEvent::kButtonDown, UIComponent::kBubblePhase)
            .connect(owner, [this](MouseEvent& e) {
                ++underPresses;
                e.handled = true;
            });
        content->setFixedSize(100, 60);
        content->setHorizontalAlignment(UIComponent::kAlignCenter);
        content->setVerticalAlignment(UIComponent::kAlignCenter);
        content->mouseEvents(MouseEvent::kButtonDown, UIComponent::kBubblePhase)
            .connect(owner, [this](MouseEvent&) { ++contentPresses; });
        page->eventHandlers<ModalModeEvent>().connect(owner, [this](ModalModeEvent&) { ++modalEvents; });
        ui->processPendingUpdates();
    }

    boost::shared_ptr<PopupHost> show(std::uint32_t flags) {
        auto host = PopupHost::show(page, content, flags, 0x80000000);
        // A frame of zero length lays the host out and leaves the fade at its very start, so tests
        // count their milliseconds from zero.
        step(0);
        return host;
    }

    // Moves the clock and runs one frame and the update pass after it.
    void step(std::int64_t ms) {
        // The clock moves first, so that the frame already runs at the new time; both get the same
        // step, one in milliseconds and one in seconds.
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        ui->processPendingUpdates();
    }

    // A press and release at a point; true when the press was handled.
    bool press(gfx::Point at, std::int32_t button) {
        // The button calls carry no position, so the pointer has to be moved to the point
        // beforehand.
        ui->dispatchMouseMoveTo(at.x, at.y);
        const bool handled = ui->dispatchMouseDown(button);
        ui->dispatchMouseUp(button);
        return handled;
    }

    // Without a layer paint a component is drawn opaque, hence 255; a finished fade-in takes the
    // paint away again.
    int alpha(const UIComponent& c) const { return c.hasLayerPaint() ? c.layerPaint().alpha() : 255; }

    test::FakeMillisClock clock;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    UIComponent::Ptr page = boost::make_shared<UIComponent>();
    UIComponent::Ptr under = boost::make_shared<UIComponent>();
    UIComponent::Ptr content = boost::make_shared<UIComponent>();
    boost::shared_ptr<const int> owner = boost::make_shared<const int>(0);
    int underPresses = 0;
    int contentPresses = 0;
    int modalEvents = 0;
};

TEST_F(PopupHostTest, ShowCoversTheParentWithTheContentOnTheBackdrop) {
    const auto host = show(0);
    EXPECT_EQ(host->parent(), page);
    EXPECT_EQ(host->backgroundColor, 0x80000000u);
    EXPECT_EQ(host->closeFlags(), 0u);
    ASSERT_EQ(host->children().size(), 1u);
    EXPECT_EQ(host->children()[0], content);
    EXPECT_EQ(host->bounds(), gfx::Rect::makeWH(400, 300));
    // Centred: (400 - 100) / 2 = 150 across and (300 - 60) / 2 = 120 down.
    EXPECT_EQ(content->bounds(), gfx::Rect::makeXYWH(150, 120, 100, 60));
    // Fades in over 0.05 s.
    EXPECT_EQ(alpha(*host), 0);
    // Half of the 50 ms fade: 255 * 0.5 = 127.5, cut to 127.
    step(25);
    EXPECT_EQ(alpha(*host), 127);
    step(25);
    EXPECT_FALSE(host->hasLayerPaint());
}

TEST_F(PopupHostTest, ErrorDialogWithoutFlagsIgnoresBackdropPressesAndClosesWhenItsContentGoes) {
    const auto host = show(0);
    step(50);
    // The press is not reported as handled, yet the block beneath does not get it either: the
    // backdrop swallows it.
    EXPECT_FALSE(press(kBackdrop, 0));
    EXPECT_FALSE(host->isClosed());
    EXPECT_EQ(underPresses, 0);

    content->removeFromParent();
    EXPECT_TRUE(host->isClosed());
    // Mouse input is off from the moment of closing, while the host is still in the tree and
    // fading out.
    EXPECT_FALSE(host->isMouseEnabled());
    EXPECT_FALSE(host->childrenMouseEnabled());
    step(25);
    EXPECT_EQ(host->parent(), page);
    EXPECT_EQ(alpha(*host), 127);
    step(25);
    EXPECT_EQ(host->parent(), nullptr);
    // Sends no modal-mode events: only a pop-up with a window of its own does.
    EXPECT_EQ(modalEvents, 0);
}

TEST_F(PopupHostTest, CloseOnBackdropClickTakesButtonsZeroAndOneOnTheBackdropOnly) {
    struct Row {
        gfx::Point at;
        std::int32_t button;
        bool closes;
    };
    const Row rows[] = {
        {kBackdrop, 0, true}, {kBackdrop, 1, true}, {kBackdrop, 2, false}, {kOnContent, 0, false}};
    for (const Row& row : rows) {
        const auto host = show(PopupHost::CloseOnBackdropClick);
        step(50);
        // The count runs on over the rows, so only its growth within this row is compared.
        const int contentBefore = contentPresses;
        const bool handled = press(row.at, row.button);
        EXPECT_EQ(host->isClosed(), row.closes) << row.button;
        EXPECT_EQ(handled, row.closes) << row.button;
        EXPECT_EQ(underPresses, 0);
        if (row.at == kOnContent) {
            EXPECT_EQ(contentPresses, contentBefore + 1);
        }
        // Rows that expect no closing still have an open host here. The fade must end before the
        // next row shows the same content in a new host.
        host->close();
        step(50);
        ASSERT_EQ(host->parent(), nullptr);
    }
}

TEST_F(PopupHostTest, SecondCloseDoesNothing) {
    const auto host = show(0);
    step(50);
    host->close();
    EXPECT_EQ(content->parent(), nullptr);
    step(25);
    // A restarted fade would keep the host until 75 ms.
    host->close();
    // Taking the content out is the other way to close a host, so it must not restart the running
    // fade either.
    host->addChild(content);
    content->removeFromParent();
    step(25);
    EXPECT_EQ(host->parent(), nullptr);
}

TEST_F(PopupHostTest, CloseImmediatelyLeavesTheTreeInTheSameStep) {
    const auto host = show(PopupHost::CloseImmediately);
    host->close();
    // No step() in between: close() itself has to detach the host.
    EXPECT_EQ(host->parent(), nullptr);
    EXPECT_TRUE(page->children().size() == 1 && page->children()[0] == under);
}

TEST_F(PopupHostTest, ShowImmediatelyAppearsAtFullOpacityWhenAttached) {
    const auto host = boost::make_shared<PopupHost>(content);
    host->setCloseFlags(PopupHost::ShowImmediately);
    // The paint is there before attachment even with ShowImmediately; adding the host to the page
    // drops it, without a frame being run.
    EXPECT_TRUE(host->hasLayerPaint());
    page->addChild(host);
    EXPECT_FALSE(host->hasLayerPaint());
    EXPECT_FLOAT_EQ(host->opacity(), 1);
}

TEST_F(PopupHostTest, PassiveBackdropLetsPressesThrough) {
    const auto host = show(PopupHost::Passive | PopupHost::CloseOnBackdropClick);
    step(50);
    EXPECT_EQ(host->visibility(), UIComponent::kVisible);
    // True comes from the block's handler, not from the host, which stays open although
    // CloseOnBackdropClick is set too.
    EXPECT_TRUE(press(kBackdrop, 0));
    EXPECT_EQ(underPresses, 1);
    EXPECT_FALSE(host->isClosed());
    // The content still takes presses.
    press(kOnContent, 0);
    EXPECT_EQ(contentPresses, 1);

    // Without Passive the backdrop catches them again.
    host->setCloseFlags(0);
    EXPECT_FALSE(press(kBackdrop, 0));
    EXPECT_EQ(underPresses, 1);
}

TEST_F(PopupHostTest, CloseOnDeactivateClosesWhenTheUILosesTheKeyboard) {
    const auto host = show(PopupHost::CloseOnDeactivate);
    // The UI gains the keyboard first so that it has it to lose; gaining it must not close the
    // host.
    ui->gainKeyFocus();
    EXPECT_FALSE(host->isClosed());
    ui->loseKeyFocus();
    EXPECT_TRUE(host->isClosed());
}

TEST_F(PopupHostTest, ChangingFlagsAfterAttachmentSwapsTheDeactivationSubscription) {
    const auto stays = show(0);
    stays->setCloseFlags(PopupHost::CloseOnDeactivate);
    // The new flags replace the old ones, so the subscription made for CloseOnDeactivate has to go
    // with them.
    stays->setCloseFlags(PopupHost::CloseOnBackdropClick);
    ui->gainKeyFocus();
    ui->loseKeyFocus();
    EXPECT_FALSE(stays->isClosed());
    stays->close();
    step(50);

    const auto closes = show(0);
    closes->setCloseFlags(PopupHost::CloseOnDeactivate);
    ui->gainKeyFocus();
    ui->loseKeyFocus();
    EXPECT_TRUE(closes->isClosed());
}

TEST_F(PopupHostTest, DetachingDropsTheDeactivationSubscription) {
    const auto host = show(PopupHost::CloseOnDeactivate);
    // Plain removal from the tree does not count as closing, so isClosed() stays false unless the
    // later focus loss still reaches the host.
    host->removeFromParent();
    ui->gainKeyFocus();
    ui->loseKeyFocus();
    EXPECT_FALSE(host->isClosed());
}

TEST_F(PopupHostTest, ClosesWithTheWindowThatShowsIt) {
    const auto window = boost::make_shared<test::FakeWindow>();
    ui->setWindow(window);
    const auto host = show(0);
    EXPECT_FALSE(host->isClosed());
    window->closed.emit(*window);
    EXPECT_TRUE(host->isClosed());
}

TEST_F(PopupHostTest, FollowsTheUIToAnotherWindowAndClosesWithoutOne) {
    const auto first = boost::make_shared<test::FakeWindow>();
    const auto second = boost::make_shared<test::FakeWindow>();
    ui->setWindow(first);
    const auto host = show(0);
    ui->setWindow(second);
    // The host has moved on to the second window, so the first one's closing no longer concerns
    // it.
    first->closed.emit(*first);
    EXPECT_FALSE(host->isClosed());
    ui->setWindow(nullptr);
    EXPECT_TRUE(host->isClosed());
}

}  // namespace
}  // namespace qm

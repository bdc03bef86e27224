// The pop-up host in a window of its own, on SDL's dummy video driver (a 1024 x 768 display) with the
// main loop on a virtual clock.
#include "ui/widgets/popup_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <boost/make_shared.hpp>

#include "platform/linux/window/sdl_loop_waiter.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/main_loop.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/virtual_loop_time.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window_factory.h"
#include "ui/widgets/modal_mode_event.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A 400 x 300 parent UI in a window at (100, 50), a page in it where the owner puts the host
// component, and a 120 x 80 content component.
class PopupHostWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        previousSleep_ = setSdlIdleSleep([this](std::chrono::nanoseconds step) { time_.advance(step); });
        previousFactory_ = setUIWindowFactory([] { return boost::shared_ptr<UIWindow>(makeUIWindowSdl()); });
        parentUI->root()->setFixedSize(400, 300);
        parentUI->root()->addChild(page);
        parentUI->root()->eventHandlers<ModalModeEvent>().connect(owner, [this](ModalModeEvent& event) {
            modes.push_back(event.modal);
            EXPECT_EQ(event.currentTarget, parentUI->root());
            EXPECT_TRUE(event.bubbles);
        });
        parentWindow->create(UIWindow::Normal, UIWindow::NoFlags, nullptr, parentUI);
        parentWindow->setOrigin({100, 50});
        content->setFixedSize(120, 80);
    }
    void TearDown() override {
        parentWindow->close();
        setSdlIdleSleep(previousSleep_);
        setUIWindowFactory(previousFactory_);
    }

    boost::shared_ptr<PopupHost> open(gfx::Point at, bool limitScale = false) {
        return boost::make_shared<PopupHost>(content, parentUI, at, UIWindow::Borderless, UIWindow::NoFlags,
                                             limitScale);
    }

    // Runs the main loop until the condition holds (10 s of virtual time at most).
    bool runUntil(const std::function<bool()>& condition) { return mainLoop().runUntil(condition, 10s); }

    // Moves the animation clock and runs a frame of the parent UI.
    void step(std::int64_t ms) {
        clock.advance(ms);
        parentUI->frame(float(ms) * 0.001f);
        parentUI->processPendingUpdates();
    }

    test::VirtualLoopTime time_;
    SdlIdleSleep previousSleep_;
    UIWindowFactory previousFactory_;
    test::FakeMillisClock clock;
    boost::shared_ptr<UI> parentUI = boost::make_shared<UI>();
    boost::shared_ptr<UIWindowSdl> parentWindow = makeUIWindowSdl();
    UIComponent::Ptr page = boost::make_shared<UIComponent>();
    UIComponent::Ptr content = boost::make_shared<UIComponent>();
    boost::shared_ptr<const int> owner = boost::make_shared<const int>(0);
    std::vector<bool> modes;
};

TEST_F(PopupHostWindowTest, OpensAtTheScreenPointOfThePositionAndStaysOnScreen) {
    const auto host = open({30, 40});
    ASSERT_TRUE(host->hasOwnWindow());
    ASSERT_TRUE(host->window() && host->window()->isOpen());
    EXPECT_EQ(host->window()->windowPosition(), (gfx::Point{130, 90}));
    EXPECT_EQ(host->popupUI()->window(), host->window());
    EXPECT_EQ(content->parent(), host->popupUI()->root());
    // The root takes the content's size, and the window the root's.
    EXPECT_EQ(host->popupUI()->pixelSize(), (gfx::ISize{120, 80}));
    // The host component itself shows nothing of the content.
    EXPECT_TRUE(host->children().empty());
    host->close();

    // Past the bottom-right corner of the display: moved back inside it.
    const auto low = open({900, 740});
    EXPECT_EQ(low->window()->windowPosition(), (gfx::Point{1024 - 120, 768 - 80}));
    low->close();
}

TEST_F(PopupHostWindowTest, TakesTheParentScaleLimitedOnRequest) {
    parentUI->setScale(2);
    const auto full = open({0, 0});
    EXPECT_FLOAT_EQ(full->popupUI()->scale(), 2);
    full->close();
    const auto limited = open({0, 0}, true);
    EXPECT_FLOAT_EQ(limited->popupUI()->scale(), 1.5f);
    EXPECT_EQ(limited->popupUI()->pixelSize(), (gfx::ISize{180, 120}));
    limited->close();
}

TEST_F(PopupHostWindowTest, EveryComponentInThePopupInheritsTheOwningHost) {
    const auto host = open({0, 0});
    EXPECT_EQ(host->popupUI()->root()->styles().value<styles::OwningPopupHost>().lock(), host);
    EXPECT_EQ(content->styles().value<styles::OwningPopupHost>().lock(), host);
    // The parent's tree knows no owning host.
    EXPECT_EQ(page->styles().value<styles::OwningPopupHost>().lock(), nullptr);
    host->close();
}

TEST_F(PopupHostWindowTest, AnnouncesModalModeUpToTheRootWhenAttachedAndWhenItGoes) {
    const auto host = open({0, 0});
    EXPECT_TRUE(modes.empty());
    page->addChild(host);
    EXPECT_EQ(modes, std::vector<bool>{true});
    host->close();
    EXPECT_FALSE(host->window());
    step(49);
    EXPECT_EQ(modes, std::vector<bool>{true});
    step(1);
    EXPECT_EQ(host->parent(), nullptr);
    EXPECT_EQ(modes, (std::vector<bool>{true, false}));

    // A passive host announces nothing and is left out of layout.
    const auto passive = open({0, 0});
    passive->setCloseFlags(PopupHost::Passive);
    EXPECT_EQ(passive->visibility(), UIComponent::kCollapsed);
    page->addChild(passive);
    passive->close();
    step(50);
    EXPECT_EQ(modes.size(), 2u);
}

TEST_F(PopupHostWindowTest, ClosingTheWindowThatShowsTheHostClosesThePopup) {
    const auto host = open({0, 0});
    const boost::shared_ptr<UIWindow> popupWindow = host->window();
    page->addChild(host);
    parentWindow->close();
    EXPECT_TRUE(host->isClosed());
    EXPECT_FALSE(popupWindow->isOpen());
    EXPECT_FALSE(host->window());
}

TEST_F(PopupHostWindowTest, ClosingOrAskingToCloseThePopupWindowClosesTheHost) {
    const auto host = open({0, 0});
    host->window()->closeRequested.emit(*host->window());
    EXPECT_TRUE(host->isClosed());
    EXPECT_FALSE(host->window());

    const auto other = open({0, 0});
    const boost::shared_ptr<UIWindow> window = other->window();
    window->close();
    EXPECT_TRUE(other->isClosed());
    EXPECT_FALSE(other->window());
}

TEST_F(PopupHostWindowTest, RemovingTheContentClosesThePopupAfterTheEvent) {
    const auto host = open({0, 0});
    page->addChild(host);
    const boost::shared_ptr<UIWindow> popupWindow = host->window();
    content->removeFromParent();
    // Not inside the removal: the close runs later on the main loop.
    EXPECT_FALSE(host->isClosed());
    EXPECT_TRUE(popupWindow->isOpen());
    ASSERT_TRUE(runUntil([&] { return host->isClosed(); }));
    EXPECT_FALSE(popupWindow->isOpen());
}

TEST_F(PopupHostWindowTest, LosingTheKeyboardInThePopupWindowClosesItWhenTheFlagsAskForIt) {
    const auto stays = open({0, 0});
    stays->setCloseFlags(PopupHost::ShowImmediately);
    stays->popupUI()->gainKeyFocus();
    stays->popupUI()->loseKeyFocus();
    mainLoop().runUntil([] { return false; }, 100ms);
    EXPECT_FALSE(stays->isClosed());
    stays->close();

    for (const std::uint32_t flags : {PopupHost::CloseOnBackdropClick, PopupHost::CloseOnDeactivate}) {
        const auto host = open({0, 0});
        host->setCloseFlags(flags);
        host->popupUI()->gainKeyFocus();
        host->popupUI()->loseKeyFocus();
        ASSERT_TRUE(runUntil([&] { return host->isClosed(); })) << flags;
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks the bar of six mode buttons: its layout and inherited look, which buttons are enabled,
 * the two dots, the requests sent by clicks and the pixels finally drawn. The bar reads the mode,
 * the start-up state and the issues from the fixture through callbacks. A test therefore sets
 * those fields first and then emits the mode change that makes the bar read them again; a
 * catalogue reload refreshes it too. Pending updates have to be processed before anything is
 * checked. Enabled states are compared as six digits in slot order, so one string covers the whole
 * bar.
 */
#include "frontend/top_bar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <boost/make_shared.hpp>

#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/source_folder.h"
#include "tests/support/test_fonts.h"
#include "ui/core/style_tags.h"
#include "ui/core/theme_colors.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/svg_drawing_reader.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/vector_drawing_writer.h"

namespace qm {
namespace {

// Buttons of TopBar::buttons, in order.
enum Slot { kInstall, kUpdate, kUninstall, kWarning, kHelp, kCog };
// Indexed by Slot, so the order must match the enum. The names appear only in failure messages.
const char* const kSlotNames[] = {"Install", "Update", "Uninstall", "warning", "?", "cog"};

// A disabled look no other style carries, so that inheriting it can be told apart.
gfx::ColorMatrix windowDisabledLook() {
    // The default matrix leaves colours as they are; the highlight test compares against it for
    // full colour. Setting (3, 3) to 0.25 cuts the alpha to a quarter.
    gfx::ColorMatrix matrix;
    matrix.at(3, 3) = 0.25f;
    return matrix;
}

// A row of the tables over what is installed.
struct DotCase {
    const char* name;
    // Product id to installed version; a product that is not listed counts as not installed.
    std::map<std::wstring, std::string> installed;
    // For example, "100111" means that Install, warning, "?" and cog are enabled while Update and
    // Uninstall are not.
    std::string enabled;  // slot order
    bool installDot;
    bool updateDot;
};

class TopBarTest : public test::ProductCatalogueFixture {
  protected:
    // Hides the base class's static function of the same name, so that one has to be called here
    // or its suite set-up would not run.
    static void SetUpTestSuite() {
        ProductCatalogueFixture::SetUpTestSuite();
        test::useTestFontSet();
    }

    TopBarTest() {
        // The bundle's own icons, as the build converts them.
        for (const char* icon : {"warning", "cog"}) {
            const auto svg = test::sourceFolder(__FILE__) / "../../app/icons" / (std::string(icon) + ".svg");
            std::ifstream in(svg);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Stored under the names that the bar's icon buttons ask for, such as
            // icons/warning.vec.
            resources_.write(std::string("icons/") + icon + ".vec", writeVectorDrawing(readSvgDrawing(text)));
        }
        // The root is 64 high and the bar 54, which leaves a strip of 10 below the bar where the
        // mouse can rest without hovering over a button.
        ui_->root()->setFixedSize(1000, 64);
        // Opaque black keeps the probes simple: the bar's half-transparent black and a button
        // without background both come out as plain black.
        ui_->root()->backgroundColor = 0xff000000;
        // Set on the root and not on the bar, so a button can show this look only by inheriting
        // it.
        ui_->root()->setStyle<styles::DisabledColorMatrix>(windowDisabledLook());
    }

    // The callbacks capture this and read the fields at each call, so a later change of mode_,
    // startupDone_ or hasIssues_ is seen at the next refresh. The bar has to be in the root before
    // settle, since styles and sizes come from there.
    boost::shared_ptr<TopBar> makeBar() {
        TopBar::Sources sources{[this] { return mode_; }, [this] { return startupDone_; },
                                [this] { return hasIssues_; }};
        const auto bar = boost::make_shared<TopBar>(std::move(sources), modeChanged_);
        bar->setHorizontalAlignment(UIComponent::kAlignFill);
        ui_->root()->addChild(bar);
        settle();
        return bar;
    }

    void setMode(InstallerMode mode) {
        // Set before the event goes out, because the bar asks its callback for the mode while it
        // handles the event.
        mode_ = mode;
        modeChanged_.emit(mode);
        settle();
    }

    void settle() { ui_->processPendingUpdates(); }

    // Clicks the middle of the target and then moves to (999, 63), the last point of the 1000 x 64
    // root and below the bar.
    void click(const UIComponent& target) {
        test::clickCentre(*ui_, target);
        // Away again, so no button stays hovered.
        ui_->dispatchMouseMoveTo(999, 63);
        settle();
    }

    // Sets what is installed, then checks bar_ at the next mode change.
    void expectDots(const DotCase& c);

    // The enabled state of every button as a string of 0 and 1 in slot order.
    static std::string enabledMask(const TopBar& bar) {
        std::string mask;
        for (const auto& button : bar.buttons())
            mask += button->isEnabled() ? '1' : '0';
        return mask;
    }

    // A picture of the bar as the window shows it, in the build folder.
    void writePicture(const std::string& name) {
        // The surface has the size of the whole root, so window coordinates can be looked up in
        // the picture.
        const gfx::ISize pixels = ui_->pixelSize();
        const auto surface = gfx::RasterSurface::make(pixels);
        // A failed ASSERT leaves only this helper, and the test then goes on with the picture it
        // had before, or with none.
        ASSERT_NE(surface, nullptr);
        ui_->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
        picture_ = surface->makeImageSnapshot();
        ASSERT_TRUE(picture_->writePng(name.c_str()));
    }
    // The colour of the last picture at a point inside the component, `inset` from its top left.
    gfx::Color pixelIn(const UIComponent& component, float inset = 3) const {
        // Needs a picture from writePicture first. Window coordinates serve directly as pixel
        // positions, with fractions cut off: 7.5 into a dot that starts at y = 10 gives 17.5 and
        // reads row 17. The default inset of 3 stays within the buttons' side padding of 20 and so
        // clear of text and icons.
        const gfx::Rect r = component.windowRect();
        return picture_->colorAt(int(r.left + inset), int(r.top + inset));
    }

    test::TestResources resources_;
    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    // The bar listens to this slot in place of a controller's, which lets the tests announce modes
    // without one.
    EventSlot<InstallerMode> modeChanged_;
    InstallerMode mode_ = InstallerMode::Startup;
    bool startupDone_ = false;
    // True from the start, so the warning button takes part in every test that does not switch it
    // off.
    bool hasIssues_ = true;
    std::shared_ptr<const gfx::Image> picture_;
    // Used by the tests that go through expectDots, which has no bar of its own. Declared last, it
    // is released before the slot and the UI it depends on.
    boost::shared_ptr<TopBar> bar_;
};

TEST_F(TopBarTest, BuildsTheButtonsWithTheLookTheyInheritFromTheBar) {
    const auto bar = makeBar();
    // Asserted, because the slots index this vector below.
    ASSERT_EQ(bar->buttons().size(), 6u);
    EXPECT_EQ(bar->size().height, 54);
    EXPECT_EQ(bar->size().width, 1000);
    EXPECT_EQ(bar->backgroundColor, 0x80000000u);

    const auto& b = bar->buttons();
    EXPECT_EQ(b[kInstall]->text(), L"Install");
    EXPECT_EQ(b[kUpdate]->text(), L"Update");
    EXPECT_EQ(b[kUninstall]->text(), L"Uninstall");
    EXPECT_EQ(b[kWarning]->icon(), L"icons/warning.vec");
    EXPECT_TRUE(b[kWarning]->text().empty());
    EXPECT_EQ(b[kHelp]->text(), L"?");
    EXPECT_EQ(b[kCog]->icon(), L"icons/cog.vec");
    EXPECT_TRUE(b[kCog]->text().empty());
    EXPECT_EQ(bar->alertButtons(), std::vector<boost::shared_ptr<TextButton>>{b[kWarning]});
    EXPECT_EQ(bar->warningButton(), b[kWarning]);

    // Pairs each button with the mode it stands for. The slot order differs from the order of
    // these rows, so comparing pointers catches two buttons that were swapped.
    const struct {
        InstallerMode mode;
        Slot slot;
    } slots[] = {{InstallerMode::SelectInstall, kInstall}, {InstallerMode::SelectUninstall, kUninstall},
                 {InstallerMode::Update, kUpdate},         {InstallerMode::Configure, kCog},
                 {InstallerMode::Diagnostics, kHelp},      {InstallerMode::Fix, kWarning}};
    for (const auto& s : slots)
        EXPECT_EQ(bar->modeButton(s.mode), b[s.slot]) << kSlotNames[s.slot];
    // Modes without a button give null, and so do the raw values 4 and 12.
    for (const InstallerMode empty : {InstallerMode::Idle, InstallerMode::Working, InstallerMode::Eula,
                                      InstallerMode::Startup, InstallerMode(4), InstallerMode(12)})
        EXPECT_FALSE(bar->modeButton(empty)) << int(empty);

    for (int slot = kInstall; slot <= kCog; ++slot) {
        SCOPED_TRACE(kSlotNames[slot]);
        const TextButton& button = *b[std::size_t(slot)];
        const StyleCollection& s = button.styles();
        EXPECT_EQ(s.value<styles::TextSize>(), 22);
        EXPECT_EQ(s.value<styles::TextLineHeight>(), 27);
        EXPECT_EQ(s.value<styles::TextWeight>(), 0);
        EXPECT_EQ(s.value<styles::TextColor>(), 0xffffffffu);
        EXPECT_EQ(s.value<styles::TextColorHover>(), 0xffffffffu);
        EXPECT_EQ(s.value<TextButton::HoveredBackgroundColor>(), 0xff222222u);
        // Buttons with text carry the icon scale too, since it reaches them from the bar; only the
        // warning has a value of its own.
        EXPECT_EQ(s.value<TextButton::IconScale>(), slot == kWarning ? 1.0f : 1.5f);
        EXPECT_EQ(button.size().height, 54) << "fills the bar's height";
        EXPECT_EQ(button.padding().left, 20);
        EXPECT_EQ(button.padding().right, 20);
    }
    // Left to right without gaps from the left end; the right group ends at the bar's right end.
    EXPECT_EQ(b[kInstall]->windowRect().left, 0);
    EXPECT_EQ(b[kUpdate]->windowRect().left, b[kInstall]->windowRect().right);
    EXPECT_EQ(b[kUninstall]->windowRect().left, b[kUpdate]->windowRect().right);
    EXPECT_EQ(b[kHelp]->windowRect().left, b[kWarning]->windowRect().right);
    EXPECT_EQ(b[kCog]->windowRect().left, b[kHelp]->windowRect().right);
    EXPECT_EQ(b[kCog]->windowRect().right, 1000);

    // Each dot: 15 x 15, round, orange, 5 from its button's right edge and 10 from its top.
    const struct {
        const boost::shared_ptr<UIComponent>& dot;
        Slot slot;
    } dots[] = {{bar->installDot(), kInstall}, {bar->updateDot(), kUpdate}};
    for (const auto& d : dots) {
        SCOPED_TRACE(kSlotNames[d.slot]);
        EXPECT_EQ(d.dot->parent(), b[d.slot]);
        EXPECT_EQ(d.dot->backgroundColor, 0xffff4500u);
        EXPECT_EQ(d.dot->size(), (gfx::Size{15, 15}));
        // A radius of 10 is more than half of the side, 7.5, so the corners meet and no straight
        // edge remains.
        EXPECT_EQ(d.dot->cornerRadii()[0], 10);
        const gfx::Rect in = d.dot->windowRect();
        const gfx::Rect button = b[d.slot]->windowRect();
        EXPECT_EQ(button.right - in.right, 5);
        EXPECT_EQ(in.top - button.top, 10);
    }
}

// Before the catalogue is loaded: nothing to install, update or uninstall. The reload refreshes.
TEST_F(TopBarTest, FollowsTheCatalogueReload) {
    // Set directly and without an event, because the bar reads its sources when it is built.
    mode_ = InstallerMode::Idle;
    startupDone_ = true;
    const auto bar = makeBar();
    // The three product buttons are off for want of products. The warning is on because hasIssues_
    // is true, and "?" and cog need no catalogue.
    EXPECT_EQ(enabledMask(*bar), "000111");
    EXPECT_EQ(bar->installDot()->visibility(), UIComponent::kHidden);
    EXPECT_EQ(bar->updateDot()->visibility(), UIComponent::kHidden);

    // No mode change follows here, so the new state can only come from the bar's own reaction to
    // the reload.
    loadCatalogue();
    settle();
    EXPECT_EQ(enabledMask(*bar), "100111") << "something to install, nothing installed";
    EXPECT_EQ(bar->installDot()->visibility(), UIComponent::kVisible);
    EXPECT_EQ(bar->updateDot()->visibility(), UIComponent::kHidden);
}

// Needs bar_ to be made and start-up to be done. The mode is already Idle from the second row on,
// but the event is emitted again each time and the bar refreshes on every one.
void TopBarTest::expectDots(const DotCase& c) {
    SCOPED_TRACE(c.name);
    setInstalled(c.installed);
    // Installed states are read at each refresh, not followed: they show at the next mode change.
    setMode(InstallerMode::Idle);
    EXPECT_EQ(enabledMask(*bar_), c.enabled);
    EXPECT_EQ(bar_->installDot()->visibility(), c.installDot ? UIComponent::kVisible : UIComponent::kHidden);
    EXPECT_EQ(bar_->updateDot()->visibility(), c.updateDot ? UIComponent::kVisible : UIComponent::kHidden);
}

// Runs rows of installed products against one bar, so a dot left over from the row before would
// show up as an error.
TEST_F(TopBarTest, DotsAndProductButtonsFollowWhatIsInstalled) {
    loadCatalogue();
    startupDone_ = true;
    bar_ = makeBar();
    // The Update button and its dot follow different rules. The button needs something installed;
    // the dot also needs the engine missing or behind the latest release. With core at 3.0.0 the
    // mask is "011111": Update can be used, but its dot is hidden. Install and its dot go
    // together: both are off once the engine's release offers nothing more, as with core at 2.0.0
    // and that release's products installed.
    const DotCase cases[] = {
        {"nothing installed", {}, "100111", true, false},
        {"products without an engine", {{L"synth", "1.0.0"}}, "111111", true, true},
        {"engine at an old release", {{L"core", "1.0.0"}}, "111111", true, true},
        // Release 3 holds nothing but the engine.
        {"engine at the latest release", {{L"core", "3.0.0"}}, "011111", false, false},
        // "old" is not in release 2, so it cannot be installed with that engine.
        {"everything the engine allows installed",
         {{L"core", "2.0.0"}, {L"synth", "2.0.0"}, {L"strings", "2.0.0"}, {L"delay", "2.0.0"}},
         "011111",
         false,
         true},
        {"every product installed",
         {{L"core", "1.0.0"},
          {L"synth", "1.0.0"},
          {L"strings", "1.0.0"},
          {L"old", "1.0.0"},
          {L"delay", "2.0.0"}},
         "011111",
         false,
         true},
    };
    for (const DotCase& c : cases)
        expectDots(c);
}

// No release to recommend: the Update dot stays hidden and Update keeps its own rule.
TEST_F(TopBarTest, OnlyPreviewReleasesHideTheUpdateDot) {
    std::string previews = test::kProductCatalogue;
    // Marks every release as a preview. The inserted text is 17 characters long, so the same date,
    // 10 characters long, now runs from at + 17 to at + 27. A step of 30 passes it; a step of 17
    // or less would find it again and never end.
    for (std::size_t at = 0; (at = previews.find("\"date\": 0,", at)) != std::string::npos; at += 30)
        previews.insert(at, "\"preview\": true, ");
    // The altered catalogue has to be in place before loadCatalogue asks for it.
    catalogueLoader_.answerWith(test::FakeFileFuture::withData(previews));
    loadCatalogue();
    // Confirms the premise: with previews alone there is no latest release, and the repository
    // throws. The bar has to cope with that during its refresh.
    ASSERT_THROW(repository_.latestRelease(), std::runtime_error);
    startupDone_ = true;
    bar_ = makeBar();
    // With the engine at 1.0.0, Update is enabled as in the other table, yet its dot stays hidden
    // because there is no release to compare with.
    const DotCase cases[] = {
        {"nothing installed", {}, "100111", true, false},
        {"engine installed", {{L"core", "1.0.0"}}, "111111", true, false},
        {"a product without an engine", {{L"synth", "1.0.0"}}, "111111", true, false},
    };
    for (const DotCase& c : cases)
        expectDots(c);
}

// Walks the modes in one bar, so each row also checks that the previous highlight was undone.
TEST_F(TopBarTest, FollowsTheModeWithHighlightAndEnabledStates) {
    loadCatalogue();
    // Installable, installed and an engine behind the latest release: every product action has a reason.
    setInstalled({{L"core", "1.0.0"}, {L"synth", "1.0.0"}});
    const auto bar = makeBar();
    // Taken from the theme and not written out, as no alert colour is set on the root or the bar
    // here.
    const gfx::Color alert = themeColors().alert;
    struct Case {
        InstallerMode mode;
        bool startupDone;
        int highlighted;  // slot, or -1
        std::string enabled;
    };
    // Before start-up is done every mode gives "000000", even Configure with its highlighted cog.
    // Afterwards a mode with a button disables just that button: Update is slot 1, hence "101111".
    // Idle leaves all six enabled, while Working, Eula and Startup disable them all.
    const Case cases[] = {
        {InstallerMode::Startup, false, -1, "000000"},
        {InstallerMode::Eula, false, -1, "000000"},
        {InstallerMode::Configure, false, kCog, "000000"},  // the first-run configuration
        {InstallerMode::Idle, true, -1, "111111"},
        {InstallerMode::SelectInstall, true, kInstall, "011111"},
        {InstallerMode::SelectUninstall, true, kUninstall, "110111"},
        {InstallerMode::Update, true, kUpdate, "101111"},
        {InstallerMode::Working, true, -1, "000000"},
        {InstallerMode::Configure, true, kCog, "111110"},
        {InstallerMode::Diagnostics, true, kHelp, "111101"},
        {InstallerMode::Fix, true, kWarning, "111011"},
        {InstallerMode::Eula, true, -1, "000000"},
        {InstallerMode::Startup, true, -1, "000000"},
        {InstallerMode::Idle, true, -1, "111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(int(c.mode)) + (c.startupDone ? " after start-up" : ""));
        // Has to precede setMode, whose event makes the bar read it.
        startupDone_ = c.startupDone;
        setMode(c.mode);
        EXPECT_EQ(enabledMask(*bar), c.enabled);
        for (int slot = kInstall; slot <= kCog; ++slot) {
            SCOPED_TRACE(kSlotNames[slot]);
            const TextButton& button = *bar->buttons()[std::size_t(slot)];
            const StyleCollection& s = button.styles();
            // A row with -1 matches no slot, so none of its buttons may be highlighted.
            const bool highlighted = slot == c.highlighted;
            // The highlighted button is drawn at full colour although disabled; the others take the
            // window's disabled look.
            EXPECT_EQ(s.value<styles::DisabledColorMatrix>(),
                      highlighted ? gfx::ColorMatrix() : windowDisabledLook());
            // The warning keeps its alert colour even in Fix, its own mode, where another button
            // would turn 0xff222222. Buttons that are not highlighted are fully transparent.
            const gfx::Color background = slot == kWarning ? alert : highlighted ? 0xff222222 : 0x00000000;
            EXPECT_EQ(s.value<TextButton::BackgroundColor>(), background);
            EXPECT_EQ(button.backgroundColor, background) << "what is painted";
            // Only a disabled button is sure to have a layer paint, so the filter is looked at
            // only here. It must be the very matrix the style gives: unchanged colours for the
            // highlighted button, the window's look for the others.
            if (!button.isEnabled()) {
                ASSERT_TRUE(button.hasLayerPaint());
                EXPECT_EQ(button.layerPaint().colorFilter(), s.value<styles::DisabledColorMatrix>());
            }
        }
    }
}

TEST_F(TopBarTest, TheWarningTakesTheBarsAlertColourAndCollapsesWithoutIssues) {
    mode_ = InstallerMode::Idle;
    startupDone_ = true;
    const auto bar = makeBar();
    const auto& b = bar->buttons();
    EXPECT_TRUE(b[kWarning]->isVisible());
    EXPECT_EQ(b[kWarning]->windowRect().right, b[kHelp]->windowRect().left);

    // Set on the bar itself, this overrides the theme's colour for the button below it.
    bar->setStyle<styles::AlertColor>(0xff00a0ff);
    // Takes effect only with the mode change that follows. Fix is chosen because there the
    // highlight would compete with the alert colour.
    hasIssues_ = false;
    setMode(InstallerMode::Fix);
    EXPECT_EQ(b[kWarning]->styles().value<TextButton::BackgroundColor>(), 0xff00a0ffu) << "not the highlight";
    // A collapsed button takes up no room, so "?" moves to the start of the right group while the
    // cog stays at the bar's end.
    EXPECT_EQ(b[kWarning]->visibility(), UIComponent::kCollapsed);
    EXPECT_EQ(b[kHelp]->windowRect().left, b[kHelp]->parent()->windowRect().left)
        << "\"?\" first on the right";
    EXPECT_EQ(b[kCog]->windowRect().right, 1000);

    // The way back matters as well: the same button must reappear in its old place.
    hasIssues_ = true;
    setMode(InstallerMode::Idle);
    EXPECT_TRUE(b[kWarning]->isVisible());
    EXPECT_EQ(b[kWarning]->windowRect().left, b[kHelp]->parent()->windowRect().left);
}

TEST_F(TopBarTest, AClickOnAnEnabledButtonRequestsItsMode) {
    loadCatalogue();
    // A product without the engine gives every product action something to do, so all six buttons
    // are enabled in Idle.
    setInstalled({{L"synth", "1.0.0"}});
    mode_ = InstallerMode::Idle;
    startupDone_ = true;
    const auto bar = makeBar();
    std::vector<InstallerMode> requested;
    // The connection lasts as long as this token, whose value has no meaning. Declared after the
    // vector, it goes first, so the handler cannot write to a destroyed one.
    const auto token = boost::make_shared<const int>(0);
    bar->requested.connect(token, [&requested](InstallerMode mode) { requested.push_back(mode); });

    const auto& b = bar->buttons();
    // A click only asks for a mode. Nothing here answers the request, so mode_ stays Idle and the
    // later buttons are still enabled when their turn comes.
    for (int slot = kInstall; slot <= kCog; ++slot)
        click(*b[std::size_t(slot)]);
    EXPECT_EQ(requested, (std::vector<InstallerMode>{InstallerMode::SelectInstall, InstallerMode::Update,
                                                     InstallerMode::SelectUninstall, InstallerMode::Fix,
                                                     InstallerMode::Diagnostics, InstallerMode::Configure}));

    // The highlighted button and the disabled ones do nothing.
    requested.clear();
    // Announces a mode through modeChanged_, which must not come back as a request from the bar.
    setMode(InstallerMode::Diagnostics);
    click(*b[kHelp]);
    setMode(InstallerMode::Working);
    for (const auto& button : b)
        click(*button);
    EXPECT_TRUE(requested.empty());
}

// Both events the bar listens to are sent after its end; a connection that outlived it would call
// into a destroyed object.
TEST_F(TopBarTest, EventsAfterTheBarIsGoneReachNothing) {
    boost::weak_ptr<TopBar> gone;
    {
        const auto bar = makeBar();
        // Drops the root's reference, so the local pointer is the last one and the bar dies at the
        // closing brace.
        bar->removeFromParent();
        gone = bar;
    }
    // If something still held the bar, the events below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(gone.expired());
    setMode(InstallerMode::Idle);
    loadCatalogue();
}

// Pictures of the bar in the build folder (top_bar_<state>.png), with probes of what they must show.
TEST_F(TopBarTest, DrawsHighlightAlertAndDotsAsTheWindowShowsThem) {
    loadCatalogue();
    // Installing a product without the engine makes both dots show in the pictures.
    setInstalled({{L"synth", "1.0.0"}});
    const auto bar = makeBar();
    const auto& b = bar->buttons();
    // Half of the dot's 15 pixels, well away from the softened edge.
    const auto dotCentre = [this](const UIComponent& dot) { return pixelIn(dot, 7.5f); };

    startupDone_ = true;
    setMode(InstallerMode::Idle);
    writePicture("top_bar_idle.png");
    EXPECT_EQ(pixelIn(*b[kInstall]), 0xff000000u) << "transparent over the black window";
    EXPECT_EQ(dotCentre(*bar->installDot()), 0xffff4500u);
    EXPECT_EQ(dotCentre(*bar->updateDot()), 0xffff4500u);
    // The picture is opaque over the black window, so the alpha byte is set to ff in the expected
    // colour.
    EXPECT_EQ(pixelIn(*b[kWarning]), themeColors().alert | 0xff000000u);

    setMode(InstallerMode::SelectInstall);
    writePicture("top_bar_install.png");
    EXPECT_EQ(pixelIn(*b[kInstall]), 0xff222222u);
    // The dot is drawn together with its button, so it keeps its colour only because the
    // highlighted button has the unchanged matrix.
    EXPECT_EQ(dotCentre(*bar->installDot()), 0xffff4500u) << "at full colour although disabled";

    setMode(InstallerMode::Working);
    writePicture("top_bar_working.png");
    // Here Update is disabled without a highlight. A quarter of the alpha over black dims the
    // orange from ff4500 to roughly 401100.
    EXPECT_NE(dotCentre(*bar->updateDot()), 0xffff4500u) << "through the window's disabled look";

    setMode(InstallerMode::Fix);
    writePicture("top_bar_fix.png");
    EXPECT_EQ(pixelIn(*b[kWarning]), themeColors().alert | 0xff000000u);

    // The state of a first run: start-up is not finished and there are no issues, so the warning
    // is collapsed and every button disabled. The cog still shows its highlight, while "?" lets
    // the black window through.
    startupDone_ = false;
    hasIssues_ = false;
    setMode(InstallerMode::Configure);
    writePicture("top_bar_first_run.png");
    EXPECT_EQ(pixelIn(*b[kCog]), 0xff222222u);
    EXPECT_EQ(pixelIn(*b[kHelp]), 0xff000000u);
}

}  // namespace
}  // namespace qm

/*
 * Drives the ConfigurationScreen with clicks and keys, in its first-run form and in its settings
 * form with Cancel. The fixture opens a screen on a registered Configuration and records what the
 * screen's applied and done signals deliver. Toggles change the screen's working copy, and only
 * the primary button sends that copy out, so the tests compare three things: the registered
 * configuration, the working copy and the emitted one. Layout, scrolling and keyboard focus are
 * checked on the same live screen.
 */
#include "frontend/configuration_screen.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "frontend/format_configuration.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/screen_fixture.h"
#include "ui/core/key_codes.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"

namespace qm {
namespace {

// Throws when the format has no location, so a missing row can't pass for a disabled one. With
// several rows of a format the first would decide.
bool enabledOf(const Configuration& configuration, PluginFormat format) {
    for (const InstallLocation& location : configuration.locations) {
        if (location.format == format)
            return location.enabled;
    }
    throw std::logic_error("no row of that format");
}

// The two ways to open the screen differ in title, caption and the Cancel button. A test that
// needs another starting configuration changes registered before it opens one.
class ConfigurationScreenTest : public test::ScreenFixture {
  protected:
    boost::shared_ptr<ConfigurationScreen> firstRun() { return open(L"Hello!", L"Done", false); }
    boost::shared_ptr<ConfigurationScreen> settings() { return open(L"Settings", L"Apply", true); }

    boost::shared_ptr<ConfigurationScreen> open(const std::wstring& title, const std::wstring& caption,
                                                bool showCancel) {
        auto screen = boost::make_shared<ConfigurationScreen>(title, caption, registered, showCancel);
        // Both signals are connected before the screen is shown, so nothing it sends can be
        // missed. The lambda's parameter hides the member of the same name, hence the this->.
        screen->applied.connect(token, [this](Configuration emitted) { this->emitted = emitted; });
        screen->done.connect(token, [this] { ++dones; });
        show(screen);
        return screen;
    }

    // The check box of a format's row.
    static TextButton& box(const ConfigurationScreen& screen, const std::wstring& caption) {
        // Finds the box by its caption, as a user would, and throws if there is none. The result
        // refers into the screen, so the screen has to be kept while it is used.
        for (const auto& row : screen.rows()) {
            if (row->checkbox()->text() == caption)
                return *row->checkbox();
        }
        throw std::logic_error("no such row");
    }

    // The configuration the screens are opened on; the tests compare it with an earlier copy to
    // show that the screen doesn't write to it.
    Configuration registered;
    // Stays empty until applied fires, so "nothing was emitted" can be checked directly.
    std::optional<Configuration> emitted;
    // A count and not a flag, so that a done fired twice would be noticed.
    int dones = 0;
};

TEST_F(ConfigurationScreenTest, TheFirstRunGreetsWithTheFourFormatsAndAnEnabledDone) {
    const auto screen = firstRun();
    EXPECT_EQ(screen->backgroundColor, 0xff222222u);
    const auto title = find<Label>(screen, L"Hello!");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->styles().value<styles::TextSize>(), 33);
    EXPECT_EQ(title->styles().value<styles::TextWeight>(), 0);
    const auto prompt = find<Label>(screen, L"Select which plugin formats to install:");
    ASSERT_TRUE(prompt);
    EXPECT_NEAR(prompt->windowRect().left, 65 + 60, 0.5);
    EXPECT_NEAR(title->windowRect().top, 70, 0.5);

    std::vector<std::wstring> captions;
    for (const auto& row : screen->rows())
        captions.push_back(row->checkbox()->text());
    // Compares the whole list, so the order of the rows counts as well as their captions.
    EXPECT_EQ(captions, (std::vector<std::wstring>{L"AU", L"VST", L"VST3", L"AAX"}));
    EXPECT_EQ(screen->validators().size(), 4u);
    for (std::size_t i = 1; i < screen->rows().size(); ++i) {
        EXPECT_GT(screen->rows()[i]->windowRect().top, screen->rows()[i - 1]->windowRect().bottom)
            << "rows stand one below the other";
    }
    // The folder is read from the registered configuration instead of being spelled out, because
    // the expected text has to follow whatever folder is set there.
    EXPECT_TRUE(findText(screen, L"AU plugins are installed in " +
                                     utf8ToWide(test::rowOf(registered, PluginFormat::AU).folder.string())));

    EXPECT_FALSE(findText(screen, L"Cancel"));
    const auto done = find<TextButton>(screen, L"Done");
    // The button found by its caption must be the same object as primaryButton(), since the other
    // tests click through that accessor.
    ASSERT_EQ(done, screen->primaryButton());
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(done->styles().value<TextButton::BackgroundColor>(), 0xff4cbf4au);
    EXPECT_NEAR(done->windowRect().bottom, kHeight - 10, 0.5) << "in the bar at the foot";
    render("configuration-first-run.png");
    expectIdle();
}

TEST_F(ConfigurationScreenTest, TheSettingsOfferCancelBeforeApply) {
    const auto screen = settings();
    EXPECT_TRUE(find<Label>(screen, L"Settings"));
    const auto cancel = find<TextButton>(screen, L"Cancel");
    const auto apply = find<TextButton>(screen, L"Apply");
    ASSERT_TRUE(cancel && apply);
    EXPECT_LT(cancel->windowRect().right, apply->windowRect().left);
    // The cast gives null if the button's parent is of another type, which the assertion catches
    // before the bar's size is read.
    const auto bar = boost::dynamic_pointer_cast<ButtonBar>(apply->parent());
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->size().width, kWidth);
    render("configuration-settings.png");
}

TEST_F(ConfigurationScreenTest, TheSmallestWindowScrollsTheRowsAndKeepsTheBarBelow) {
    // The window shrinks before the screen opens, so the page is laid out for a height of 400 from
    // the start.
    ui->root()->setFixedSize(1000, 400);
    const auto screen = firstRun();
    click(box(*screen, L"VST"));
    Scroller* scroller = nullptr;
    // Climbs from the first row through its parents until one is a Scroller. It also ends at the
    // top of the tree, leaving the pointer null for the assertion below.
    for (auto at = screen->rows().front()->parent(); at && !scroller; at = at->parent())
        scroller = dynamic_cast<Scroller*>(at.get());
    ASSERT_TRUE(scroller);
    EXPECT_LT(scroller->minOffset(), 0) << "the page is longer than the view";
    EXPECT_NEAR(screen->primaryButton()->windowRect().bottom, 400 - 10, 0.5);
    // The view ends at 344, which is 56 above the window's foot, so scrolled rows don't run under
    // the button bar.
    EXPECT_NEAR(scroller->windowRect().bottom, 400 - 56, 0.5);
    render("configuration-small.png");

    // Asks for far more than the page is long. The offset has to be held at its limit; otherwise
    // the last row would end up high above the window and its top would be negative.
    scroller->setScrollOffset(false, -100000);
    settle();
    const gfx::Rect last = screen->rows().back()->windowRect();
    EXPECT_GT(last.top, 0);
    EXPECT_LE(last.bottom, scroller->windowRect().bottom) << "the last row scrolls into view";
    render("configuration-small-scrolled.png");
}

TEST_F(ConfigurationScreenTest, ThePrimaryButtonFollowsTheTogglesInBothVariants) {
    // Steps build on one another. AU and VST3 are on at first; turning VST on and off again leaves
    // the same two, yet Apply stays enabled, because changed() doesn't compare with the start.
    // Switching off AU and then VST3 leaves nothing on, and both variants disable their button.
    struct Step {
        std::wstring toggle;  // empty: the state right after opening
        bool firstRunEnabled;
        bool settingsEnabled;
    };
    // AU and VST3 start on.
    const std::vector<Step> steps = {
        {L"", true, false},      {L"VST", true, true}, {L"VST", true, true},   {L"AU", true, true},
        {L"VST3", false, false}, {L"AAX", true, true}, {L"AAX", false, false},
    };
    for (const bool showCancel : {false, true}) {
        SCOPED_TRACE(showCancel ? "settings" : "first run");
        const auto screen = showCancel ? settings() : firstRun();
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "after toggling '" << wideToUtf8(step.toggle) << "'");
            if (!step.toggle.empty())
                click(box(*screen, step.toggle));
            EXPECT_EQ(screen->primaryButton()->isEnabled(),
                      showCancel ? step.settingsEnabled : step.firstRunEnabled);
            // The first run counts as changed from the beginning, so its button needs only one
            // format to be on. The settings need a first toggle as well.
            EXPECT_EQ(screen->changed(), !showCancel || !step.toggle.empty());
        }
        // Takes the first variant out of the window before the second one opens. Nothing was
        // applied, so the second starts from the same registered values.
        screen->removeFromParent();
    }
}

TEST_F(ConfigurationScreenTest, ApplyHandsOnALoadedCopyWithEveryLocationAndLeavesTheRegisteredOneAlone) {
    // None of the four boxes stands for this value, so it has to travel through the screen
    // untouched.
    registered.startMenu = false;
    ASSERT_FALSE(registered.loaded);
    // A copy made before the screen exists, as the reference for both the emitted and the
    // registered configuration.
    const Configuration before = registered;
    const auto screen = firstRun();
    click(box(*screen, L"VST"));
    click(box(*screen, L"AU"));
    click(*screen->primaryButton());

    ASSERT_TRUE(emitted);
    EXPECT_TRUE(emitted->loaded);
    EXPECT_FALSE(emitted->startMenu);
    // Must hold before the loop, which reads both lists with the same index.
    ASSERT_EQ(emitted->locations.size(), before.locations.size());
    for (std::size_t i = 0; i < before.locations.size(); ++i) {
        const InstallLocation& was = before.locations[i];
        const InstallLocation& now = emitted->locations[i];
        SCOPED_TRACE(wideToUtf8(was.displayName));
        EXPECT_EQ(now.format, was.format);
        EXPECT_EQ(now.folder, was.folder);
        // The row captioned "VST" is the VST2 format. It and AU were clicked once each, so those
        // two must be reversed and the other locations equal to before.
        const bool flipped = was.format == PluginFormat::VST2 || was.format == PluginFormat::AU;
        EXPECT_EQ(now.enabled, flipped ? !was.enabled : was.enabled) << "engine and banks pass unchanged";
    }
    EXPECT_TRUE(screen->configuration().loaded) << "the working copy stays loaded";
    EXPECT_FALSE(registered.loaded);
    for (std::size_t i = 0; i < before.locations.size(); ++i)
        EXPECT_EQ(registered.locations[i].enabled, before.locations[i].enabled);
    // Applying doesn't fire done as well; the two signals are separate.
    EXPECT_EQ(dones, 0);
}

TEST_F(ConfigurationScreenTest, CancelFiresDoneAndEmitsNothing) {
    const Configuration before = registered;
    const auto screen = settings();
    // Makes a change first, so that Cancel has something to drop and a leak into the registered
    // configuration would show.
    click(box(*screen, L"AAX"));
    click(*find<TextButton>(screen, L"Cancel"));
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(emitted);
    EXPECT_EQ(enabledOf(registered, PluginFormat::AAX), enabledOf(before, PluginFormat::AAX));
}

TEST_F(ConfigurationScreenTest, ReturnOnlyTakesTheFocusBackWhileThePrimaryButtonIsEnabled) {
    const auto screen = firstRun();
    TextButton& vst = box(*screen, L"VST");
    click(vst);
    ASSERT_TRUE(vst.isFocused());
    // The primary button is enabled here, yet Return neither presses it nor toggles the box: it
    // only moves the focus to the screen, so applying takes a further action.
    press(keys::Enter);
    EXPECT_EQ(ui->focused(), screen) << "the focused box lets go";
    EXPECT_TRUE(enabledOf(screen->configuration(), PluginFormat::VST2)) << "Return toggles nothing";
    EXPECT_FALSE(emitted);

    // Everything off: the button is disabled and Return does nothing at all.
    click(box(*screen, L"VST"));
    click(box(*screen, L"AU"));
    TextButton& vst3 = box(*screen, L"VST3");
    click(vst3);
    ASSERT_FALSE(screen->primaryButton()->isEnabled());
    // Clicking the box gave it the focus. The check makes sure of that, or the one after Return
    // would prove nothing.
    ASSERT_TRUE(vst3.isFocused());
    press(keys::Enter);
    EXPECT_TRUE(vst3.isFocused());
    EXPECT_FALSE(enabledOf(screen->configuration(), PluginFormat::VST3));
    EXPECT_FALSE(screen->primaryButton()->isEnabled());
    EXPECT_FALSE(emitted);
}

TEST_F(ConfigurationScreenTest, TabCyclesThroughTheBoxesAndButtonsWithoutLeavingTheScreen) {
    // A focusable button beside the screen, placed ahead of it in the root. If Tab could leave the
    // screen, the focus would have somewhere to go and the loop would notice.
    const auto outside = boost::make_shared<TextButton>();
    outside->setText(L"Outside");
    outside->setFocusableWhenEnabled(true);
    ui->root()->insertChild(0, outside);
    const auto screen = settings();
    click(box(*screen, L"VST"));  // enables Apply
    ASSERT_TRUE(screen->primaryButton()->isEnabled());

    std::set<UIComponent*> visited;
    // Twelve presses go round the six stops twice, so the wrap from the last back to the first is
    // covered too.
    for (int i = 0; i < 12; ++i) {
        press(keys::Tab);
        const auto focused = ui->focused();
        ASSERT_TRUE(focused);
        ASSERT_TRUE(focused->isDescendantOf(screen, false)) << "step " << i;
        visited.insert(focused.get());
    }
    // A set keeps each component once, so the second round adds nothing. The sixth stop depends on
    // Apply having been enabled by the click above.
    EXPECT_EQ(visited.size(), 6u) << "four boxes, Cancel and Apply";
    EXPECT_TRUE(visited.count(screen->primaryButton().get()));
}

TEST_F(ConfigurationScreenTest, WithoutConfigurableLocationsThereIsNothingToApply) {
    // Removes the locations that get a row and a box. Those not configurable stay, so the list
    // need not be empty while the screen has no rows.
    std::erase_if(registered.locations,
                  [](const InstallLocation& location) { return location.configurable; });
    const auto screen = firstRun();
    EXPECT_TRUE(screen->rows().empty());
    EXPECT_TRUE(screen->validators().empty());
    EXPECT_FALSE(screen->primaryButton()->isEnabled());
    // A click on the disabled button must send nothing, even though a first run counts as changed.
    click(*screen->primaryButton());
    EXPECT_FALSE(emitted);
}

}  // namespace
}  // namespace qm

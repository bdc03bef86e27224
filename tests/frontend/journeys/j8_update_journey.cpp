// J8, moving the installation to another release: with Alpha Synth and Beta Delay at 2.0.0 the update
// screen chooses the installed latest release and keeps Update off; 1.0.0 warns that Beta Delay goes
// and Update moves everything there, greying Beta Delay's tile; reopened, 2.0.0 is offered with the version 2
// band; previews shown choose 3.0.0 with its notice, whose link writes a bug report mail; the setting
// outlives the screen.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "engine/plugin.h"
#include "frontend/main_screen.h"
#include "frontend/plugin_item.h"
#include "frontend/release_info_item.h"
#include "frontend/update_screen.h"
#include "frontend/version_item.h"
#include "platform/linux/bundle_info.h"
#include "platform/linux/os_version.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/bundle_fixture.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "tests/support/temp_folder.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/tool_tip.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/warning_container.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// Compared with the whole label text, line break included, so a second product in the list would
// fail the comparison.
const std::wstring kRemovedBeta =
    L"These products are not available in the selected release, and will be uninstalled:\nBeta Delay";

// Null both without a running controller and while no update screen is up, so the polls below also
// use it to see that the screen has closed. The helpers that dereference the result need the
// screen to be open.
boost::shared_ptr<UpdateScreen> updateScreen() {
    SuperSoaker* controller = test::runningController();
    return controller ? boost::dynamic_pointer_cast<UpdateScreen>(controller->screen(InstallerMode::Update))
                      : nullptr;
}

// Main thread: the listed rows as "label text", the chosen one marked "*".
std::vector<std::wstring> listedRows() {
    std::vector<std::wstring> rows;
    // Items that take no space are left out. The 3.0.0 preview has an item from the start but
    // appears here only once previews are shown. A chosen row reads "*2.0.0 - Latest", an unchosen
    // one "1.0.0".
    for (const auto& item : updateScreen()->versionItems) {
        if (item->takesSpace())
            rows.push_back((item->selected ? L"*" : L"") + item->label()->text());
    }
    return rows;
}

// A collapsed warning counts as empty even if its label still holds text, so L"" means that the
// user sees no warning.
std::wstring warningText(const WarningContainer& warning) {
    return warning.isExpanded() ? warning.label()->text() : L"";
}

// Main thread: where the link of the preview notice is on the screen, in device pixels.
std::optional<std::pair<int, int>> noticeLinkOnScreen() {
    for (const auto& block : updateScreen()->releaseInfoItems) {
        if (!block->takesSpace() || block->notesList()->children().empty())
            continue;
        const auto notice = boost::dynamic_pointer_cast<Label>(block->notesList()->children().front());
        // rfind with position 0 matches only at the start of the text, so this is a prefix test.
        // Blocks whose first note is something else are passed over.
        if (!notice || notice->text().rfind(L"This is an update preview", 0) != 0)
            continue;
        for (const LabelLine& line : notice->lines()) {
            for (const LabelRun& run : line.runs) {
                // Runs refer to their span by index, and a span with an empty link is plain text.
                // The first run that has a link is the one to click.
                if (line.spans[std::size_t(run.spanIndex)].link.empty())
                    continue;
                const std::optional<gfx::IRect> window = test::installerWindowRect();
                SuperSoaker* controller = test::runningController();
                // Device pixels per layout unit, taken from the widths: a surface 1600 pixels wide
                // over a root 800 units wide gives 2.
                const float scale =
                    float(controller->ui()->pixelSize().width) / controller->ui()->root()->size().width;
                const gfx::Rect at = notice->windowRect();
                const gfx::Point centre = run.box.center();
                // The run's box is relative to the label and the label's rectangle to the window,
                // so both are added before scaling. With the window at 100, the label at 20, the
                // run's centre at 30 and a scale of 2, x is 100 + 50 * 2 = 200.
                return std::make_pair(window->left + int((at.left + centre.x) * scale),
                                      window->top + int((at.top + centre.y) * scale));
            }
        }
    }
    // No notice or no laid out link yet; the caller polls until there is a position.
    return std::nullopt;
}

// Main thread: the product list's tile of Beta Delay.
boost::shared_ptr<PluginItem> betaTile() {
    for (const auto& tile : test::runningController()->mainScreen()->tiles()) {
        if (tile->plugin()->displayName() == L"Beta Delay")
            return tile;
    }
    // Reached when no tile has that display name; the test asserts the tile before using it.
    return nullptr;
}

// Driver thread: clicks the middle of the update screen's button with the caption (the top bar and
// the product list's action bar have an Update and a Cancel too).
void clickScreenButton(test::JourneyDriver& driver, const std::wstring& caption) {
    // Search and conversion to screen pixels happen in one step on the main thread, where the
    // layout lives; just the two numbers come back for the mouse. The search starts at the update
    // screen, and a caption missing there would be dereferenced as null.
    const auto at = driver.onMainThread([&] {
        SuperSoaker* controller = test::runningController();
        const gfx::IRect window = *test::installerWindowRect();
        const float scale =
            float(controller->ui()->pixelSize().width) / controller->ui()->root()->size().width;
        const gfx::Point centre = test::findText(updateScreen(), caption)->windowRect().center();
        return std::make_pair(window.left + int(centre.x * scale), window.top + int(centre.y * scale));
    });
    driver.input().moveTo(at.first, at.second);
    driver.input().click(1);
}

// Driver thread: the window's pixels as the screen shows them.
std::vector<std::uint32_t> windowPixels(test::JourneyDriver& driver) {
    const gfx::IRect rect = *driver.onMainThread([] { return test::installerWindowRect(); });
    return driver.input().capture(rect.left, rect.top, int(rect.width()), int(rect.height()));
}

// Driver thread: waits until the window shows something else than `before` and then the same in two
// looks in a row: the change has been drawn and its fades have ended.
bool waitUntilRedrawn(test::JourneyDriver& driver, const std::vector<std::uint32_t>& before) {
    // `before` has to be captured ahead of the action, or a quick redraw would already be part of
    // it and no change would be seen. Looks of A, B, C, C starting from A return true at the
    // second C: B sets `changed`, C differs from B, and the last look equals the one before.
    std::vector<std::uint32_t> last = before;
    bool changed = false;
    return test::waitUntil([&] {
        std::vector<std::uint32_t> now = windowPixels(driver);
        const bool steady = changed && now == last;
        // Once set it stays set, so a window that changes and then returns to its first look also
        // counts as redrawn.
        changed = changed || now != before;
        last = std::move(now);
        return steady;
    });
}

// Driver thread: waits until the window shows the same in two looks in a row.
bool waitUntilSteady(test::JourneyDriver& driver) {
    // Needs no change, so a window that is already still passes at the first look. Callers
    // therefore wait for the expected state first, or this could succeed before a fade has begun.
    std::vector<std::uint32_t> last = windowPixels(driver);
    return test::waitUntil([&] {
        std::vector<std::uint32_t> now = windowPixels(driver);
        const bool steady = now == last;
        last = std::move(now);
        return steady;
    });
}

TEST(J8Update, ChoosesMovesAndRemembersPreviews) {
    test::Journey journey("j8-update");
    const boost::filesystem::path plugIns = journey.sandbox().root() / "Library/Audio/Plug-Ins";
    // The component folder is given explicitly while VST3 is enabled without a path, so the VST3
    // bundles below have to lie where the installer looks by default.
    journey.sandbox().writeConfiguration(R"({"component_enabled": "true", "component_path": ")" +
                                         (plugIns / "Components").string() + R"(", "vst3_enabled": "true"})");
    const fs::path engine = journey.sandbox().dataFolder() / "Anvilbase.core";
    // Two products in two formats make four bundles, written straight to disk with the engine at
    // the same version. The run then starts from a complete 2.0.0 installation without having
    // installed it.
    for (const char* name : {"Alpha", "Beta"}) {
        test::writeBundle(plugIns / "Components" / (std::string(name) + ".component"), "2.0.0");
        test::writeBundle(plugIns / "VST3/Quillmarsh" / (std::string(name) + ".vst3"), "2.0.0");
    }
    test::writeBundle(engine, "2.0.0");
    const fs::path settings = journey.sandbox().dataFolder() / "installer.conf";

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            test::clickText(driver, L"Update");
            ASSERT_TRUE(test::waitForText(driver, L"2.0.0 - Latest - Installed"));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Update to version", 0xff222222));
            driver.onMainThread([] {
                EXPECT_EQ(test::runningController()->mode(), InstallerMode::Update);
                // The newest release comes first. 3.0.0 is missing because its row is still
                // collapsed.
                EXPECT_EQ(listedRows(),
                          (std::vector<std::wstring>{L"*2.0.0 - Latest - Installed", L"1.0.0"}));
                const auto& screen = *updateScreen();
                // The chosen release is the installed one, so there is nothing to move.
                EXPECT_FALSE(screen.updateButton->isEnabled());
                EXPECT_FALSE(screen.releaseInfoItems.front()->takesSpace()) << "the 3.0.0 preview's notes";
                EXPECT_TRUE(test::findText(screen.releaseNotesList, L"2022-04-15"));
                EXPECT_TRUE(test::findText(screen.releaseNotesList, L"2020-09-13"));
                EXPECT_TRUE(test::findText(screen.releaseNotesList, L"Plug 2 and Plug 10"));
                EXPECT_TRUE(test::findText(screen.releaseNotesList, L"Alpha Synth arrives"));
            });
            driver.screenshot("opened");

            // Each step that ends in waitUntilRedrawn first takes a fresh capture, since the
            // pixels of an earlier step would differ at once.
            std::vector<std::uint32_t> before = windowPixels(driver);
            test::clickText(driver, L"1.0.0");
            ASSERT_TRUE(driver.waitFor([] { return updateScreen()->updateButton->isEnabled(); }));
            driver.onMainThread([] {
                const auto& screen = *updateScreen();
                EXPECT_EQ(warningText(*screen.removedPluginsWarning), kRemovedBeta);
                // The major version warning belongs to moving up to version 2; going from 2.0.0
                // down to 1.0.0 must not show it.
                EXPECT_EQ(warningText(*screen.majorVersionWarning), L"");
            });
            ASSERT_TRUE(waitUntilRedrawn(driver, before));
            driver.screenshot("older-chosen");

            clickScreenButton(driver, L"Update");
            // The files themselves are polled, with all conditions in one look because the run
            // changes them one after another. The engine and both Alpha bundles must report
            // 0x10000, the value expected for 1.0.0, and both Beta bundles must be gone. The run
            // gets a longer limit than the other waits.
            ASSERT_TRUE(driver.waitFor(
                [&] {
                    return BundleInfo::fromBundle(engine).version == 0x10000 &&
                           BundleInfo::fromBundle(plugIns / "Components/Alpha.component").version ==
                               0x10000 &&
                           BundleInfo::fromBundle(plugIns / "VST3/Quillmarsh/Alpha.vst3").version ==
                               0x10000 &&
                           !fs::exists(plugIns / "Components/Beta.component") &&
                           !fs::exists(plugIns / "VST3/Quillmarsh/Beta.vst3");
                },
                std::chrono::seconds(60)));
            EXPECT_FALSE(driver.onMainThread([] { return bool(updateScreen()); }));
            ASSERT_TRUE(test::waitForText(driver, L"Done!"));
            ASSERT_TRUE(test::waitUntilDrawn(driver, L"Done!"));
            EXPECT_EQ(driver.onMainThread([] { return test::runningController()->mode(); }),
                      InstallerMode::Idle);
            // Beta Delay's bundles are gone, so its tile greys out (a 0.1 s fade that starts with
            // "Done!") and keeps the arrow of a product the installed 1.0.0 engine lacks.
            driver.onMainThread([] {
                const auto tile = betaTile();
                ASSERT_TRUE(tile);
                EXPECT_FALSE(tile->plugin()->isInstalled());
                // This is the level the tile is heading for, so it can be checked at once;
                // colorLevel, polled below, is the one that fades towards it.
                EXPECT_EQ(tile->unselectedColorLevel(), 0.0f);
                EXPECT_EQ(tile->toolTip()->label()->text(), L"Not installed. (Requires update.)");
            });
            ASSERT_TRUE(driver.waitFor([] { return betaTile()->colorLevel() == 0.0f; }));
            ASSERT_TRUE(waitUntilSteady(driver));
            driver.screenshot("updated");

            before = windowPixels(driver);
            test::clickText(driver, L"Update");
            ASSERT_TRUE(test::waitForText(driver, L"1.0.0 - Installed"));
            driver.onMainThread([] {
                // The latest release is chosen again although 1.0.0 is now installed. The choice
                // thus differs from the installation, and Update is enabled without a click.
                EXPECT_EQ(listedRows(),
                          (std::vector<std::wstring>{L"*2.0.0 - Latest", L"1.0.0 - Installed"}));
                const auto& screen = *updateScreen();
                EXPECT_TRUE(screen.updateButton->isEnabled());
                // Only the opening words are compared; the rest of the band's text is left open.
                EXPECT_EQ(warningText(*screen.majorVersionWarning).rfind(L"Version 2 introduces ", 0), 0u);
            });
            ASSERT_TRUE(waitUntilRedrawn(driver, before));
            driver.screenshot("reopened");

            before = windowPixels(driver);
            test::clickText(driver, L"Show preview versions.");
            // The preview row holds its text while collapsed: wait for it to take its place.
            ASSERT_TRUE(driver.waitFor([] { return listedRows().size() == 3; }));
            driver.onMainThread([] {
                // Showing previews moves the choice to 3.0.0 and renames the 2.0.0 row from
                // "Latest" to "Latest Stable".
                EXPECT_EQ(listedRows(),
                          (std::vector<std::wstring>{L"*3.0.0 - Preview", L"2.0.0 - Latest Stable",
                                                     L"1.0.0 - Installed"}));
            });
            std::optional<std::pair<int, int>> link;
            // The predicate stores the position as it finds it, so the click below uses the value
            // that ended the wait.
            ASSERT_TRUE(driver.waitFor([&] { return (link = noticeLinkOnScreen()).has_value(); }));
            ASSERT_TRUE(waitUntilRedrawn(driver, before));
            driver.screenshot("previews");
            driver.input().moveTo(link->first, link->second);
            driver.input().click(1);
            std::string mail;
            // The link leaves the installer through xdg-open, whose calls the sandbox records, so
            // the mail turns up some time after the click. Its address is the last argument of the
            // call.
            ASSERT_TRUE(test::waitUntil([&] {
                for (const auto& call : journey.sandbox().xdgOpenCalls()) {
                    if (!call.empty() && call.back().rfind("mailto:", 0) == 0)
                        mail = call.back();
                }
                return !mail.empty();
            }));
            std::string system = wideToUtf8(osVersionString());
            // The mail carries spaces as %20, so the expected system name is encoded alike: "a b
            // c" becomes "a%20b%20c". Searching on from the replaced position is enough, as "%20"
            // contains no space.
            for (std::size_t at = system.find(' '); at != std::string::npos; at = system.find(' ', at))
                system.replace(at, 1, "%20");
            EXPECT_NE(mail.find("Preview%20Version%203.0.0%20-%20" + system), std::string::npos) << mail;
            // Read while the screen is still open: the setting is saved by the click itself,
            // without Update being pressed.
            EXPECT_NE(test::readFileText(settings).find(R"("showPreviewVersions": "true")"),
                      std::string::npos);

            // Cancel drops the choice of release but not the preview setting, which the reopened
            // screen has to show again.
            clickScreenButton(driver, L"Cancel");
            ASSERT_TRUE(driver.waitFor(
                [] { return test::runningController()->mode() == InstallerMode::Idle && !updateScreen(); }));
            before = windowPixels(driver);
            test::clickText(driver, L"Update");
            ASSERT_TRUE(test::waitForText(driver, L"3.0.0 - Preview"));
            // The earlier screen was gone before this one opened, so the value comes from the
            // stored setting and not from a screen that was kept.
            driver.onMainThread([] { EXPECT_TRUE(updateScreen()->showPreviews); });
            ASSERT_TRUE(waitUntilRedrawn(driver, before));
            driver.screenshot("previews-kept");
            test::requestClose(driver);
        });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace qm

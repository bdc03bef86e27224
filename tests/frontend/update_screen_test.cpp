/*
 * Runs a real UpdateScreen inside a headless UI and checks what the user would see. Each test
 * first loads a canned catalogue, usually sets the installed products and the preview setting, and
 * then opens the screen. Clicks go through the UI's pointer routing, followed by update passes,
 * and the results are read from the version rows, notes blocks, warnings, buttons and signals. The
 * settings file, fonts, images, resource folder and file time source are shared beyond a single
 * screen, so tests that replace the time source or load the fonts and images undo that before they
 * end.
 */
#include "frontend/update_screen.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <map>
#include <optional>

#include "engine/plugin_repository.h"
#include "engine/usage_tester.h"
#include "frontend/note_line_rows.h"
#include "frontend/release_info_item.h"
#include "frontend/usage_test_container.h"
#include "frontend/version_item.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/file_watcher.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/settings_file.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/label.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/warning_container.h"

namespace qm {
namespace {

// Versions are packed with the major number from bit 16, the minor from bit 8 and the patch in the
// low byte. 2.2.0 is 2 * 65536 + 2 * 256 = 131584, the decimal number that the JSON catalogues
// below use.
constexpr std::uint32_t k220 = 0x020200;
constexpr std::uint32_t k210 = 0x020100;
constexpr std::uint32_t k200 = 0x020000;

// 2.2.0 (preview) and 2.1.0 hold the engine, Alpha, Beta and Gamma; 2.0.0 only the engine and Alpha.
const char* const kUpdateCatalogue = R"({"releases": [
    {"version": 131584, "date": 1650000000, "notes": "Preview\n* Faster", "preview": "true", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c22.zip",
         "formats": ["anvilbase"]},
        {"id": "alpha", "displayName": "Alpha", "fileName": "Alpha", "packageMac": "a22.zip", "formats": ["au"]},
        {"id": "beta", "displayName": "Beta", "fileName": "Beta", "packageMac": "b22.zip", "formats": ["au"]},
        {"id": "gamma", "displayName": "Gamma", "fileName": "Gamma", "packageMac": "g22.zip", "formats": ["au"]}]},
    {"version": 131328, "date": 1640000000, "notes": "Stable\n* Fixes", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c21.zip",
         "formats": ["anvilbase"]},
        {"id": "alpha", "displayName": "Alpha", "fileName": "Alpha", "packageMac": "a21.zip", "formats": ["au"]},
        {"id": "beta", "displayName": "Beta", "fileName": "Beta", "packageMac": "b21.zip", "formats": ["au"]},
        {"id": "gamma", "displayName": "Gamma", "fileName": "Gamma", "packageMac": "g21.zip", "formats": ["au"]}]},
    {"version": 131072, "date": 1600000000, "notes": "First", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c20.zip",
         "formats": ["anvilbase"]},
        {"id": "alpha", "displayName": "Alpha", "fileName": "Alpha", "packageMac": "a20.zip",
         "formats": ["au"]}]}]})";

// 2.1.0 adds three products whose names look like mark-up; 2.0.0 has only the engine.
const char* const kMarkupNamesCatalogue = R"({"releases": [
    {"version": 131328, "date": 1640000000, "notes": "Stable", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c21.zip",
         "formats": ["anvilbase"]},
        {"id": "m1", "displayName": "[b]x[/b]", "fileName": "M1", "packageMac": "m1.zip", "formats": ["au"]},
        {"id": "m2", "displayName": "<i>Italic</i> Delay", "fileName": "M2", "packageMac": "m2.zip",
         "formats": ["au"]},
        {"id": "m3", "displayName": "[b|Bold Markup]", "fileName": "M3", "packageMac": "m3.zip",
         "formats": ["au"]}]},
    {"version": 131072, "date": 1600000000, "notes": "First", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c20.zip",
         "formats": ["anvilbase"]}]}]})";

// Compared in full with the warning's label, so a rewording in the screen has to be repeated here.
const std::wstring kVersion2Text =
    L"Version 2 introduces many new features and improvements. While great care has been taken to ensure "
    L"presets and projects using previous versions work the same in v2, there may be cases where there are "
    L"minor differences in behavior and output.";
// The names follow directly after the line break, joined by a comma and a space, as in "Beta,
// Gamma".
const std::wstring kRemovedHead =
    L"These products are not available in the selected release, and will be uninstalled:\n";

// Holds the UI, the fake clock and the screen under test, with helpers that turn the screen's
// state into plain values to compare. Only one screen should hang under the root at a time, so a
// test that opens several removes each before opening the next.
class UpdateScreenTest : public test::ProductCatalogueFixture {
  protected:
    // Clicks are aimed at window coordinates, so the root needs a size before anything is laid
    // out.
    UpdateScreenTest() { ui_->root()->setFixedSize(1200, 800); }
    ~UpdateScreenTest() override {
        // The pointer is null when a test never opened a screen or has already reset it. After a
        // test that only detached its screen, this is a second removal of the same component.
        if (screen_)
            screen_->removeFromParent();
    }

    // The answer has to be in place before the load starts, because the load takes its data from
    // it.
    void useUpdateCatalogue() {
        catalogueLoader_.answerWith(test::FakeFileFuture::withData(kUpdateCatalogue));
        loadCatalogue();
    }

    // Writes the setting as another program would.
    static void writeShowPreviews(bool show) {
        // Uses a SettingsFile of its own rather than going through the screen. Written before
        // open(), the value is what the screen starts with; written later, the tests poll the
        // watched files to let the screen see it.
        SettingsFile(L"installer").setBool(L"showPreviewVersions", show);
    }

    // Needs the catalogue, the installed products and the preview setting to be ready. The rows
    // are filled only once the screen is attached and updated, so the settling at the end is what
    // makes row() and chosen() usable afterwards.
    void open() {
        screen_ = boost::make_shared<UpdateScreen>();
        screen_->anchorAll(0);
        ui_->root()->addChild(screen_);
        settle();
    }

    // One update pass can lead to work for the next, so a fixed number of passes is run. It does
    // not check that the UI has become idle: a longer chain of updates would need more passes.
    void settle() {
        for (int pass = 0; pass < 4; ++pass)
            ui_->processPendingUpdates();
    }

    // The target must be laid out and showing, since the pointer goes to the centre of its window
    // rectangle. With the pass inside clickCentre, five update passes run in all.
    void click(const UIComponent& target) {
        test::clickCentre(*ui_, target);
        settle();
    }

    // Finds collapsed rows too, which lets a test ask whether a hidden preview takes space. The
    // result is null for a version that is not in the loaded catalogue, and callers dereference it
    // unchecked.
    boost::shared_ptr<VersionItem> row(std::uint32_t version) const {
        for (const auto& item : screen_->versionItems) {
            if (item->release.version == version)
                return item;
        }
        return {};
    }

    // The versions of the selected rows.
    std::vector<std::uint32_t> chosen() const {
        // Returns a list rather than one version, so that no selection or two selected rows show
        // up as a failed comparison.
        std::vector<std::uint32_t> versions;
        for (const auto& item : screen_->versionItems) {
            if (item->selected)
                versions.push_back(item->release.version);
        }
        return versions;
    }

    // Each row as "label text" or "(collapsed)".
    std::vector<std::wstring> rows() const {
        // Collapsed rows keep their place in the list, so the expected texts line up with the
        // catalogue's order whether previews are shown or not.
        std::vector<std::wstring> texts;
        for (const auto& item : screen_->versionItems)
            texts.push_back(item->takesSpace() ? item->label()->text() : L"(collapsed)");
        return texts;
    }

    // Opens the screen, chooses the release and lets the warnings finish opening.
    void openAndChoose(std::uint32_t version) {
        open();
        click(*row(version));
        // A warning counts as expanded right after the click, as other tests rely on, but its
        // opening takes time. The clock jumps a second ahead and a few frames run, so that sizes
        // and pictures show the finished state.
        clock_.advance(1000);
        for (int frame = 0; frame < 3; ++frame) {
            ui_->frame(1.0f / 60);
            settle();
        }
    }

    // The whole UI, rendered and written to name in the working folder.
    std::shared_ptr<const gfx::Image> renderTo(const std::string& name) {
        // The surface and the drawn region both cover the full pixel size, so nothing is left out
        // of the picture. Without a surface the result is null, which callers assert on; a failed
        // file write is reported but the picture is still returned. EXPECT is used because ASSERT
        // cannot return from a function with a result.
        const gfx::ISize pixels = ui_->pixelSize();
        const auto surface = gfx::RasterSurface::make(pixels);
        EXPECT_TRUE(surface);
        if (!surface)
            return nullptr;
        ui_->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(pixels.width, pixels.height)));
        auto picture = surface->makeImageSnapshot();
        EXPECT_TRUE(picture->writePng(name.c_str()));
        return picture;
    }

    // A collapsed warning reads as empty text, so one comparison covers both whether it is open
    // and what it says.
    std::wstring warningText(const WarningContainer& warning) const {
        return warning.isExpanded() ? warning.label()->text() : L"";
    }

    // Declared first, so it is built before the UI and destroyed after both the UI and the screen.
    test::FakeMillisClock clock_;
    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
    boost::shared_ptr<UpdateScreen> screen_;
    // Passed to every connect call in these tests. As the last member it is the first one
    // destroyed, before the screen and the UI.
    boost::shared_ptr<const int> token_ = boost::make_shared<const int>(0);
};

// The three products exist only in 2.1.0, so choosing 2.0.0 lists them all as removed. Their names
// would lose characters or gain styling if the warning read them as mark-up.
TEST_F(UpdateScreenTest, TheRemovedProductsWarningNamesEveryProductAsWritten) {
    catalogueLoader_.answerWith(test::FakeFileFuture::withData(kMarkupNamesCatalogue));
    loadCatalogue();
    setInstalled({{L"core", "2.1.0"}, {L"m1", "2.1.0"}, {L"m2", "2.1.0"}, {L"m3", "2.1.0"}});
    writeShowPreviews(false);
    open();
    click(*row(k200));
    ASSERT_TRUE(screen_->removedPluginsWarning->isExpanded());
    const Label& label = *screen_->removedPluginsWarning->label();
    EXPECT_EQ(label.displayText(), kRemovedHead + L"[b]x[/b], <i>Italic</i> Delay, [b|Bold Markup]");
    // Matching text alone would not show that part of a name had become bold, underlined or a
    // link, so each span is checked as well.
    for (const LabelLine& paragraph : label.paragraphs()) {
        for (const LabelSpan& span : paragraph.spans) {
            EXPECT_FALSE(span.bold || span.underline || !span.link.empty()) << span.start;
        }
    }
}

// Opens a fresh screen for each row of the table and compares everything that depends on the
// choice. With no prior choice the newest listed release is selected: 2.2.0 with previews shown,
// 2.1.0 without.
TEST_F(UpdateScreenTest, ChoiceSuffixesWarningsAndUpdateFollowInstallationPreviewsAndPriorChoice) {
    // An empty prior leaves the screen's own choice alone; otherwise that row is clicked after
    // opening. An empty removed text means the warning must stay collapsed, and version2 says
    // whether the major version warning is open.
    struct Case {
        const char* name;
        std::map<std::wstring, std::string> installed;
        bool previews;
        std::optional<std::uint32_t> prior;
        std::uint32_t chosen;
        std::vector<std::wstring> rows;
        bool updateEnabled;
        std::wstring removed;
        bool version2;
    };
    // In the downgrade case Alpha exists in 2.0.0 but Beta and Gamma do not, so just those two are
    // named. Update is off when the chosen release is the installed one. The version 2 warning
    // appears for engine 1.5.0 and also when no engine is installed, but not when the engine is
    // already at 2.0.0.
    const Case cases[] = {
        {"stable installed, previews hidden",
         {{L"core", "2.0.0"}, {L"alpha", "2.0.0"}},
         false,
         {},
         k210,
         {L"(collapsed)", L"2.1.0 - Latest", L"2.0.0 - Installed"},
         true,
         L"",
         false},
        {"stable installed, previews shown",
         {{L"core", "2.0.0"}, {L"alpha", "2.0.0"}},
         true,
         {},
         k220,
         {L"2.2.0 - Preview", L"2.1.0 - Latest Stable", L"2.0.0 - Installed"},
         true,
         L"",
         false},
        {"latest installed",
         {{L"core", "2.1.0"}, {L"alpha", "2.1.0"}},
         false,
         {},
         k210,
         {L"(collapsed)", L"2.1.0 - Latest - Installed", L"2.0.0"},
         false,
         L"",
         false},
        {"downgrade that removes two products",
         {{L"core", "2.1.0"}, {L"alpha", "2.1.0"}, {L"beta", "2.1.0"}, {L"gamma", "2.1.0"}},
         false,
         k200,
         k200,
         {L"(collapsed)", L"2.1.0 - Latest - Installed", L"2.0.0"},
         true,
         kRemovedHead + L"Beta, Gamma",
         false},
        {"engine 1.5.0 moves to version 2",
         {{L"core", "1.5.0"}},
         false,
         {},
         k210,
         {L"(collapsed)", L"2.1.0 - Latest", L"2.0.0"},
         true,
         L"",
         true},
        {"no engine, 2.0.0 chosen",
         {},
         false,
         k200,
         k200,
         {L"(collapsed)", L"2.1.0 - Latest", L"2.0.0"},
         true,
         L"",
         true},
        {"the installed release chosen",
         {{L"core", "2.0.0"}},
         true,
         k200,
         k200,
         {L"2.2.0 - Preview", L"2.1.0 - Latest Stable", L"2.0.0 - Installed"},
         false,
         L"",
         false},
    };
    useUpdateCatalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setInstalled(c.installed);
        writeShowPreviews(c.previews);
        open();
        // The click comes after the screen has made its own choice, so it also checks that a
        // user's choice replaces that one.
        if (c.prior)
            click(*row(*c.prior));
        EXPECT_EQ(screen_->showPreviews, c.previews);
        EXPECT_EQ(chosen(), std::vector<std::uint32_t>{c.chosen});
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(screen_->updateButton->isEnabled(), c.updateEnabled);
        EXPECT_EQ(warningText(*screen_->removedPluginsWarning), c.removed);
        EXPECT_EQ(warningText(*screen_->majorVersionWarning), c.version2 ? kVersion2Text : L"");
        // The catalogue has a preview.
        EXPECT_FALSE(screen_->noPreviewsLabel->takesSpace());
        // Notes blocks: listed like the rows, only the chosen one in full colour.
        ASSERT_EQ(screen_->releaseInfoItems.size(), 3u);
        // Blocks and rows are matched by index, so a hidden preview must collapse in both lists
        // and the order must agree.
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& block = screen_->releaseInfoItems[i];
            EXPECT_EQ(block->release.version, screen_->versionItems[i]->release.version);
            EXPECT_EQ(block->takesSpace(), screen_->versionItems[i]->takesSpace());
            EXPECT_EQ(block->selected, block->release.version == c.chosen);
        }
        // The root keeps its own reference to the screen, so the old one would stay in the window
        // next to the next case's screen if it were not removed.
        screen_->removeFromParent();
    }
}

// Each part starts from a different choice: the latest stable release moves to the preview when
// previews appear, an older release stays put, and a preview that gets hidden gives way to the
// latest stable.
TEST_F(UpdateScreenTest, SwitchingPreviewsMovesOnlyAChoiceOfTheLatestStableOrOfAHiddenPreview) {
    useUpdateCatalogue();
    setInstalled({{L"core", "2.0.0"}});
    open();
    EXPECT_EQ(chosen(), std::vector<std::uint32_t>{k210});
    click(*screen_->previewCheckbox);
    EXPECT_EQ(chosen(), std::vector<std::uint32_t>{k220});

    // Two clicks hide the previews and show them again. 2.0.0 is neither the latest stable nor a
    // preview, so it must survive both.
    click(*row(k200));
    click(*screen_->previewCheckbox);
    click(*screen_->previewCheckbox);
    EXPECT_TRUE(screen_->showPreviews);
    EXPECT_EQ(chosen(), std::vector<std::uint32_t>{k200});

    // The selected row is about to collapse, so the choice has to fall back from 2.2.0 to 2.1.0.
    click(*row(k220));
    click(*screen_->previewCheckbox);
    EXPECT_FALSE(screen_->showPreviews);
    EXPECT_EQ(chosen(), std::vector<std::uint32_t>{k210});
    EXPECT_EQ(screen_->previewCheckbox->icon(), L"icons/checkbox_unchecked.vec");
}

// The label exists from the start and merely takes no space, so the test toggles the checkbox both
// ways and watches its visibility.
TEST_F(UpdateScreenTest, NoPreviewsLabelOnlyWithPreviewsShownAndNoneInTheCatalogue) {
    loadCatalogue();  // 1.0.0, 2.0.0 and 3.0.0, no preview
    open();
    ASSERT_TRUE(screen_->noPreviewsLabel);
    EXPECT_EQ(screen_->noPreviewsLabel->text(), L"No previews available.");
    EXPECT_FALSE(screen_->noPreviewsLabel->takesSpace());
    // The greyed look comes from a colour filter on the label's layer, which must match the matrix
    // in the screen's styles.
    EXPECT_EQ(screen_->noPreviewsLabel->layerPaint().colorFilter(),
              screen_->styles().value<styles::DisabledColorMatrix>());
    click(*screen_->previewCheckbox);
    EXPECT_TRUE(screen_->noPreviewsLabel->isVisible());
    click(*screen_->previewCheckbox);
    EXPECT_FALSE(screen_->noPreviewsLabel->takesSpace());
}

TEST_F(UpdateScreenTest, SettingFileDecidesPreviewsAndAnOutsideChangeIsFollowed) {
    useUpdateCatalogue();
    const boost::filesystem::path file = test::processSandboxRoot().dataFolder() / "installer.conf";
    // With no file present, the unchecked state below can only come from the default and not from
    // a value left by another test.
    ASSERT_FALSE(boost::filesystem::exists(file));
    open();
    EXPECT_FALSE(screen_->showPreviews);
    EXPECT_EQ(screen_->previewCheckbox->icon(), L"icons/checkbox_unchecked.vec");
    EXPECT_EQ(screen_->previewCheckbox->styles().value<styles::TextColor>(),
              screen_->styles().value<styles::ForegroundColor>());

    // The click has to write the file at once. It is read back through a separate SettingsFile,
    // and the checkbox changes both its icon and its text colour.
    click(*screen_->previewCheckbox);
    ASSERT_TRUE(boost::filesystem::exists(file));
    EXPECT_TRUE(SettingsFile(L"installer").getBool(L"showPreviewVersions", false));
    EXPECT_EQ(screen_->previewCheckbox->icon(), L"icons/checkbox_checked.vec");
    EXPECT_EQ(screen_->previewCheckbox->styles().value<styles::TextColor>(),
              screen_->styles().value<styles::TextColor>());

    // Every poll sees a new time, so each announces a change.
    std::int64_t time = 0;
    // The replacement applies outside this test and its lambda refers to a local variable, so it
    // must be put back before the test returns. Only EXPECT checks stand in between, because a
    // failing ASSERT would leave early.
    const ModificationTimeSource previous =
        replaceModificationTimeSource([&time](const boost::filesystem::path&) { return ++time; });
    // The file's own change event: the same value, the same choice.
    pollWatchedFiles();
    settle();
    EXPECT_TRUE(screen_->showPreviews);
    EXPECT_EQ(chosen(), std::vector<std::uint32_t>{k220});

    // Hiding the previews from outside must act like the checkbox: the 2.2.0 row collapses and the
    // choice moves to 2.1.0.
    writeShowPreviews(false);
    pollWatchedFiles();
    settle();
    replaceModificationTimeSource(previous);
    EXPECT_FALSE(screen_->showPreviews);
    EXPECT_FALSE(row(k220)->takesSpace());
    EXPECT_EQ(chosen(), std::vector<std::uint32_t>{k210});
}

// Counting done and collecting the versions shows both that a signal fires and that it does not
// fire too often. Update must not fire done, and Cancel must not add a version.
TEST_F(UpdateScreenTest, CancelFiresDoneOnceAndUpdatePassesTheChosenVersion) {
    useUpdateCatalogue();
    open();
    int done = 0;
    std::vector<std::uint32_t> updates;
    screen_->done.connect(token_, [&](UpdateScreen& which) {
        EXPECT_EQ(&which, screen_.get());
        ++done;
    });
    screen_->updateRequested.connect(token_, [&](std::uint32_t version) { updates.push_back(version); });

    click(*row(k200));
    click(*screen_->updateButton);
    EXPECT_EQ(updates, std::vector<std::uint32_t>{k200});
    EXPECT_EQ(done, 0);

    const auto buttons = screen_->buttonBar->children();
    ASSERT_GE(buttons.size(), 2u);
    // Cancel is the second button from the end. The size check before it keeps the unsigned
    // subtraction from wrapping round.
    const auto cancel = boost::dynamic_pointer_cast<TextButton>(buttons[buttons.size() - 2]);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), L"Cancel");
    click(*cancel);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(updates.size(), 1u);

    // Before the lists are filled no row is selected: Update does nothing.
    const auto detached = boost::make_shared<UpdateScreen>();
    // Reports into the same list as the first screen, so the size stays 1 only if this call adds
    // nothing.
    detached->updateRequested.connect(token_, [&](std::uint32_t version) { updates.push_back(version); });
    detached->onUpdate();
    EXPECT_EQ(updates.size(), 1u);
}

// Both warnings and buttons are found through their parents' child lists, so the test fixes their
// order as well as their positions on screen.
TEST_F(UpdateScreenTest, TheRunningProgramsBandStandsAboveTheButtonsAndIsNeverSuppressed) {
    using Programs = std::vector<std::wstring>;
    // The program list is supplied by a function, so the result does not depend on what runs on
    // the machine.
    UsageTester tester(
        [] {
            return Programs{L"Host", L"Editor"};
        },
        std::chrono::milliseconds(1), std::chrono::hours(1));
    ContextScope scope;
    scope.add(&tester);
    bool scanned = false;
    tester.changed.connect(token_, [&scanned](const Programs&) { scanned = true; });
    // The screen is opened only after a scan has reported, so that the band already has programs
    // to name.
    ASSERT_TRUE(runEventLoopUntil([&scanned] { return scanned; }));

    useUpdateCatalogue();
    open();
    // Refers to a member of the screen, so it must not be used once screen_ is reset at the end.
    const auto& band = screen_->usageTestContainer;
    ASSERT_TRUE(band && band->warning());
    EXPECT_FALSE(band->suppressed());
    EXPECT_TRUE(band->warning()->isExpanded());
    EXPECT_NE(band->warning()->label()->text().find(L"Host, Editor"), std::wstring::npos);
    EXPECT_EQ(band->horizontalAlignment(), UIComponent::kAlignFill);

    const auto warnings = band->parent();
    ASSERT_TRUE(warnings);
    const auto& children = warnings->children();
    // Gives a child's index, or the number of children if it is missing. The comparison with the
    // last index therefore also proves that the band is in the list.
    const auto at = [&](const UIComponent::Ptr& child) {
        return std::find(children.begin(), children.end(), child) - children.begin();
    };
    EXPECT_EQ(at(band), at(screen_->removedPluginsWarning) + 1);
    EXPECT_EQ(at(band), std::ptrdiff_t(children.size()) - 1) << "the band is the last warning";
    const auto& page = screen_->buttonBar->parent()->children();
    const auto scroller = std::find(page.begin(), page.end(), screen_->warningsScroller);
    ASSERT_NE(scroller, page.end());
    EXPECT_EQ(*(scroller + 1), screen_->buttonBar) << "the warnings stand right above the buttons";
    EXPECT_LE(band->windowRect().bottom, screen_->buttonBar->windowRect().top);
    // The screen goes before the local scope and tester do. The fixture's destructor would run
    // only after both were gone.
    screen_->removeFromParent();
    screen_.reset();
}

// Opens all three warnings with far more text than fits, then checks in several window sizes that
// the buttons stay inside the window and can be clicked.
TEST_F(UpdateScreenTest, LongWarningsLeaveTheButtonsInTheSmallestWindow) {
    using Programs = std::vector<std::wstring>;
    // Each name has about 200 characters, from 199 for "Program 0" to 201 for "Program 999", so
    // the list comes to some 200,000 characters before separators.
    Programs programs;
    for (int i = 0; i < 1000; ++i)
        programs.push_back(L"Program " + std::to_wstring(i) + std::wstring(190, L'x'));
    UsageTester tester([programs] { return programs; }, std::chrono::milliseconds(1), std::chrono::hours(1));
    ContextScope scope;
    scope.add(&tester);
    bool scanned = false;
    tester.changed.connect(token_, [&scanned](const Programs&) { scanned = true; });
    ASSERT_TRUE(runEventLoopUntil([&scanned] { return scanned; }));

    // 2.1.0 holds 40 installed products with long names that 2.0.0 lacks; engine 1.5.0 is below 2.
    std::string products;
    std::map<std::wstring, std::string> installed{{L"core", "1.5.0"}};
    for (int i = 0; i < 40; ++i) {
        const std::string id = "p" + std::to_string(i);
        // Each entry starts with a comma because the list is inserted straight after the engine's
        // entry in the 2.1.0 release.
        products += R"(,{"id": ")" + id + R"(", "displayName": "Product )" + std::to_string(i) + " " +
                    std::string(190, 'y') + R"(", "fileName": ")" + id + R"(", "packageMac": ")" + id +
                    R"(.zip", "formats": ["au"]})";
        // Copying character by character is enough to widen the id, as it holds only the letter p
        // and digits.
        installed[std::wstring(id.begin(), id.end())] = "2.1.0";
    }
    const std::string catalogue = R"({"releases": [
        {"version": 131328, "date": 1640000000, "notes": "Stable", "plugins": [
            {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c21.zip",
             "formats": ["anvilbase"]})" +
                                  products + R"(]},
        {"version": 131072, "date": 1600000000, "notes": "First", "plugins": [
            {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c20.zip",
             "formats": ["anvilbase"]}]}]})";
    catalogueLoader_.answerWith(test::FakeFileFuture::withData(catalogue));
    loadCatalogue();
    setInstalled(installed);

    // The test fonts are selected before the loaded ones are dropped, so that text is measured
    // with the test set from here on.
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    struct Case {
        float width;
        float height;
    };
    // The smallest window less the top bar, the default one, and one just as small but wide.
    const Case cases[] = {{1000, 346}, {1425, 621}, {1920, 346}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.height);
        // The size is set before the screen is opened, so each case is laid out for its own window
        // from the start.
        ui_->root()->setFixedSize(c.width, c.height);
        openAndChoose(k200);
        ASSERT_TRUE(screen_->removedPluginsWarning->isExpanded());
        ASSERT_TRUE(screen_->majorVersionWarning->isExpanded());
        ASSERT_TRUE(screen_->usageTestContainer->warning()->isExpanded());
        const gfx::Rect window = ui_->root()->windowRect();
        for (const auto& button : screen_->buttonBar->children()) {
            // Hidden buttons have no meaningful position to check.
            if (!button->takesSpace())
                continue;
            const gfx::Rect at = button->windowRect();
            EXPECT_GE(at.top, window.top);
            EXPECT_LE(at.bottom, window.bottom) << "the button is in the window";
            EXPECT_LE(at.right, window.right);
        }
        EXPECT_LE(screen_->buttonBar->windowRect().bottom, window.bottom);
        EXPECT_LE(screen_->warningsScroller->windowRect().bottom, screen_->buttonBar->windowRect().top);
        // The warnings scroll: the last of them can be brought above the buttons.
        EXPECT_GT(screen_->warningsScroller->content()->size().height,
                  screen_->warningsScroller->size().height);
        // A click on Update still reaches it.
        std::vector<std::uint32_t> updates;
        // A new list for each case, connected to that case's own screen, so the expected result is
        // exactly one version.
        screen_->updateRequested.connect(token_, [&](std::uint32_t version) { updates.push_back(version); });
        click(*screen_->updateButton);
        EXPECT_EQ(updates, std::vector<std::uint32_t>{k200});
        // Only the narrowest case is written out as a picture.
        if (c.width == 1000) {
            ASSERT_TRUE(renderTo("update_screen_smallest.png"));
        }
        screen_->removeFromParent();
    }
    // The last case's screen is detached but still held here; dropping it ends it before the local
    // scope and tester.
    screen_.reset();
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

// Long notes are held once: the version rows, the notes column and its line rows all share the
// catalogue's block, through a choice of another release too.
TEST_F(UpdateScreenTest, TheNotesOfEveryReleaseAreHeldOnceWhereverTheyAreShown) {
    useUpdateCatalogue();
    writeShowPreviews(true);
    openAndChoose(k200);
    // Addresses of the text are compared, not its content, because a copy would hold equal text
    // and go unnoticed. The repository's own addresses are the reference.
    std::map<std::uint32_t, const char*> catalogue;
    for (const Release& release : ContextScope::get<PluginRepository>()->releases())
        catalogue[release.version] = release.notes.str().data();
    ASSERT_EQ(catalogue.size(), 3u);

    for (const auto& item : screen_->versionItems)
        EXPECT_EQ(item->release.notes.str().data(), catalogue.at(item->release.version));
    ASSERT_EQ(screen_->releaseInfoItems.size(), 3u);
    for (const auto& block : screen_->releaseInfoItems) {
        const std::uint32_t version = block->release.version;
        const auto& entries = block->notesList()->children();
        // The line list is the last entry of the notes block. Its rows are cast by reference, so a
        // different row type would throw and fail the test.
        const auto lines = boost::dynamic_pointer_cast<LazyLineList>(entries.back());
        ASSERT_TRUE(lines) << version;
        const auto& rows = dynamic_cast<const NoteLineRows&>(lines->rows());
        EXPECT_EQ(rows.notes().str().data(), catalogue.at(version)) << version;
    }
}

// Hidden previews are never chosen: with nothing else listed, nothing is, and Update stays off.
TEST_F(UpdateScreenTest, APreviewOnlyCatalogueOffersNothingToUpdateToWhilePreviewsAreHidden) {
    // 196608 is 3.0.0 and 131072 is 2.0.0. Both are previews, so there is no stable release to
    // fall back on, even though 2.0.0 is installed.
    catalogueLoader_.answerWith(test::FakeFileFuture::withData(R"({"releases": [
        {"version": 196608, "date": 0, "notes": "p3", "preview": "true", "plugins": [
            {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c3.zip",
             "formats": ["anvilbase"]}]},
        {"version": 131072, "date": 0, "notes": "p2", "preview": "true", "plugins": [
            {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "c2.zip",
             "formats": ["anvilbase"]}]}]})"));
    loadCatalogue();
    setInstalled({{L"core", "2.0.0"}});
    open();
    std::vector<std::uint32_t> updates;
    screen_->updateRequested.connect(token_, [&](std::uint32_t version) { updates.push_back(version); });

    // The steps build on each other on one screen: each starts from the choice that the step
    // before it left.
    struct Step {
        const char* what;
        std::vector<std::wstring> rows;
        std::vector<std::uint32_t> chosen;
        bool updateEnabled;
    };
    // Showing the previews selects the newest, 0x30000 or 3.0.0, without a click on a row. Hiding
    // them again must clear that choice and turn Update off.
    const Step steps[] = {
        {"opened with previews hidden", {L"(collapsed)", L"(collapsed)"}, {}, false},
        {"previews shown", {L"3.0.0 - Preview", L"2.0.0 - Preview - Installed"}, {0x30000}, true},
        {"hidden again after the preview was chosen", {L"(collapsed)", L"(collapsed)"}, {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The first step checks the screen as opened and the later ones toggle the checkbox once
        // each. Comparing addresses works because the loop refers to the array's own elements.
        if (&step != &steps[0])
            click(*screen_->previewCheckbox);
        EXPECT_EQ(rows(), step.rows);
        EXPECT_EQ(chosen(), step.chosen);
        EXPECT_EQ(screen_->updateButton->isEnabled(), step.updateEnabled);
    }
    // Called directly, so the result does not depend on the button being disabled. The list has
    // been connected since the screen was opened and so covers the steps above too.
    screen_->onUpdate();
    EXPECT_TRUE(updates.empty()) << "no hidden preview is installed";
}

// Engine 1.5.0 and an installed Beta, which 2.0.0 lacks, make both the version 2 and the removed
// products warnings appear in the picture.
TEST_F(UpdateScreenTest, Picture) {
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    useUpdateCatalogue();
    setInstalled({{L"core", "1.5.0"}, {L"beta", "2.1.0"}});
    writeShowPreviews(true);
    openAndChoose(k200);
    const auto picture = renderTo("update_screen.png");
    ASSERT_TRUE(picture);
    // One exact colour near the top edge is enough to fail an empty or wrongly themed rendering.
    EXPECT_EQ(picture->colorAt(300, 5), 0xFF222222u);
    // Resources, images and fonts are shared by the whole process, so they are released to keep
    // later tests from drawing with this setup.
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

/*
 * Drives the page that shows the scan's findings and offers fixes for them, from files on disk
 * through clicks to the page that follows. A test writes bundles into the sandbox, calls open(),
 * reads the page as a list of texts in display order, clicks a button by its text, and then checks
 * the disk and the page the click left. Files and settings have to be ready before open(), because
 * the page shows what was found by then. The scan results are static and shared, so the fixture
 * resets them on both sides of each test.
 */
#include "frontend/fix_screen.h"

#include <gtest/gtest.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/os_version.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/old_product_page_url.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/immutable_file.h"
#include "tests/engine/refused_elevation.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/fake_program.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_fonts.h"
#include "tests/support/wait_until.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/fonts.h"
#include "ui/core/images.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// The first text on the page is this one or the next, which is why tests read front() to learn
// whether anything is still wrong.
const std::wstring kNoIssues = L"No issues found.";
const std::wstring kIssues = L"Potential issues found.";
const std::wstring kAlert = L"There seems to have been a problem cleaning up and some files still remain.";

// An old product bundle (another product id, 2.0.0).
void writeOldProduct(const fs::path& bundle) {
    // The folder has to exist first: an output stream does not create it and would fail without a
    // word.
    fs::create_directories(bundle / "Contents");
    std::ofstream((bundle / "Contents/Info.plist").string()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ProductId</key><string>qm.vorn</string>
<key>CFBundleShortVersionString</key><string>2.0.0</string></dict></plist>
)";
}

// The findings and the version source live in statics, so anything left here would show up on the
// next test's page. Tests also reach the same state through FixScreen.
void resetScanState() {
    FixScreenScan::scanDone = false;
    FixScreenScan::duplicateBundles.clear();
    FixScreenScan::oldProductBundles.clear();
    FixScreenScan::inconsistentFound = false;
    FixScreenScan::setOSVersionSource({});
}

// Label and button texts of a tree, depth first, in child order.
void collectTexts(const UIComponent& component, std::vector<std::wstring>& texts) {
    // A button's own label says its text once; the button bar's empty status label is left out.
    if (const auto* button = dynamic_cast<const TextButton*>(&component)) {
        texts.push_back(button->text());
        return;
    }
    if (const auto* label = dynamic_cast<const Label*>(&component); label && !label->text().empty())
        texts.push_back(label->text());
    for (const auto& child : component.children())
        collectTexts(*child, texts);
}

std::vector<std::wstring> textsOf(const UIComponent& component) {
    std::vector<std::wstring> texts;
    collectTexts(component, texts);
    return texts;
}

// Searches depth first, starting with the component itself, and returns the first T that `wanted`
// accepts, or null. T has to be spelled out in the call, because a lambda gives the compiler
// nothing to deduce it from.
template <typename T>
boost::shared_ptr<T> findFirst(const UIComponent::Ptr& component,
                               const std::function<bool(const T&)>& wanted) {
    if (const auto typed = boost::dynamic_pointer_cast<T>(component); typed && wanted(*typed))
        return typed;
    for (const auto& child : component->children()) {
        if (auto found = findFirst<T>(child, wanted))
            return found;
    }
    return {};
}

// Adds a UI to hold the screen. The folders that tests write under the sandbox home and `extra`
// are removed at both ends, since the sandbox outlives a single test.
class FixScreenTest : public test::ProductCatalogueFixture {
  protected:
    explicit FixScreenTest(const char* catalogue = test::kProductCatalogue) {
        resetScanState();
        fs::remove_all(home() / "Library");
        fs::remove_all(home() / ".local");
        fs::remove_all(root() / "extra");
        catalogueLoader_.answerWith(test::FakeFileFuture::withData(catalogue));
        loadCatalogue();
    }
    ~FixScreenTest() override {
        resetScanState();
        fs::remove_all(home() / "Library");
        fs::remove_all(home() / ".local");
        fs::remove_all(root() / "extra");
    }

    static fs::path root() { return test::processSandboxRoot().root(); }
    static fs::path plugIns() { return root() / "Library/Audio/Plug-Ins"; }
    static fs::path components() { return plugIns() / "Components"; }
    static fs::path home() { return test::processSandboxRoot().home(); }

    // The screen filling a window-sized UI.
    boost::shared_ptr<FixScreen> open() {
        const auto screen = boost::make_shared<FixScreen>();
        screen->anchorAll(0);
        // The size is fixed before the layout passes run, so the buttons have real positions when
        // a test clicks them.
        ui_->root()->setFixedSize(1000, 700);
        ui_->root()->addChild(screen);
        settle();
        return screen;
    }

    void settle() {
        // A pass can leave new updates behind it, so several are run; four is a fixed number, not
        // a check that nothing is pending.
        for (int pass = 0; pass < 4; ++pass)
            ui_->processPendingUpdates();
    }

    // A click as the pointer makes it, on the button with this text (the first one of the page, or
    // the one of the row whose path cell reads `row`).
    void clickButton(const boost::shared_ptr<FixScreen>& screen, const std::wstring& text,
                     const std::wstring& row = {}) {
        boost::shared_ptr<TextButton> button;
        if (row.empty()) {
            button = findFirst<TextButton>(screen, [&](const TextButton& b) { return b.text() == text; });
        } else {
            // A path cell does not hold its button. Both are children of one list, where the
            // button comes directly before the cell: from the label the way goes up to its cell,
            // up to the list, and back one child to the button.
            const auto label =
                findFirst<Label>(screen->page(), [&](const Label& l) { return l.text() == row; });
            ASSERT_TRUE(label) << wideToUtf8(row);
            const auto& cells = label->parent()->parent()->children();
            // Starts at 1 because the button is taken from i - 1. If that neighbour is no button,
            // the cast gives null and the assertion below stops the click.
            for (std::size_t i = 1; i < cells.size(); ++i) {
                if (cells[i] == label->parent())
                    button = boost::dynamic_pointer_cast<TextButton>(cells[i - 1]);
            }
        }
        ASSERT_TRUE(button) << wideToUtf8(text);
        ASSERT_EQ(button->text(), text);
        test::clickCentre(*ui_, *button);
        settle();
    }

    boost::shared_ptr<UI> ui_ = boost::make_shared<UI>();
};

bool contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    // Whole texts are compared, so a path matches its own row and not a row for a folder below it.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(FixScreenTest, PageShowsEachKindOfIssueWithItsFix) {
    const std::wstring dataSection =
        L"Old Quillmarsh data files was found. Unless something has been manually put there, it's safe to "
        L"remove.\nClick 'Delete' to delete the folder below, or click the folder to inspect the contents.";
    const std::wstring productSection =
        L"The version of qWm Vorn currently installed is no longer supported. It is still possible to use "
        L"qWm "
        L"Vorn, but you will need to install it using a separate installer.\nVisit [c=url|" +
        std::wstring(oldProductPageUrl()) +
        L"] for downloads and more information.\nClick 'Uninstall' to automatically remove old qWm Vorn "
        L"files.";
    const std::wstring inconsistentSection =
        L"Some plugins seem to be in an inconsistent state.\nClick 'Repair' to try to reinstall any missing "
        L"files.";
    const std::wstring duplicateSection =
        L"Duplicate plugin installations have been found in folders other than those specified in the "
        L"configuration screen.\nWhile this is not necessarily a problem, it might confuse your DAW.\nClick "
        L"'Clean' to automatically remove detected Quillmarsh plugins from the folders below, or click the "
        L"folder to inspect the contents.";
    // The version text is taken before a row sets its own source, so the page is expected to name
    // osVersionString() whatever version that source returns.
    const std::wstring systemSection =
        L"You seem to be running an older, unsupported, version of your opearting system. Quillmarsh do not "
        L"guarantee functionality on this OS version (" +
        osVersionString() + L").";
    // `texts` is the full page in order. Left empty, it marks the row whose VST folder setting and
    // path order are worked out in the loop.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {"nothing wrong",
         [] {},
         {kNoIssues, L"There may be more problems in the world, but none this installer could detect.",
          L"Done"}},
        {"an old system: its sentence, and no fix",
         [] { FixScreen::setOSVersionSource([] {
                  // 10.15.7 counts as unsupported. The source stays set until resetScanState() at
                  // the start of the next row.
                  return OSVersion{10, 15, 7};
              }); },
         {kIssues, systemSection, L"Done"}},
        {"the old data folder",
         [] { fs::create_directories(oldDataFolderPath()); },
         {kIssues, dataSection, L"Delete", utf8ToWide(oldDataFolderPath().string()), L"Done"}},
        {"an old product: the link and the button, the bundles not listed",
         [] { writeOldProduct(components() / "qWm Vorn.component"); },
         {kIssues, productSection, L"Uninstall old qWm Vorn files", L"Done"}},
        {"duplicates: a row per folder in path order, a path with '[' as written",
         [] {
             // Three bundles but two folders: Synth and Old share one row, and the third, below
             // the VST folder, gets its own. The bracket and bar in its name are characters that
             // the markup uses too, as in `[c=url|`, so the row must show them as plain text.
             test::writeBundle(plugIns() / "Synth.component", "1.0.0");
             test::writeBundle(plugIns() / "Old.component", "1.0.0");
             test::writeBundle(home() / "Library/Audio/Plug-Ins/VST/[b|x]/Synth.vst", "1.0.0");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetScanState();
        fs::remove_all(root() / "Library/Audio");
        fs::remove_all(home() / "Library");
        c.prepare();
        std::vector<std::wstring> expected = c.texts;
        if (expected.empty()) {
            // The home VST folder's plain subfolders are no scan root; its bundles come from the
            // configured VST row below.
            test::rowOf(configuration_, PluginFormat::VST2).enabled = true;
            test::rowOf(configuration_, PluginFormat::VST2).folder = home() / "Library/Audio/Plug-Ins/VST";
            const fs::path bracket = home() / "Library/Audio/Plug-Ins/VST/[b|x]";
            const fs::path other = plugIns();
            // Which path sorts first depends on where the sandbox puts home and root, so the order
            // is worked out here and not written down.
            const auto [first, second] =
                other < bracket ? std::pair{other, bracket} : std::pair{bracket, other};
            expected = {kIssues,  duplicateSection,
                        L"Clean", utf8ToWide(first.string()),
                        L"Clean", utf8ToWide(second.string()),
                        L"Done"};
        }
        const auto screen = open();
        EXPECT_EQ(textsOf(*screen), expected);
        // The UI is shared by all rows; a screen left in it would stay beside the next one.
        screen->removeFromParent();
        configuration_ = Configuration();
    }
}

// Two products of one display name, and a third, each installed without its VST3 bundle.
const char* const kTwinCatalogue = R"({"releases": [
    {"version": 65536, "date": 0, "notes": "", "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase", "packageMac": "core.zip",
         "formats": ["anvilbase"]},
        {"id": "b", "displayName": "Twin", "fileName": "B", "packageMac": "b.zip", "formats": ["au", "vst3"]},
        {"id": "a", "displayName": "Twin", "fileName": "A", "packageMac": "a.zip", "formats": ["au", "vst3"]},
        {"id": "c", "displayName": "Alpha", "fileName": "C", "packageMac": "c.zip", "formats": ["au", "vst3"]}]}]})";

// The base constructor already loads the catalogue, so the other one has to be handed up and
// cannot be set here.
class FixScreenTwinsTest : public FixScreenTest {
  protected:
    FixScreenTwinsTest() : FixScreenTest(kTwinCatalogue) {}
};

TEST_F(FixScreenTwinsTest, MissingFilesAreListedOnceEachInTextOrderAfterADash) {
    // Only the AU bundles are written, so A, B and C each lack VST3. The catalogue lists them as
    // Twin, Twin, Alpha; the page has to merge the equal sentences and sort the rest, which gives
    // Alpha and then Twin.
    for (const char* name : {"A", "B", "C"})
        test::writeBundle(components() / (std::string(name) + ".component"), "1.0.0");
    for (const auto& plugin : repository_.plugins())
        plugin->rescanInstalled();

    const auto screen = open();

    EXPECT_EQ(textsOf(*screen), (std::vector<std::wstring>{
                                    kIssues,
                                    L"Some plugins seem to be in an inconsistent state.\nClick 'Repair' to "
                                    L"try to reinstall any missing files.",
                                    L"\u2014 Alpha is missing VST3 files.",
                                    L"\u2014 Twin is missing VST3 files.", L"Repair", L"Done"}));
    const auto line = findFirst<Label>(
        screen->page(), [](const Label& l) { return l.text() == L"\u2014 Alpha is missing VST3 files."; });
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->markupEnabled());
}

TEST_F(FixScreenTest, PathCellShowsItsFolderLiterallyAsALink) {
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");
    const auto screen = open();
    const auto label = findFirst<Label>(screen->page(), [](const Label& l) {
        return l.text() ==
               utf8ToWide((test::processSandboxRoot().root() / "Library/Audio/Plug-Ins").string());
    });
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->markupEnabled());
    // Underline, cursor and mouse input belong to the cell around the label, not to the label, so
    // they are read from the parent.
    const auto cell = label->parent();
    EXPECT_TRUE(cell->styles().value<styles::TextUnderline>());
    EXPECT_TRUE(cell->isMouseEnabled());
    EXPECT_EQ(cell->styles().value<styles::MouseCursor>(),
              MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand));
}

TEST_F(FixScreenTest, AFolderPathAndTheProductLinkReachTheDesktopOpener) {
    // Each call of the fake opener leaves a file with its argument.
    const test::FakeProgram opener(
        "xdg-open",
        "#!/bin/sh\n"
        "calls=\"$(dirname \"$0\")\"\n"
        "printf '%s' \"$1\" > \"$calls/.$$\" && mv \"$calls/.$$\" \"$calls/call.$$\"\n");
    // The script writes to a hidden file and renames it to `call.` plus its process id. Reading
    // only the renamed files means that a half-written argument is never seen, and the two calls
    // do not overwrite each other.
    const auto calls = [&] {
        std::set<std::string> found;
        for (const auto& file : fs::directory_iterator(opener.folder().path())) {
            if (file.path().filename().string().rfind("call.", 0) != 0)
                continue;
            std::ifstream in(file.path().string());
            // The two openers run as separate processes and may finish in either order, so a set
            // is compared and not a sequence.
            found.insert(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        return found;
    };
    writeOldProduct(components() / "qWm Vorn.component");
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");
    const auto screen = open();

    const auto path = findFirst<Label>(screen->page(), [](const Label& l) {
        return l.text() ==
               utf8ToWide((test::processSandboxRoot().root() / "Library/Audio/Plug-Ins").string());
    });
    ASSERT_TRUE(path);
    test::clickCentre(*ui_, *path);
    const auto section = findFirst<Label>(
        screen->page(), [](const Label& l) { return l.text().find(L"[c=url|") != std::wstring::npos; });
    ASSERT_TRUE(section);
    // The link is emitted by hand instead of being clicked; `url` is the name given to it in the
    // markup `[c=url|...]`.
    section->linkClicked.emit(*section, L"url");

    const std::set<std::string> expected{plugIns().string(), wideToUtf8(std::wstring(oldProductPageUrl()))};
    EXPECT_TRUE(test::waitUntil([&] { return calls() == expected; })) << calls().size();
}

TEST_F(FixScreenTest, CleanDeletesOnlyTheBundlesOfItsFolder) {
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");
    test::writeBundle(plugIns() / "VST/Synth.vst", "1.0.0");
    // VST is disabled by default, so both bundles in this folder are duplicates, of two products
    // and two formats; one click has to remove both.
    test::writeBundle(plugIns() / "VST/Old.component", "1.0.0");
    const auto screen = open();

    clickButton(screen, L"Clean", utf8ToWide((plugIns() / "VST").string()));

    EXPECT_FALSE(fs::exists(plugIns() / "VST/Synth.vst"));
    EXPECT_FALSE(fs::exists(plugIns() / "VST/Old.component"));
    EXPECT_TRUE(fs::exists(plugIns() / "Synth.component"));
    const auto texts = textsOf(*screen);
    EXPECT_TRUE(contains(texts, utf8ToWide(plugIns().string())));
    EXPECT_FALSE(contains(texts, utf8ToWide((plugIns() / "VST").string())));
    EXPECT_FALSE(contains(texts, kAlert));

    clickButton(screen, L"Clean", utf8ToWide(plugIns().string()));
    EXPECT_FALSE(fs::exists(plugIns() / "Synth.component"));
    EXPECT_EQ(textsOf(*screen).front(), kNoIssues);
}

TEST_F(FixScreenTest, AnUndeletableBundleShowsTheAlertOnTheNextRebuildOnly) {
    writeOldProduct(components() / "qWm Vorn.component");
    // Made immutable after it is written, so that deleting the bundle fails. Setting this up can
    // itself fail on some systems, and then the test is skipped.
    test::ImmutableFile stuck(components() / "qWm Vorn.component/Contents/Info.plist");
    if (!stuck.ok())
        GTEST_SKIP() << stuck.reason();
    test::RefusedElevation refused;
    const auto screen = open();
    test::LogCapture log;

    clickButton(screen, L"Uninstall old qWm Vorn files");

    EXPECT_EQ(log.countContaining(L"Could not remove '" +
                                  utf8ToWide((components() / "qWm Vorn.component").string()) + L"': "),
              1);
    std::vector<std::wstring> texts = textsOf(*screen);
    const auto alert = std::find(texts.begin(), texts.end(), kAlert);
    ASSERT_NE(alert, texts.end());
    EXPECT_EQ(*(alert + 1), L"Uninstall old qWm Vorn files") << "the alert stands above the button";
    const auto label = findFirst<Label>(screen->page(), [](const Label& l) { return l.text() == kAlert; });
    EXPECT_EQ(label->backgroundColor, themeColors().alert);
    // The rebuild after the click has emptied this list, so the explicit rebuild below has no
    // failed attempt to report. The bundle is still there, and with it the section.
    EXPECT_TRUE(screen->attemptedPaths.empty());

    screen->rebuild();
    texts = textsOf(*screen);
    EXPECT_FALSE(contains(texts, kAlert));
    EXPECT_TRUE(contains(texts, L"Uninstall old qWm Vorn files"));
}

TEST_F(FixScreenTest, DeleteMovesTheOldDataFolderToTheTrash) {
    // Points the trash into the sandbox; without it the folder could end up in the trash of
    // whoever runs the tests.
    const test::ScopedEnvironment dataHome("XDG_DATA_HOME", (home() / ".local/share").string());
    const fs::path folder = oldDataFolderPath();
    fs::create_directories(folder);
    std::ofstream((folder / "settings.txt").string()) << "x";
    const auto screen = open();

    clickButton(screen, L"Delete");

    EXPECT_FALSE(fs::exists(folder));
    // The folder's path ends with a separator, yet the entry in the trash is named quillMarsh. The
    // trash keeps the content in `files` and a matching `.trashinfo` with the original path in
    // `info`.
    EXPECT_TRUE(fs::exists(home() / ".local/share/Trash/files/quillMarsh/settings.txt"));
    std::ifstream info((home() / ".local/share/Trash/info/quillMarsh.trashinfo").string());
    const std::string infoText((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    EXPECT_NE(infoText.find("Path="), std::string::npos);
    EXPECT_EQ(textsOf(*screen).front(), kNoIssues);
}

TEST_F(FixScreenTest, AFailedTrashIsLoggedAndTheSectionStaysWithoutAlert) {
    fs::create_directories(oldDataFolderPath());
    const auto screen = open();
    std::vector<fs::path> asked;
    screen->trash = [&](const fs::path& path) {
        asked.push_back(path);
        return false;
    };
    test::LogCapture log;

    clickButton(screen, L"Delete");

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].string(), oldDataFolderPath().string());
    EXPECT_EQ(log.countContaining(L"Could not trash '" + utf8ToWide(oldDataFolderPath().string()) + L"'"), 1);
    // Unlike a failed bundle removal, a failed move to the trash is only logged; the folder still
    // exists, so its section comes back.
    const auto texts = textsOf(*screen);
    EXPECT_TRUE(contains(texts, L"Delete"));
    EXPECT_FALSE(contains(texts, kAlert));
}

TEST_F(FixScreenTest, ABundleInALinkedSubfolderOfALocationIsNotDeleted) {
    // Someone else's link in an install folder, pointing at a folder that merely holds a bundle name.
    test::writeBundle(root() / "extra/victim/Synth.vst", "1.0.0");
    fs::create_directories(components());
    // The scan follows this link and records the bundle by its path through it; the deletion must
    // refuse to go through the same link, because the target lies in a folder that is no install
    // location.
    fs::create_symlink(root() / "extra/victim", components() / "planted");
    const auto screen = open();
    ASSERT_EQ(FixScreen::duplicateBundles,
              std::vector<std::string>{(components() / "planted/Synth.vst").string()});
    test::LogCapture log;

    clickButton(screen, L"Clean");

    EXPECT_TRUE(fs::exists(root() / "extra/victim/Synth.vst"));
    EXPECT_EQ(log.countContaining(L"Could not clean '" +
                                  utf8ToWide((components() / "planted/Synth.vst").string()) + L"': "),
              1);
    // The refused bundle is still on disk, so it is found again and its row returns together with
    // the alert.
    const auto texts = textsOf(*screen);
    EXPECT_TRUE(contains(texts, kAlert));
    EXPECT_TRUE(contains(texts, utf8ToWide((components() / "planted").string())));
}

TEST_F(FixScreenTest, CleanNeverDeletesTheConfiguredInstallationThroughALink) {
    // The VST row lies outside the scanned folders; a copy in the user's VST folder is a duplicate.
    const fs::path configured = root() / "extra/VST";
    const fs::path usersFolder = home() / "Library/Audio/Plug-Ins/VST";
    test::writeBundle(configured / "Synth.vst", "1.0.0");
    test::writeBundle(usersFolder / "Synth.vst", "1.0.0");
    test::rowOf(configuration_, PluginFormat::VST2).enabled = true;
    test::rowOf(configuration_, PluginFormat::VST2).folder = configured;
    const auto screen = open();
    ASSERT_EQ(FixScreen::duplicateBundles, std::vector<std::string>{(usersFolder / "Synth.vst").string()});
    // Between the scan and the click, the folder becomes a link to the configured one.
    fs::remove_all(usersFolder);
    // The recorded path now leads to the configured bundle. Removing by the recorded path alone
    // would delete the installation, so the check has to be made again at the click.
    fs::create_directory_symlink(configured, usersFolder);
    test::LogCapture log;

    clickButton(screen, L"Clean");

    EXPECT_TRUE(fs::exists(configured / "Synth.vst/Contents/Info.plist"));
    EXPECT_EQ(log.countContaining(L"Could not clean '" + utf8ToWide((usersFolder / "Synth.vst").string()) +
                                  L"': it is the configured installation"),
              1);
    // The rebuilt page sees through the link that the user's folder and the configured one are the
    // same, so no duplicate is left to show.
    EXPECT_EQ(textsOf(*screen).front(), kNoIssues);
}

TEST_F(FixScreenTest, BundlesBelowALinkedConfiguredFolderAreRemoved) {
    // The VST row's folder is itself a link (the user's own choice): an old product in it and a
    // duplicate in a plain subfolder of it go.
    writeOldProduct(root() / "extra/real/qWm Vorn.vst");
    test::writeBundle(root() / "extra/real/sub/Synth.component", "1.0.0");
    fs::create_directories(root() / "extra/links");
    fs::create_symlink(root() / "extra/real", root() / "extra/links/VST");
    test::rowOf(configuration_, PluginFormat::VST2).enabled = true;
    // In contrast to a link found inside a location, this one is the configured folder itself and
    // may be followed when deleting.
    test::rowOf(configuration_, PluginFormat::VST2).folder = root() / "extra/links/VST";
    const auto screen = open();
    ASSERT_EQ(FixScreen::oldProductBundles,
              std::vector<std::string>{(root() / "extra/links/VST/qWm Vorn.vst").string()});
    ASSERT_EQ(FixScreen::duplicateBundles,
              std::vector<std::string>{(root() / "extra/links/VST/sub/Synth.component").string()});

    clickButton(screen, L"Uninstall old qWm Vorn files");
    // The first click rebuilds the page, so this button is looked up afresh on the new one.
    clickButton(screen, L"Clean");

    EXPECT_FALSE(fs::exists(root() / "extra/real/qWm Vorn.vst"));
    EXPECT_FALSE(fs::exists(root() / "extra/real/sub/Synth.component"));
    EXPECT_TRUE(fs::is_symlink(root() / "extra/links/VST"));
    EXPECT_EQ(textsOf(*screen).front(), kNoIssues);
}

TEST_F(FixScreenTest, RepairHandsTheProductsMissingFilesOnWithoutRebuilding) {
    setInstalled({{L"synth", "1.0.0"}, {L"old", "1.0.0"}});  // synth misses its VST3 bundle
    const auto screen = open();
    std::vector<std::vector<std::wstring>> handed;
    const auto token = boost::make_shared<int>(0);
    screen->reinstallRequested.connect(token, [&](const std::vector<boost::shared_ptr<Plugin>>& plugins) {
        handed.push_back(test::idsOf(plugins));
    });
    // Holding the page keeps it alive, so a rebuilt one could not turn up at the same address and
    // pass the comparison below.
    const auto page = screen->page();

    clickButton(screen, L"Repair");

    // One emission with one product: `old` is installed too but misses nothing, so it must not be
    // handed on.
    EXPECT_EQ(handed, (std::vector<std::vector<std::wstring>>{{L"synth"}}));
    EXPECT_EQ(screen->page(), page);
}

TEST_F(FixScreenTest, DoneIsAnnounced) {
    const auto screen = open();
    int done = 0;
    const auto token = boost::make_shared<int>(0);
    screen->done.connect(token, [&](FixScreen& which) {
        EXPECT_EQ(&which, screen.get());
        ++done;
    });
    clickButton(screen, L"Done");
    EXPECT_EQ(done, 1);
}

TEST_F(FixScreenTest, PictureOfEverySection) {
    // Fonts already loaded by an earlier test could be used again, so they are freed once the test
    // font set is chosen and before anything is drawn.
    test::useTestFontSet();
    Fonts::freeAll();
    initResourceFolder(gallery::defaultResourceFolder());
    fs::create_directories(oldDataFolderPath());
    writeOldProduct(components() / "qWm Vorn.component");
    test::writeBundle(plugIns() / "Synth.component", "1.0.0");
    test::writeBundle(plugIns() / "VST/Synth.vst", "1.0.0");
    setInstalled({{L"synth", "1.0.0"}});
    // open() is not used, since gallery::renderPage() takes the screen itself; the extra height
    // makes room for the data folder, old product, missing files and duplicate sections.
    const auto screen = boost::make_shared<FixScreen>();
    screen->setFixedSize(1000, 900);

    const auto picture = gallery::renderPage(screen);

    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->writePng("fix_screen.png"));
    EXPECT_EQ(picture->colorAt(5, 5), 0xFF222222u);
    // Resources, images and fonts are global to the process; what this test loaded is dropped so
    // that later tests do not draw with it.
    freeResources();
    Images::freeAll();
    Fonts::freeAll();
}

}  // namespace
}  // namespace qm

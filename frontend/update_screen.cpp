/*
 * Lays out the update page and keeps what it shows derived from three inputs: the rows' selected
 * flags, the preview setting and the registered PluginRepository. Attaching the screen rebuilds
 * the rows and notes from the repository; a click on a row or on the check box changes one input.
 * These paths end in refreshSelection, which settles on one release, writes it back into the rows'
 * flags and sets the warnings, suffixes and Update button to match. Update then reads the choice
 * from those flags and hands its version to updateRequested; nothing is installed here.
 */
#include "frontend/update_screen.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <optional>

#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/edge_scrollbar.h"
#include "frontend/follow_inherited_style.h"
#include "frontend/release_info_item.h"
#include "frontend/release_plugin_lists.h"
#include "frontend/shown_name.h"
#include "frontend/style_presets.h"
#include "frontend/usage_test_container.h"
#include "frontend/version_item.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/settings_file.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/paint.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/v_scrollbar.h"
#include "ui/widgets/warning_container.h"

namespace qm {

namespace {

constexpr gfx::Color kScreenBackground = 0xFF222222;
// Equals 2 << 16. Versions are compared as plain numbers, so every value from here up counts as
// version 2 or later.
constexpr std::uint32_t kVersion2 = 0x20000;
// What the warnings may take at least, and what they leave to the version list at least, when the
// page is short.
constexpr float kMinWarningsHeight = 64;
constexpr float kVersionListRoom = 60;

// The trailing line break puts the product names on a line of their own below the sentence.
const wchar_t* const kRemovedText =
    L"These products are not available in the selected release, and will be uninstalled:\n";
const wchar_t* const kVersion2Text =
    L"Version 2 introduces many new features and improvements. While great care has been taken to ensure "
    L"presets and projects using previous versions work the same in v2, there may be cases where there are "
    L"minor differences in behavior and output.";

// The highest release that is not a preview; none in a catalogue of previews only.
std::optional<std::uint32_t> latestStableVersion(const PluginRepository& repository) {
    // Takes the first release that is not a preview, so the answer is the highest only as long as
    // the catalogue lists its releases from newest to oldest.
    for (const Release& release : repository.releases()) {
        if (!release.preview)
            return release.version;
    }
    return std::nullopt;
}

// Pins a scrollbar to three edges, so that it spans its parent's height along the right side; the
// left edge stays free and the bar keeps its own width.
void anchorToTheRight(UIComponent& scrollbar) {
    scrollbar.anchorTop(0);
    scrollbar.anchorBottom(0);
    scrollbar.anchorRight(0);
}

}  // namespace

// The order matters: initLayout creates the button bar, scrollers and check box that the following
// lines use, and refreshPreviewCheckbox comes last because it reads the settings and, through
// refreshSelection, touches the Update button and both warnings. There are no rows yet at that
// point, so Update starts disabled.
UpdateScreen::UpdateScreen() {
    settings = boost::make_shared<SettingsFile>(L"installer");
    settings->changed.then(eventToken(), this, &UpdateScreen::refreshPreviewCheckbox);
    initLayout();

    const auto cancel = buttonBar->addButton(false);
    cancel->setText(L"Cancel");
    cancel->clicked.then(eventToken(), this, &UpdateScreen::onCancel);
    updateButton = buttonBar->addButton(true);
    updateButton->setText(L"Update");
    updateButton->clicked.then(eventToken(), this, &UpdateScreen::onUpdate);

    versionScrollbar->setScroller(versionScroller);
    releaseNotesScrollbar->setScroller(releaseNotesScroller);

    previewCheckbox->clicked.then(eventToken(), this, &UpdateScreen::togglePreviews);
    // The rows are built on every attachment, not here, so a screen shown again reads the
    // catalogue afresh.
    attached.then(eventToken(), this, &UpdateScreen::populateVersions);

    refreshPreviewCheckbox();
}

UpdateScreen::~UpdateScreen() = default;

void UpdateScreen::initLayout() {
    setProperty(backgroundColor, kScreenBackground);
    setHorizontalAlignment(kAlignFill);
    setVerticalAlignment(kAlignFill);
    const auto page = boost::make_shared<VListContainer>();
    buildPage(*page);
    addChild(page);
}

// Stacks three parts from top to bottom: the two columns (versions with the check box on the left,
// notes on the right), the scrolling warnings and the button bar. It also creates most of the
// widgets kept in members, so it has to run before any method that uses them.
void UpdateScreen::buildPage(VListContainer& page) {
    page.anchorAll(0);

    const auto columns = boost::make_shared<HListContainer>();
    columns->anchorAll(0);

    const auto left = boost::make_shared<VListContainer>();
    left->setVerticalAlignment(kAlignFill);
    left->setFixedWidth(480);
    const auto leftTitle = boost::make_shared<Label>();
    leftTitle->setText(L"Update to version");
    leftTitle->applyStyles(titleTextStyle());
    leftTitle->setPadding(70, 65, 20, 65);
    left->addChild(leftTitle);

    versionScroller = boost::make_shared<Scroller>(Orientation::Vertical);
    versionScroller->anchorAll(0, 0, 20, 0);
    versionScroller->content()->setHorizontalAlignment(kAlignFill);
    const auto versionHolder = boost::make_shared<VListContainer>();
    versionHolder->setHorizontalAlignment(kAlignFill);
    versionList = boost::make_shared<VListContainer>();
    versionList->setHorizontalAlignment(kAlignFill);
    versionList->setPadding(20, 65, 70, 65);
    versionHolder->addChild(versionList);
    versionScroller->content()->addChild(versionHolder);
    versionScrollbar = boost::make_shared<VScrollbar>();
    anchorToTheRight(*versionScrollbar);
    // The bar is a child of the scroller itself and not of its content, so it stays in place while
    // the rows move.
    versionScroller->addChild(versionScrollbar);
    left->addChild(versionScroller);

    previewCheckbox = boost::make_shared<TextButton>();
    previewCheckbox->applyStyles(mediumTextStyle);
    previewCheckbox->setStyle<TextButton::IconScale>(1.25f);
    previewCheckbox->setHorizontalAlignment(kAlignFill);
    previewCheckbox->setText(L"Show preview versions.");
    previewCheckbox->setIconSize(50, -1);
    previewCheckbox->setIconOffset({0, 2});
    previewCheckbox->anchorLeft(70);
    previewCheckbox->anchorBottom(10);
    left->addChild(previewCheckbox);
    columns->addChild(left);

    const auto right = boost::make_shared<VListContainer>();
    right->anchorAll(0);
    releaseNotesScroller = boost::make_shared<Scroller>(Orientation::Vertical);
    releaseNotesScroller->anchorAll(0);
    releaseNotesScroller->content()->setHorizontalAlignment(kAlignFill);
    const auto notesTitle = boost::make_shared<Label>();
    notesTitle->setText(L"Release Notes");
    notesTitle->applyStyles(titleTextStyle());
    notesTitle->setPadding(70, 65, 20, 20);
    releaseNotesScroller->content()->addChild(notesTitle);
    releaseNotesList = boost::make_shared<VListContainer>();
    releaseNotesList->setHorizontalAlignment(kAlignFill);
    releaseNotesList->setPadding(150, 65, 70, 20);
    releaseNotesScroller->content()->addChild(releaseNotesList);
    releaseNotesScrollbar = boost::make_shared<VScrollbar>();
    anchorToTheRight(*releaseNotesScrollbar);
    releaseNotesScroller->addChild(releaseNotesScrollbar);
    right->addChild(releaseNotesScroller);
    columns->addChild(right);
    page.addChild(columns);

    // The warnings grow with their texts up to the room the page leaves them, then scroll: however
    // many products a release removes, Cancel and Update stay in the window.
    warningsScroller = boost::make_shared<Scroller>(Orientation::Vertical);
    warningsScroller->setHorizontalAlignment(kAlignFill);
    warningsScroller->setProperty(warningsScroller->fitHeightToContent, true);
    warningsScroller->content()->setHorizontalAlignment(kAlignFill);
    const auto warnings = boost::make_shared<VListContainer>();
    warnings->setHorizontalAlignment(kAlignFill);
    majorVersionWarning = boost::make_shared<WarningContainer>();
    majorVersionWarning->setHorizontalAlignment(kAlignFill);
    majorVersionWarning->setBackgroundColor<styles::MainBackgroundColor>();
    warnings->addChild(majorVersionWarning);
    removedPluginsWarning = boost::make_shared<WarningContainer>();
    removedPluginsWarning->setHorizontalAlignment(kAlignFill);
    warnings->addChild(removedPluginsWarning);
    usageTestContainer = boost::make_shared<UsageTestContainer>();
    usageTestContainer->setHorizontalAlignment(kAlignFill);
    warnings->addChild(usageTestContainer);
    warningsScroller->content()->addChild(warnings);
    addEdgeScrollbar(warningsScroller);
    page.addChild(warningsScroller);

    buttonBar = boost::make_shared<ButtonBar>();
    buttonBar->setHorizontalAlignment(kAlignFill);
    page.addChild(buttonBar);

    // The cap on the warnings depends on the page's height, so it is worked out again at each
    // resize. The handler captures columns because no member keeps it.
    page.resized.connect(eventToken(), [this, columns](UIComponent& resized) {
        fitWarningsToPage(resized.size().height, columns->preferredSize(true).height);
    });
}

// The button bar, the columns' preferred height and 60 for the version list come off first. With a
// page of 700, a bar of 80 and columns of 300 the warnings may take 260; with a page of 450 only
// 10 would be left, so the minimum of 64 applies.
void UpdateScreen::fitWarningsToPage(float pageHeight, float columnsHeight) {
    const float room = pageHeight - buttonBar->preferredSize(true).height - columnsHeight - kVersionListRoom;
    warningsScroller->setMaxHeight(std::max(kMinWarningsHeight, room));
}

// Reads the stored value instead of relying on the member, since it also runs when the settings
// file reports a change. A missing key counts as previews hidden.
void UpdateScreen::refreshPreviewCheckbox() {
    showPreviews = settings->getBool(kShowPreviewsKey, false);
    if (showPreviews) {
        previewCheckbox->setIcon(L"icons/checkbox_checked.vec");
        followInheritedStyle<styles::TextColor>(*previewCheckbox);
    } else {
        previewCheckbox->setIcon(L"icons/checkbox_unchecked.vec");
        previewCheckbox->setStyle<styles::TextColor>(styles().value<styles::ForegroundColor>());
    }
    refreshSelection();
}

// Switching previews on clears the flag of the newest stable row only. If that row was the choice,
// nothing is chosen any more and refreshSelection falls back to the first listed row, which may
// now be a preview; a deliberately chosen older release keeps its flag. Switching off needs no
// such step, because refreshSelection drops a hidden preview by itself.
void UpdateScreen::togglePreviews() {
    showPreviews = !showPreviews;
    settings->setBool(kShowPreviewsKey, showPreviews);
    if (showPreviews) {
        for (const auto& item : versionItems) {
            if (!item->release.preview) {
                item->setSelected(false);
                break;
            }
        }
    }
    refreshPreviewCheckbox();
}

// Empties the vectors together with the containers: refreshSelection walks the vectors, so a row
// left there would still count as a choice after leaving the page. An earlier choice is lost, as
// the new rows start unselected.
void UpdateScreen::populateVersions() {
    const PluginRepository& repository = *ContextScope::get<PluginRepository>();
    releaseNotesList->removeAllChildren();
    releaseInfoItems.clear();
    versionList->removeAllChildren();
    versionItems.clear();

    noPreviewsLabel = boost::make_shared<Label>();
    noPreviewsLabel->setText(L"No previews available.");
    noPreviewsLabel->anchorLeft(50);
    noPreviewsLabel->setPaddingBottom(10);
    noPreviewsLabel->applyStyles(largeHeadingTextStyle());
    noPreviewsLabel->setVisible(false, true);
    // The same disabled colour matrix that an unchosen row is drawn through.
    gfx::Paint greyed;
    greyed.setColorFilter(styles().value<styles::DisabledColorMatrix>());
    noPreviewsLabel->setLayerPaint(greyed);
    versionList->addChild(noPreviewsLabel);

    for (const Release& release : repository.releases()) {
        const auto item = boost::make_shared<VersionItem>();
        item->setRelease(release);
        item->clicked.then(eventToken(), this, &UpdateScreen::selectVersion);
        versionItems.push_back(item);
        versionList->addChild(item);
    }
    for (const auto& item : versionItems) {
        const auto block = boost::make_shared<ReleaseInfoItem>();
        block->setRelease(item->release);
        releaseInfoItems.push_back(block);
        releaseNotesList->addChild(block);
    }
    // No new row is selected yet, so this picks the first listed release.
    refreshSelection();
}

// Clears every flag before setting one, because refreshSelection takes the last flagged row it
// meets and an older flag further down would win over the click.
void UpdateScreen::selectVersion(VersionItem& chosen) {
    for (const auto& item : versionItems)
        item->setSelected(false);
    chosen.setSelected(true);
    refreshSelection();
}

// Can be run at any time and repeatedly: it finds the choice, corrects it if needed and writes it
// back, so a second run with the same inputs gives the same result. Version 0 stands for no
// choice; without rows Update is disabled and both warnings are empty.
void UpdateScreen::refreshSelection() {
    Release chosen;
    bool anyPreview = false;
    for (const auto& item : versionItems) {
        if (item->selected)
            chosen = item->release;
        anyPreview = anyPreview || item->release.preview;
    }
    if (noPreviewsLabel)
        noPreviewsLabel->setVisible(showPreviews && !anyPreview, true);

    const PluginRepository& repository = *ContextScope::get<PluginRepository>();
    const std::uint32_t installed = repository.installedCoreVersion();
    const std::optional<std::uint32_t> latest = latestStableVersion(repository);

    const auto listed = [this](const Release& release) { return showPreviews || !release.preview; };
    // Falls back to the first listed row when nothing is flagged or the flagged release is a
    // preview that is now hidden. With rows 2.1 preview, 2.0 and 1.9, hiding previews while 2.1 is
    // chosen moves the choice to 2.0.
    if (chosen.version == 0 || !listed(chosen)) {
        // A hidden preview is never kept: with no listed release to fall back on nothing is chosen.
        chosen = Release();
        for (const auto& item : versionItems) {
            if (listed(item->release)) {
                chosen = item->release;
                break;
            }
        }
    }

    // Only the installed release and no choice at all disable the button; an older release can be
    // chosen as well.
    updateButton->setEnabled(chosen.version != 0 && chosen.version != installed);

    std::wstring removedText;
    if (chosen.version != 0) {
        const auto removed = pluginsToRemoveForRelease(repository, chosen.version);
        if (!removed.empty()) {
            removedText = kRemovedText;
            // Each name is put on one line and escaped, so that neither a line break nor mark-up
            // characters in it can disturb the warning.
            for (std::size_t i = 0; i < removed.size(); ++i)
                removedText += (i == 0 ? L"" : L", ") + escapeMarkup(oneLineText(shownName(*removed[i])));
        }
    }
    // Both warnings are set on every pass, to an empty text where they don't apply, so that none
    // stays behind from an earlier choice.
    removedPluginsWarning->setText(removedText);
    // Shown only when the move crosses the boundary: from 0x10500 to 0x20000 it appears, from
    // 0x20000 to 0x20100 it doesn't.
    majorVersionWarning->setText(chosen.version >= kVersion2 && installed < kVersion2 ? kVersion2Text : L"");

    // Writing the flags back matters beyond the look, since onUpdate takes its release from them.
    for (const auto& item : versionItems) {
        const Release& release = item->release;
        item->setVisible(listed(release), true);
        item->setSelected(release.version == chosen.version);
        // A preview is never marked as latest, and the installed mark is added to whatever came
        // before: the newest stable release, when installed, reads " - Latest Stable - Installed"
        // with previews listed and " - Latest - Installed" without.
        std::wstring suffix;
        if (release.preview)
            suffix = L" - Preview";
        else if (latest && release.version == *latest)
            suffix = showPreviews ? L" - Latest Stable" : L" - Latest";
        if (release.version == installed)
            suffix += L" - Installed";
        item->setSuffix(suffix);
    }
    for (const auto& block : releaseInfoItems) {
        // Visibility is set before the scroll below, so the chosen block is already shown when it
        // is brought into view.
        block->setVisible(listed(block->release), true);
        const bool isChosen = block->release.version == chosen.version;
        if (isChosen)
            releaseNotesScroller->ensureVisible(block, true, 0);
        block->setSelected(isChosen);
    }
}

void UpdateScreen::onCancel() {
    done.emit(*this);
}

// Repeats the test for hidden previews, so an unlisted release is never requested, and does
// nothing without a choice. It returns straight after emitting and so doesn't touch the rows again
// if a handler changes them.
void UpdateScreen::onUpdate() {
    for (const auto& item : versionItems) {
        if (item->selected && (showPreviews || !item->release.preview)) {
            updateRequested.emit(item->release.version);
            return;
        }
    }
}

}  // namespace qm

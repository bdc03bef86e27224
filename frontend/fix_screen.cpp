/*
 * Shows the problems a scan finds on the machine, each with a button that tries to fix it. rebuild
 * is the centre: it clears the screen, scans, and has buildPage add one section per kind of
 * problem. The delete and trash buttons do their work at once and then call rebuild, so the page
 * shows what is really left; "Repair" instead emits a request for others to carry out.
 * attemptedPaths carries the bundles just tried from deleteBundles into the next page, which warns
 * if one of them is still found.
 */
#include "frontend/fix_screen.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <exception>

#include "engine/command_client.h"
#include "engine/command_task.h"
#include "engine/configuration.h"
#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "frontend/edge_scrollbar.h"
#include "frontend/style_presets.h"
#include "platform/linux/desktop_open.h"
#include "platform/linux/os_version.h"
#include "platform/linux/trash.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/old_product_page_url.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

constexpr gfx::Color kScreenBackground = 0xFF222222;
// Markup stays on here, because the section on old product files needs its clickable link. A
// caller that puts in outside text, such as the OS version, has to escape it first.
boost::shared_ptr<Label> sectionText(const std::wstring& text) {
    const auto label = boost::make_shared<Label>();
    label->setHorizontalAlignment(UIComponent::kAlignFill);
    label->setPadding(20, 65, 10, 65);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    label->setText(text);
    return label;
}

boost::shared_ptr<Label> title(const std::wstring& text) {
    const auto label = boost::make_shared<Label>();
    label->applyStyles(titleTextStyle());
    label->setPadding(70, 65, 20, 65);
    label->setText(text);
    return label;
}

boost::shared_ptr<TextButton> fixButton(const std::wstring& text) {
    const auto button = boost::make_shared<TextButton>();
    button->applyStyles(primaryButtonStyle);
    button->setHorizontalAlignment(UIComponent::kAlignStart);
    button->setVerticalAlignment(UIComponent::kAlignStart);
    button->setPaddingLeft(20);
    button->setPaddingRight(20);
    button->setFixedHeight(36);
    button->setText(text);
    return button;
}

// Has the same padding as sectionText, so a button or alert placed inside lines up with the text
// above it.
boost::shared_ptr<UIComponent> sectionBox() {
    const auto box = boost::make_shared<UIComponent>();
    box->setHorizontalAlignment(UIComponent::kAlignFill);
    box->setPadding(20, 65, 10, 65);
    return box;
}

// The products that miss files, in catalogue order, and their texts, each once.
void findInconsistent(std::vector<boost::shared_ptr<Plugin>>& plugins, std::set<std::wstring>* texts) {
    for (const auto& plugin : ContextScope::get<PluginRepository>()->plugins()) {
        if (!plugin->isInstalled())
            continue;
        // A product whose installed release the catalogue lacks cannot say what it misses; the scan
        // has logged it already.
        try {
            bool missing = false;
            // The install tasks are created only to ask each one what it misses; they are not run
            // here.
            for (const auto& task : plugin->createInstallTasks(plugin->installedVersion())) {
                const std::wstring text = task->missingFilesText();
                if (text.empty())
                    continue;
                // The loop goes on after the first gap, because the page lists every missing text
                // and not just whether there is one.
                missing = true;
                // repair passes null, as it needs the products alone.
                if (texts)
                    texts->insert(text);
            }
            if (missing)
                plugins.push_back(plugin);
        } catch (const std::exception&) {
        }
    }
}

// A folder below an install location's folder reached through a symbolic link: the scan looked into
// it, but anyone who may write the location (the engine's lies in the shared data folder) may have
// planted it to steer a delete elsewhere. Configured folders themselves are trusted as they are.
bool isLinkedSubfolder(const fs::path& bundle) {
    // Both sides of the comparisons below go through normalizeFolder, so that different spellings
    // of one folder can match.
    const fs::path parent = FixScreenScan::normalizeFolder(fs::path(bundle).parent_path());
    struct stat status {};
    // lstat looks at the link itself, where stat would report its target. A folder that cannot be
    // queried counts as not linked, and the delete is then left to succeed or fail by itself.
    if (::lstat(parent.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return false;
    const Configuration& configuration = *ContextScope::get<Configuration>();
    bool belowLocation = false;
    for (const InstallLocation& location : configuration.locations) {
        if (!location.enabled)
            continue;
        const fs::path folder = FixScreenScan::normalizeFolder(location.folder);
        // A configured folder wins over the check below, whatever the order of the locations. With
        // locations /p and /p/sub, where sub is a link, /p sets belowLocation for a bundle in
        // /p/sub, but /p/sub then returns false. Returning true at the first hit would make the
        // result depend on the order.
        if (folder == parent)
            return false;
        // Example: for a location /p and a bundle /p/sub/X, parent is /p/sub and its own parent /p
        // is the location, so a link at sub counts.
        belowLocation = belowLocation || folder == parent.parent_path();
    }
    return belowLocation;
}

}  // namespace

// moveToTrash is the default; trashOldDataFolder goes through this member rather than calling the
// function directly.
FixScreen::FixScreen() : trash(&moveToTrash) {
    setProperty(backgroundColor, kScreenBackground);
    rebuild();
}

FixScreen::~FixScreen() = default;

// Runs in the constructor and again after each delete or trash action. The scan has to come before
// buildPage, which reads the bundle lists and flags.
void FixScreen::rebuild() {
    removeAllChildren();
    scan(true);

    std::vector<boost::shared_ptr<Plugin>> inconsistent;
    std::set<std::wstring> missingTexts;
    findInconsistent(inconsistent, &missingTexts);

    const auto root = boost::make_shared<VListContainer>();
    root->anchorAll(0);

    const auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->anchorAll(0);
    scroller->content()->setHorizontalAlignment(kAlignFill);
    page_ = boost::make_shared<VListContainer>();
    buildPage(inconsistent, missingTexts);
    scroller->content()->addChild(page_);

    addEdgeScrollbar(scroller);
    root->addChild(scroller);

    const auto bar = boost::make_shared<ButtonBar>();
    bar->setHorizontalAlignment(kAlignFill);
    const auto doneButton = bar->addButton(true);
    doneButton->setText(L"Done");
    doneButton->clicked.then(eventToken(), this, &FixScreen::onDone);
    root->addChild(bar);

    addChild(root);
    // Cleared only after buildPage has compared it with the new scan. The alert thus belongs to
    // the attempt just made and is gone at the next rebuild unless another attempt fails.
    attemptedPaths.clear();
}

void FixScreen::buildPage(const std::vector<boost::shared_ptr<Plugin>>& inconsistent,
                          const std::set<std::wstring>& missingTexts) {
    page_->setHorizontalAlignment(kAlignFill);
    const bool oldSystem = systemTooOld();
    const bool oldDataFolder = oldDataFolderExists();

    if (!oldDataFolder && !oldSystem && duplicateBundles.empty() && oldProductBundles.empty() &&
        !inconsistentFound) {
        attemptedPaths.clear();
        page_->addChild(title(L"No issues found."));
        page_->addChild(
            sectionText(L"There may be more problems in the world, but none this installer could detect."));
        return;
    }
    page_->addChild(title(L"Potential issues found."));

    if (oldSystem) {
        page_->addChild(sectionText(
            L"You seem to be running an older, unsupported, version of your opearting system. Quillmarsh do "
            L"not guarantee functionality on this OS version (" +
            escapeMarkup(osVersionString()) + L")."));
    }

    if (oldDataFolder) {
        page_->addChild(sectionText(
            L"Old Quillmarsh data files was found. Unless something has been manually put there, "
            L"it's safe to remove.\nClick 'Delete' to delete the folder below, or click the folder "
            L"to inspect the contents."));
        const auto grid = pathGrid();
        const std::string folder = oldDataFolderPath().string();
        // folder is captured by value, since the click comes long after buildPage has returned.
        addPathRow(*grid, L"Delete", folder, [this, folder] { trashOldDataFolder(folder); });
        page_->addChild(grid);
    }

    if (!oldProductBundles.empty()) {
        const auto text = sectionText(
            L"The version of qWm Vorn currently installed is no longer supported. It is still possible to "
            L"use "
            L"qWm Vorn, but you will need to install it using a separate installer.\nVisit [c=url|" +
            std::wstring(oldProductPageUrl()) +
            L"] for downloads and more information.\nClick 'Uninstall' to automatically remove old qWm Vorn "
            L"files.");
        text->linkClicked.then(eventToken(), this, &FixScreen::openProductPage);
        page_->addChild(text);
        // These paths come from the scan that has just run, so one that is also in attemptedPaths
        // has survived an attempt to delete it.
        if (anyAttempted(oldProductBundles))
            addCleanUpAlert();
        const auto box = sectionBox();
        const auto button = fixButton(L"Uninstall old qWm Vorn files");
        button->clicked.then(eventToken(), this, &FixScreen::removeOldInstall);
        box->addChild(button);
        page_->addChild(box);
    }

    if (!inconsistent.empty()) {
        page_->addChild(
            sectionText(L"Some plugins seem to be in an inconsistent state.\nClick 'Repair' to try "
                        L"to reinstall any missing files."));
        const auto list = boost::make_shared<VListContainer>();
        list->setHorizontalAlignment(kAlignFill);
        list->setPadding(10, 65, 10, 65);
        list->setSpacing(5);
        // The texts come from a set: a text that several products share appears once, and the
        // lines are sorted.
        for (const std::wstring& text : missingTexts) {
            const auto line = boost::make_shared<Label>();
            line->setHorizontalAlignment(kAlignFill);
            line->setTextAlignment(Label::kAlignTextStart);
            line->setWrapMode(Label::kWrapWord);
            line->setMarkupEnabled(false);
            line->setText(L"\u2014 " + text);
            list->addChild(line);
        }
        const auto button = fixButton(L"Repair");
        button->anchorTop(15);
        button->clicked.then(eventToken(), this, &FixScreen::repair);
        list->addChild(button);
        page_->addChild(list);
    }

    if (!duplicateBundles.empty()) {
        page_->addChild(sectionText(
            L"Duplicate plugin installations have been found in folders other than those specified in the "
            L"configuration screen.\nWhile this is not necessarily a problem, it might confuse your "
            L"DAW.\nClick "
            L"'Clean' to automatically remove detected Quillmarsh plugins from the folders below, or click "
            L"the "
            L"folder to inspect the contents."));
        // One row per folder, not per bundle: /a/X, /a/Y and /b/X give two rows, /a and /b, and
        // "Clean" on the first covers both X and Y.
        std::set<fs::path> folders;
        for (const std::string& path : duplicateBundles)
            folders.insert(fs::path(path).parent_path());
        // Checks the bundles of all folders, so a single alert above the grid stands for every
        // row.
        if (anyAttempted(duplicateBundles))
            addCleanUpAlert();
        const auto grid = pathGrid();
        for (const fs::path& folder : folders) {
            const std::string text = folder.string();
            addPathRow(*grid, L"Clean", text, [this, text] { cleanDuplicates(text); });
        }
        page_->addChild(grid);
    }
}

bool FixScreen::anyAttempted(const std::vector<std::string>& paths) const {
    for (const std::string& path : paths) {
        if (attemptedPaths.contains(path))
            return true;
    }
    return false;
}

// The grid fills row by row with two columns, so addPathRow must add exactly two children, button
// first. The second column takes the spare width for the path.
boost::shared_ptr<UIComponent> FixScreen::pathGrid() {
    const auto grid = boost::make_shared<GridContainer>(GridContainer::kRowByRow);
    grid->setHorizontalAlignment(kAlignFill);
    grid->setPadding(20, 65, 10, 65);
    grid->setColumns(2);
    grid->setStretchColumn(1);
    grid->setSpacingY(10);
    grid->setSpacingX(20);
    return grid;
}

void FixScreen::addPathRow(UIComponent& grid, const std::wstring& buttonText, const std::string& folder,
                           std::function<void()> fix) {
    const auto button = fixButton(buttonText);
    button->clicked.then(eventToken(), std::move(fix));
    grid.addChild(button);

    const auto cell = boost::make_shared<UIComponent>();
    cell->setHorizontalAlignment(kAlignFill);
    cell->setVerticalAlignment(kAlignCenter);
    cell->setStyle<styles::TextUnderline>(true);
    cell->setStyle<styles::MouseCursor>(MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand));
    cell->setMouseEnabled(true);
    // Listens in the bubble phase on the cell, so a press on the label inside it opens the folder
    // too. The result is ignored: a folder that fails to open leaves the page as it is.
    cell->mouseEvents(MouseEvent::kButtonDown, kBubblePhase).then(eventToken(), [folder] {
        (void)openFolder(fs::path(folder));
    });
    const auto label = boost::make_shared<Label>();
    label->applyStyles(headingTextStyle());
    label->setHorizontalAlignment(kAlignFill);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    // A path is shown literally, even if it contains characters that markup would use.
    label->setMarkupEnabled(false);
    label->setText(utf8ToWide(folder));
    cell->addChild(label);
    grid.addChild(cell);
}

void FixScreen::addCleanUpAlert() {
    const auto box = sectionBox();
    const auto label = boost::make_shared<Label>();
    label->setHorizontalAlignment(kAlignFill);
    label->setPadding(2, 5, 2, 5);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    label->setProperty(label->backgroundColor, styles().value<styles::AlertColor>());
    label->setStyle<styles::TextColor>(0xFFFFFFFF);
    label->setText(L"There seems to have been a problem cleaning up and some files still remain.");
    box->addChild(label);
    page_->addChild(box);
}

// An unset trash function counts as a failure. Failure is only logged: the rebuilt page offers the
// folder again if it still exists, without the alert, as attemptedPaths is not touched here.
// folder may refer to the string held by the clicked row's handler, and rebuild removes that row,
// so use it before that call and not after.
void FixScreen::trashOldDataFolder(const std::string& folder) {
    if (!trash || !trash(fs::path(folder)))
        logWarning(L"Could not trash '" + utf8ToWide(folder) + L"'");
    rebuild();
}

// Deletes the bundles one after another and waits for each, so the caller's rebuild sees the final
// state. One failure does not stop the rest. warning must end with an opening quote, as in "Could
// not clean '", because the path and the closing quote are added to it.
void FixScreen::deleteBundles(const std::vector<std::string>& paths, const std::wstring& warning) {
    CommandClient& client = *ContextScope::get<CommandClient>();
    for (const std::string& path : paths) {
        // Recorded before the link check and the delete, so a bundle that is skipped or fails also
        // brings up the alert if the next scan finds it.
        attemptedPaths.insert(path);
        // Checked right before each delete rather than once for the whole list, which keeps the
        // time in which a folder could be swapped short.
        if (isLinkedSubfolder(path)) {
            logWarning(warning + utf8ToWide(path) + L"': its folder '" +
                       utf8ToWide(fs::path(path).parent_path().string()) +
                       L"' is a symbolic link inside an install folder");
            continue;
        }
        // The delete goes through the CommandClient instead of removing the files directly from
        // this class.
        const auto task = CommandTask::makeDelete(client, fs::path(path));
        task->runToCompletion();
        if (task->state() != TaskState::Done)
            logWarning(warning + utf8ToWide(path) + L"': " + task->error().describe());
    }
}

// The list is a member that belongs to the scan, so deleteBundles has to be done with it before
// rebuild scans again.
void FixScreen::removeOldInstall() {
    deleteBundles(oldProductBundles, L"Could not remove '");
    rebuild();
}

void FixScreen::cleanDuplicates(const std::string& folder) {
    const fs::path wanted(folder);
    std::vector<std::string> paths;
    for (const std::string& path : duplicateBundles) {
        // The row's text was made from the same parent_path, so the comparison picks exactly the
        // bundles that the clicked row stands for; bundles in its subfolders have rows of their
        // own.
        if (fs::path(path).parent_path() != wanted)
            continue;
        // Looked at again now: the folder may have been replaced by a link since the scan.
        if (isConfiguredInstallation(path)) {
            logWarning(L"Could not clean '" + utf8ToWide(path) + L"': it is the configured installation");
            continue;
        }
        paths.push_back(path);
    }
    deleteBundles(paths, L"Could not clean '");
    rebuild();
}

// Searches again instead of using the page's list, since products may have changed while the page
// was open. The list can therefore be empty. Nothing is reinstalled or rebuilt here: that is left
// to the listeners of reinstallRequested.
void FixScreen::repair() {
    std::vector<boost::shared_ptr<Plugin>> inconsistent;
    findInconsistent(inconsistent, nullptr);
    reinstallRequested.emit(inconsistent);
}

void FixScreen::openProductPage() {
    (void)openUrl(std::wstring(oldProductPageUrl()));
}

// Only announces that the user is finished; the screen does not remove itself.
void FixScreen::onDone() {
    done.emit(*this);
}

}  // namespace qm

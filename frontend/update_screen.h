// UpdateScreen: the page on which the user moves the whole installation to one release: the releases
// as selectable rows (previews only when asked for), their notes side by side, warnings about what
// the move removes or changes, and Cancel and Update. It owns the "installer" settings file, whose
// key "showPreviewVersions" decides whether previews are listed.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class ButtonBar;
class Label;
class ReleaseInfoItem;
class Scroller;
class SettingsFile;
class TextButton;
class UsageTestContainer;
class VersionItem;
class VListContainer;
class VScrollbar;
class WarningContainer;

class UpdateScreen : public UIComponent {
  public:
    static constexpr const wchar_t* kShowPreviewsKey = L"showPreviewVersions";

    // Fired by Cancel with the screen.
    EventSlot<UpdateScreen&> done;
    // Fired by Update with the chosen release's version; the controller moves the installation there.
    EventSlot<std::uint32_t> updateRequested;

    boost::shared_ptr<TextButton> updateButton;
    // One row and one notes block per release of the catalogue, in its order.
    std::vector<boost::shared_ptr<VersionItem>> versionItems;
    std::vector<boost::shared_ptr<ReleaseInfoItem>> releaseInfoItems;
    boost::shared_ptr<Label> noPreviewsLabel;
    boost::shared_ptr<SettingsFile> settings;
    bool showPreviews = false;
    boost::shared_ptr<ButtonBar> buttonBar;
    boost::shared_ptr<VListContainer> releaseNotesList;
    boost::shared_ptr<Scroller> releaseNotesScroller;
    // The running programs that have the engine loaded, above the buttons.
    boost::shared_ptr<UsageTestContainer> usageTestContainer;
    boost::shared_ptr<WarningContainer> removedPluginsWarning;
    boost::shared_ptr<WarningContainer> majorVersionWarning;
    // Holds the two warnings and the running-programs band above the buttons.
    boost::shared_ptr<Scroller> warningsScroller;
    boost::shared_ptr<VListContainer> versionList;
    boost::shared_ptr<VScrollbar> releaseNotesScrollbar;
    boost::shared_ptr<VScrollbar> versionScrollbar;
    boost::shared_ptr<Scroller> versionScroller;
    boost::shared_ptr<TextButton> previewCheckbox;

    // Needs the PluginRepository in force; the lists are filled when the screen is attached.
    UpdateScreen();
    ~UpdateScreen() override;

    void buildPage(VListContainer& page);
    // Reads the setting, shows it on the check box and refreshes the selection.
    void refreshPreviewCheckbox();
    void togglePreviews();
    // Rebuilds the rows and notes blocks from the repository.
    void populateVersions();
    void selectVersion(VersionItem& item);
    // Derives the chosen release, suffixes, visibility, the Update button and both warnings from the
    // rows' selected flags, the setting and the repository.
    void refreshSelection();
    void onCancel();
    void onUpdate();

  private:
    void initLayout();
    // Caps the warnings' height so that the buttons and a little of the version list keep their room.
    void fitWarningsToPage(float pageHeight, float columnsHeight);
};

}  // namespace qm

// ConfigurationScreen: lets the user choose which plug-in formats are installed and shows where each
// goes. It edits a private copy of the registered Configuration, one row per configurable location,
// and hands the copy on through `applied` when the primary button is clicked; Cancel fires `done`.
// The first run shows it as "Hello!" with "Done" and no Cancel, the settings as "Settings" with
// "Apply" and Cancel.
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/configuration.h"
#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class FormValidator;
class FormatConfiguration;
class TextButton;
struct KeyEvent;

class ConfigurationScreen : public UIComponent {
  public:
    EventSlot<> done;
    // A copy of the edited configuration, its loaded flag set.
    EventSlot<Configuration> applied;

    // configuration is copied whole; the caller's object is never changed. The primary button starts
    // enabled only without Cancel (the first run), and only while some format is on.
    ConfigurationScreen(const std::wstring& title, const std::wstring& primaryCaption,
                        const Configuration& configuration, bool showCancel);
    ~ConfigurationScreen() override;

    // The button handlers.
    void apply();
    void cancel();
    // Return with the primary button enabled moves the focus to the screen; it never applies.
    void onKeyDown(KeyEvent& event);
    // The rows' changed and edited handlers.
    void refreshPrimaryButton();
    void onRowEdited();

    void update(const ChangeSet& changes) override;

    const std::vector<boost::shared_ptr<FormValidator>>& validators() const { return validators_; }
    const std::vector<boost::shared_ptr<FormatConfiguration>>& rows() const { return rows_; }
    // The working copy.
    const Configuration& configuration() const { return configuration_; }
    const boost::shared_ptr<TextButton>& primaryButton() const { return primaryButton_; }
    bool changed() const { return changed_; }

  private:
    // Every validator runs, also after one failed.
    bool validateAll();
    bool anyFormatOn() const;

    std::vector<boost::shared_ptr<FormValidator>> validators_;
    std::vector<boost::shared_ptr<FormatConfiguration>> rows_;
    // Its table is never resized while the screen lives: the rows point into it.
    Configuration configuration_;
    boost::shared_ptr<TextButton> primaryButton_;
    bool changed_;
};

}  // namespace qm

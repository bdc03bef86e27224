// TopBar: the strip across the top of the installer window. Install, Update and Uninstall on the left;
// the repair warning, "?" and the settings cog on the right. It follows the controller's mode (the
// button of the current mode highlighted and not pressable, every button disabled while the
// controller is busy) and the catalogue (a dot when something can be installed, another when the
// installed engine is not the latest release). Main thread only.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "frontend/installer_mode.h"
#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class TextButton;

class TopBar : public UIComponent {
  public:
    // What the bar reads besides the registered PluginRepository; each is asked again at every
    // refresh.
    struct Sources {
        std::function<InstallerMode()> mode;
        // False while the first-run configuration is still part of the start-up flow.
        std::function<bool()> isStartupDone;
        // The installation scan holds a problem that the repair screen can fix.
        std::function<bool()> hasIssues;
    };

    static constexpr float kHeight = 54;
    static constexpr gfx::Color kHighlightColor = 0xff222222;
    static constexpr gfx::Color kDotColor = 0xffff4500;

    // A click on an enabled button, with the mode the button stands for: Install SelectInstall,
    // Update Update, Uninstall SelectUninstall, cog Configure, "?" Diagnostics, warning Fix.
    EventSlot<InstallerMode> requested;

    // Builds the bar, refreshes it on every `modeChanged` and every change of the registered
    // PluginRepository, and refreshes it once.
    TopBar(Sources sources, EventSlot<InstallerMode>& modeChanged);
    ~TopBar() override;

    // Recomputes every button's highlight, enabled state and visibility and both dots from the
    // current mode, the start-up flag, the catalogue and the scan.
    void refresh();

    // Every button in creation order: Install, Update, Uninstall, warning, "?", cog.
    const std::vector<boost::shared_ptr<TextButton>>& buttons() const { return buttons_; }
    // The buttons drawn on the alert colour: the warning button.
    const std::vector<boost::shared_ptr<TextButton>>& alertButtons() const { return alertButtons_; }
    // The button that stands for a mode, or an empty pointer.
    boost::shared_ptr<TextButton> modeButton(InstallerMode mode) const;
    const boost::shared_ptr<TextButton>& warningButton() const { return warningButton_; }
    const boost::shared_ptr<UIComponent>& installDot() const { return installDot_; }
    const boost::shared_ptr<UIComponent>& updateDot() const { return updateDot_; }

  private:
    static constexpr std::size_t kModeSlots = 12;

    boost::shared_ptr<TextButton> addButton(UIComponent& group, InstallerMode mode);
    boost::shared_ptr<UIComponent> addDot(TextButton& button);
    void setEnabled(InstallerMode mode, bool enabled);

    Sources sources_;
    std::vector<boost::shared_ptr<TextButton>> buttons_;
    std::vector<boost::shared_ptr<TextButton>> alertButtons_;
    std::array<boost::shared_ptr<TextButton>, kModeSlots> modeButtons_;
    boost::shared_ptr<TextButton> warningButton_;
    boost::shared_ptr<UIComponent> installDot_;
    boost::shared_ptr<UIComponent> updateDot_;
};

}  // namespace qm

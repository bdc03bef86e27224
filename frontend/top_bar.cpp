/*
 * Builds the installer's top bar and keeps its buttons in step with the mode and the catalogue. A
 * click only emits requested with the button's mode; the bar changes nothing itself and waits for
 * modeChanged. That event and the repository's changed event both run refresh, which recomputes
 * highlight, dots, warning and enabled state from scratch. The constructor must create every
 * button and dot before the first refresh, since refresh uses them without null checks.
 */
#include "frontend/top_bar.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>

#include "engine/plugin.h"
#include "engine/plugin_repository.h"
#include "sdk/src/common/util/context_scope.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

constexpr float kButtonPadding = 20;
constexpr float kDotSize = 15;

// Tells whether the bar may be used at all. Modes not listed, such as Eula and Working, fall to
// the default and disable every button.
bool isActive(InstallerMode mode, bool startupDone) {
    switch (mode) {
        case InstallerMode::Idle:
        case InstallerMode::SelectInstall:
        case InstallerMode::SelectUninstall:
        case InstallerMode::Update:
        case InstallerMode::Diagnostics:
        case InstallerMode::Fix:
            return true;
        case InstallerMode::Configure:
            // The first-run configuration belongs to the start-up flow.
            return startupDone;
        default:
            return false;
    }
}

}  // namespace

TopBar::TopBar(Sources sources, EventSlot<InstallerMode>& modeChanged) : sources_(std::move(sources)) {
    setFixedHeight(kHeight);
    setProperty(backgroundColor, gfx::Color(0x80000000));
    // The buttons take their look from here through style inheritance.
    setStyle<TextButton::BackgroundColor>(0x00000000);
    setStyle<TextButton::HoveredBackgroundColor>(kHighlightColor);
    setStyle<styles::TextColor>(0xffffffff);
    setStyle<styles::TextColorHover>(0xffffffff);
    applyStyles(extraLargeTextStyle);
    setStyle<TextButton::IconScale>(1.5f);
    setStyle<styles::TextWeight>(0);

    // The left group holds the product actions; the group anchored to the right holds the warning,
    // diagnostics and settings buttons.
    const auto left = boost::make_shared<HListContainer>();
    left->setVerticalAlignment(kAlignFill);
    addChild(left);
    const auto install = addButton(*left, InstallerMode::SelectInstall);
    install->setText(L"Install");
    const auto update = addButton(*left, InstallerMode::Update);
    update->setText(L"Update");
    const auto uninstall = addButton(*left, InstallerMode::SelectUninstall);
    uninstall->setText(L"Uninstall");
    for (const auto& button : {install, update, uninstall}) {
        button->setContentHeightMode(kAlignCenter);
    }
    installDot_ = addDot(*install);
    updateDot_ = addDot(*update);

    const auto right = boost::make_shared<HListContainer>();
    right->setVerticalAlignment(kAlignFill);
    right->anchorRight(0);
    addChild(right);
    warningButton_ = addButton(*right, InstallerMode::Fix);
    warningButton_->setIcon(L"icons/warning.vec");
    warningButton_->setStyle<TextButton::IconScale>(1.0f);
    // Listed here so that refresh repaints it in the alert colour each time, after clearing the
    // styles of all buttons.
    alertButtons_.push_back(warningButton_);
    addButton(*right, InstallerMode::Diagnostics)->setText(L"?");
    addButton(*right, InstallerMode::Configure)->setIcon(L"icons/cog.vec");

    modeChanged.then(eventToken(), this, &TopBar::refresh);
    ContextScope::get<PluginRepository>()->changed.then(eventToken(), this, &TopBar::refresh);
    // Neither event has fired for this bar yet, so the first state is computed by hand.
    refresh();
}

TopBar::~TopBar() = default;

boost::shared_ptr<TextButton> TopBar::addButton(UIComponent& group, InstallerMode mode) {
    const auto button = boost::make_shared<TextButton>();
    button->setPadding(0, kButtonPadding, 0, kButtonPadding);
    button->setVerticalAlignment(kAlignFill);
    // The mode is captured by value, so each button keeps reporting the one it was made for.
    button->clicked.then(eventToken(), [this, mode] { requested.emit(mode); });
    group.addChild(button);
    buttons_.push_back(button);
    // Indexed by the mode's numeric value, which must be below kModeSlots; a second button for the
    // same mode would replace the first here.
    modeButtons_[std::size_t(mode)] = button;
    return button;
}

boost::shared_ptr<UIComponent> TopBar::addDot(TextButton& button) {
    const auto dot = boost::make_shared<UIComponent>();
    dot->setProperty(dot->backgroundColor, kDotColor);
    dot->setCornerRadius(10);
    dot->setFixedSize(kDotSize, kDotSize);
    // In the button's right padding: 5 from its right edge, 10 from its top.
    dot->anchorTopRight(-kDotSize, 10);
    button.addChild(dot);
    return dot;
}

boost::shared_ptr<TextButton> TopBar::modeButton(InstallerMode mode) const {
    const auto slot = std::size_t(mode);
    // Gives null for a mode that has no button, such as Idle, and for a value beyond the array;
    // refresh depends on this when it looks up the current mode.
    return slot < kModeSlots ? modeButtons_[slot] : nullptr;
}

// Unlike modeButton, this has no range or null check: the mode must be one the constructor made a
// button for.
void TopBar::setEnabled(InstallerMode mode, bool enabled) {
    modeButtons_[std::size_t(mode)]->setEnabled(enabled);
}

void TopBar::refresh() {
    const InstallerMode mode = sources_.mode();
    const bool active = isActive(mode, sources_.isStartupDone());

    // Clears what the previous refresh set; without this the button of the mode just left would
    // stay highlighted.
    for (const auto& button : buttons_) {
        button->clearStyle<styles::DisabledColorMatrix>();
        button->clearStyle<TextButton::BackgroundColor>();
    }
    // The current mode's button is disabled below; the identity matrix keeps it at full colour, so it
    // looks hovered while it cannot be pressed.
    if (const auto current = modeButton(mode)) {
        current->setStyle<styles::DisabledColorMatrix>(gfx::ColorMatrix());
        current->setStyle<TextButton::BackgroundColor>(kHighlightColor);
    }
    // After the highlight, so the warning keeps the alert colour in its own mode.
    for (const auto& button : alertButtons_) {
        button->setStyle<TextButton::BackgroundColor>(styles().value<styles::AlertColor>());
    }
    warningButton_->setVisibility(sources_.hasIssues() ? kVisible : kCollapsed);

    const PluginRepository& repository = *ContextScope::get<PluginRepository>();
    int installable = 0;
    int installed = 0;
    for (const auto& plugin : repository.plugins()) {
        // Counts products that can be installed on the engine present now; one is enough to show
        // the dot and allow Install.
        installable += plugin->canInstallWithInstalledCore() ? 1 : 0;
        installed += plugin->isInstalled() ? 1 : 0;
    }
    installDot_->setVisibility(installable > 0 ? kVisible : kHidden);

    const std::uint32_t core = repository.installedCoreVersion();
    bool updateEnabled = false;
    // With no product and no engine there is nothing to update, so the dot is hidden and
    // updateEnabled stays false.
    if (installed == 0 && core == 0) {
        updateDot_->setVisibility(kHidden);
    } else {
        // Starts as true so that the dot stays hidden when latestRelease throws. With engine 5 and
        // latest release 6 the dot shows; with 6 and 6 it hides. Products left without an engine
        // compare 0 with 6 and show it too.
        bool latest = true;
        try {
            latest = core == repository.latestRelease().version;
        } catch (const std::runtime_error&) {
            // Only previews in the catalogue: no release to recommend.
        }
        updateDot_->setVisibility(latest ? kHidden : kVisible);
        // Does not depend on latest: Update stays available on the newest release, because the
        // screen behind it offers a choice of releases.
        updateEnabled = active && mode != InstallerMode::Update;
    }

    // Every button follows one pattern: the bar is active, the button's own mode is not the
    // current one, and there is something to act on. In SelectInstall with 3 installable and 0
    // installed products, Install is off as the current mode and Uninstall is off for lack of
    // products.
    setEnabled(InstallerMode::SelectInstall,
               active && mode != InstallerMode::SelectInstall && installable > 0);
    setEnabled(InstallerMode::SelectUninstall,
               active && mode != InstallerMode::SelectUninstall && installed > 0);
    setEnabled(InstallerMode::Update, updateEnabled);
    setEnabled(InstallerMode::Configure, active && mode != InstallerMode::Configure);
    setEnabled(InstallerMode::Diagnostics, active && mode != InstallerMode::Diagnostics);
    setEnabled(InstallerMode::Fix, active && mode != InstallerMode::Fix);
}

}  // namespace qm

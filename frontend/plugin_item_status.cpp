// How a tile derives its look and its tool tip from its properties and its product.
#include <algorithm>

#include "engine/plugin.h"
#include "frontend/plugin_item.h"
#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/version.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/color_matrix.h"
#include "ui/gfx/paint.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/tool_tip.h"

namespace qm {

namespace {

constexpr gfx::Color kHoverBackground = 0x10FFFFFF;
constexpr float kLevelSeconds = 0.1f;

// D + (I - D) x level: 0 gives D, 1 the identity, below 0 goes past D.
gfx::ColorMatrix blendFromDisabled(const gfx::ColorMatrix& disabled, float level) {
    const gfx::ColorMatrix identity;
    gfx::ColorMatrix blended;
    for (std::size_t i = 0; i < blended.values.size(); ++i) {
        // With a disabled value of 0.3 and an identity value of 1, level 0.5 gives 0.3 + 0.7 x 0.5
        // = 0.65.
        blended.values[i] = disabled.values[i] + (identity.values[i] - disabled.values[i]) * level;
    }
    return blended;
}

}  // namespace

// Linear between the two ends: 50 ms into a 0.1 s fade from 0 to 1, p and the level are 0.5.
// Without a duration p stays 1 and gives the target. The lower clamp holds the starting level if
// the wall clock is set back behind levelStart_.
float PluginItem::levelAt(std::int64_t now) const {
    float p = 1;
    if (levelDuration_ > 0) {
        p = std::min(float(now - levelStart_) * 0.001f / levelDuration_, 1.0f);
    }
    p = std::clamp(p, 0.0f, 1.0f);
    return (1 - p) * levelFrom_ + p * levelTo_;
}

float PluginItem::colorLevel() const {
    return levelAt(currentTimeMillis());
}

// Sets everything anew from the present state, so the signals that lead here may come in any
// order. A repeated call with an equal target leaves a running fade alone.
void PluginItem::refreshStatus() {
    setStyle<styles::MouseCursor>(MouseCursor::getSystemCursor(selectable_ ? SystemMouseCursor::PointingHand
                                                                           : SystemMouseCursor::Arrow));

    const gfx::Color background = selectable_ && clickHandler_.isHovered() ? kHoverBackground : 0;
    setProperty(backgroundColor, background);

    const float target = selected_ ? selectedColorLevel_ : unselectedColorLevel_;
    // A NaN target counts as different.
    if (!(target == levelTo_)) {
        const std::int64_t now = currentTimeMillis();
        // Must come before the other three fields change, since levelAt() reads them all. A
        // selection reversed when the level is 0.4 thus fades on from 0.4 without a jump.
        levelFrom_ = levelAt(now);
        levelTo_ = target;
        levelDuration_ = kLevelSeconds;
        levelStart_ = now;
    }

    selectedMark_->setOpacity(selected_ ? 1.0f : 0.0f, false);
    const bool installed = plugin_->isInstalled();
    if (freeBadge_) {
        // Follows the target, not the running level, so the badge starts to fade together with the
        // tile.
        freeBadge_->setOpacity(!installed && target >= 0 ? 1.0f : 0.0f, false);
    }

    updateMark_->setOpacity(plugin_->isIncompatibleWithInstalledCore() ? 1.0f : 0.0f, false);
    refreshToolTip();
    // Needed even when no fade was started: a new unselected tile already has the target 0, yet
    // only tick() gives the content row its disabled look. After a style change it also picks up
    // the new matrix.
    requestTick();
}

std::wstring PluginItem::statusText() const {
    if (plugin_->isInstalled()) {
        return L"Installed version: " + formatVersion(plugin_->installedVersion());
    }
    return plugin_->isIncompatibleWithInstalledCore() ? L"Not installed. (Requires update.)"
                                                      : L"Not installed.";
}

void PluginItem::refreshToolTip() {
    // The tip is made late in the constructor and dropped first in the destructor, while the
    // signals that lead here are connected before the one and not yet gone at the other.
    if (!toolTip_) {
        return;
    }
    std::wstring tip = statusText();
    if (nameLabel_->truncated() || tagLineLabel_->truncated()) {
        const std::wstring& tagLine = tagLineLabel_->displayText();
        // An empty tag line is left out with its line feed, so the tip has no blank line:
        // "Name\nNot installed." against "Name\nTag line\nNot installed."
        tip = nameLabel_->displayText() + L"\n" + (tagLine.empty() ? L"" : tagLine + L"\n") + tip;
    }
    toolTip_->setText(tip);
}

// A tile 300 wide leaves 260 for the tag line, and for the name 260 less the badge's room. That
// room is set once at build, so it stays reserved while the badge is faded out. Tiles narrower
// than the icon column get 0, not a negative width.
void PluginItem::fitTextsToWidth() {
    const float textWidth = std::max(0.0f, size().width - kIconColumnWidth);
    nameLabel_->setMaxWidth(std::max(0.0f, textWidth - badgeWidth_));
    tagLineLabel_->setMaxWidth(textWidth);
}

void PluginItem::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(changeKeys::size)) {
        fitTextsToWidth();
    }
    // These changes can alter the target level or the matrix that tick() reads. Hovering and
    // installing reach refreshStatus() through their own signals instead.
    if (changes.contains(&selected_) || changes.contains(&selectable_) || stylesChangedIn(changes) ||
        changes.contains(&selectedColorLevel_) || changes.contains(&unselectedColorLevel_)) {
        refreshStatus();
    }
}

void PluginItem::tick() {
    UIComponent::tick();
    // One reading of the clock for the level and the decision to go on: read again, a later time
    // could end the fade after a level short of its end was drawn, and no tick would follow.
    const std::int64_t now = currentTimeMillis();
    const float level = levelAt(now);
    // The exact comparison works because a finished fade has p = 1, which returns levelTo_ itself;
    // at full colour the row then needs no layer.
    if (level == 1) {
        contentRow_->clearLayerPaint();
    } else {
        gfx::Paint paint;
        paint.setColorFilter(blendFromDisabled(styles().value<styles::DisabledColorMatrix>(), level));
        contentRow_->setLayerPaint(paint);
    }
    if (levelDuration_ > 0 && float(now - levelStart_) * 0.001f < levelDuration_) {
        requestTick();
    }
    repaint();
}

}  // namespace qm

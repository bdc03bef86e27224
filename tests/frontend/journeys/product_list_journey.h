// Helpers of the product-list journeys: the list's tiles and bar and the top bar's buttons as the
// running controller holds them, where the window shows them, and the bundles an install leaves.
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "engine/plugin.h"
#include "frontend/action_bar.h"
#include "frontend/main_screen.h"
#include "frontend/plugin_item.h"
#include "frontend/top_bar.h"
#include "tests/frontend/journeys/installer_journey.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/tool_tip.h"

namespace qm::test {

// A configuration file of a run after the first one: AU and VST3 in their default folders.
inline constexpr const char* kAuAndVst3 = R"({"component_enabled": "true", "vst3_enabled": "true"})";

// Main thread: the list of the running controller.
inline MainScreen& productList() {
    return *runningController()->mainScreen();
}

// Main thread: the top bar of the running window.
inline TopBar& topBar() {
    return static_cast<TopBar&>(*runningController()->ui()->root()->children().front());
}

// Main thread: the tile of a product.
inline boost::shared_ptr<PluginItem> tileOf(const std::wstring& id) {
    for (const auto& tile : productList().tiles()) {
        if (tile->plugin()->id() == id)
            return tile;
    }
    throw std::runtime_error("no tile for " + wideToUtf8(id));
}

// Main thread: the ids of a grid's tiles, column by column.
inline std::vector<std::wstring> idsIn(const UIComponent& grid) {
    std::vector<std::wstring> ids;
    for (const auto& child : grid.children())
        ids.push_back(static_cast<const PluginItem&>(*child).plugin()->id());
    return ids;
}

inline std::wstring barText() {
    return productList().buttonBar()->statusLabel()->text();
}

// Main thread: where the component is on the screen in device pixels, once laid out and shown.
inline std::optional<gfx::IRect> screenRectNow(const UIComponent& component) {
    SuperSoaker* controller = runningController();
    const std::optional<gfx::IRect> window = installerWindowRect();
    if (!window || !component.isAttached() || controller->ui()->root()->size().width <= 0)
        return std::nullopt;
    const gfx::Rect rect = component.windowRect();
    const float scale = float(controller->ui()->pixelSize().width) / controller->ui()->root()->size().width;
    const auto found =
        gfx::IRect::makeLTRB(window->left + int(rect.left * scale), window->top + int(rect.top * scale),
                             window->left + int(rect.right * scale), window->top + int(rect.bottom * scale));
    return found.isEmpty() ? std::nullopt : std::optional<gfx::IRect>(found);
}

// Driver thread: moves the pointer to the centre of what `pick` names (on the main thread) once it
// is laid out; throws when it never is.
template <typename Pick>
gfx::IRect pointAt(JourneyDriver& driver, Pick pick) {
    std::optional<gfx::IRect> found;
    driver.waitFor([&] {
        const UIComponent::Ptr component = pick();
        return component && component->visibility() == UIComponent::kVisible &&
               (found = screenRectNow(*component)).has_value();
    });
    if (!found)
        throw std::runtime_error("the component is not on the screen");
    driver.input().moveTo((found->left + found->right) / 2, (found->top + found->bottom) / 2);
    return *found;
}

template <typename Pick>
void clickOn(JourneyDriver& driver, Pick pick) {
    pointAt(driver, pick);
    driver.input().click(1);
}

// Main thread: the tile shows its tip with this text.
inline bool tipShows(const std::wstring& id, const std::wstring& text) {
    const auto& tip = tileOf(id)->toolTip();
    return tip && tip->label()->text() == text && tip->label()->isAttached() &&
           tip->label()->visibility() == UIComponent::kVisible;
}

// Main thread: the bundle of a product in each enabled folder that takes one of its formats, and
// whether each is there.
inline std::vector<std::pair<boost::filesystem::path, bool>> bundlesOf(const std::wstring& id) {
    const Plugin& plugin = *tileOf(id)->plugin();
    std::vector<std::pair<boost::filesystem::path, bool>> bundles;
    for (const InstallLocation& row : ContextScope::get<Configuration>()->locations) {
        if (!row.enabled && row.format != PluginFormat::Core)
            continue;
        if (!plugin.hasFormat(row.id))
            continue;
        const boost::filesystem::path bundle =
            row.folder / (wideToUtf8(plugin.fileName()) + "." + wideToUtf8(row.extension));
        bundles.emplace_back(bundle, boost::filesystem::exists(bundle));
    }
    return bundles;
}

// Runs the program without a window first, as `--quiet install` of these display names.
inline int installQuietly(const std::string& displayNames) {
    std::vector<std::string> argv{boost::filesystem::read_symlink("/proc/self/exe").string(),
                                  "--skipUpdate",
                                  "--quiet",
                                  "install",
                                  "--plugins",
                                  displayNames};
    return programMain(argv);
}

}  // namespace qm::test

#include "engine/plugin_color.h"

#include <stdexcept>
#include <string>

namespace qm {

std::uint32_t pluginColorFromText(std::optional<std::wstring_view> text) {
    if (!text) {
        return kDefaultPluginColor;
    }
    try {
        // std::stoi throws for text without digits and for values outside int.
        const int value = std::stoi(std::wstring(*text), nullptr, 16);
        return static_cast<std::uint32_t>(value) | 0xFF000000U;
    } catch (const std::invalid_argument&) {
        return kDefaultPluginColor;
    } catch (const std::out_of_range&) {
        return kDefaultPluginColor;
    }
}

}  // namespace qm

// The style tags: empty types that name a setting, fix its value type and give its default. Colour
// defaults taken from the theme are read when a value is made. Tags marked "read only" are never
// stored by the toolkit itself; their readers see the default.
#pragma once

#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>

#include "ui/core/color_theme.h"
#include "ui/core/mouse_cursor.h"
#include "ui/gfx/color.h"
#include "ui/gfx/color_matrix.h"

namespace qm {

class PopupHost;

template <class Value>
struct StyleTag {
    using ValueType = Value;
};

namespace styles {

// Font family; "Sans" selects the bundled family.
struct TextTypeFace : StyleTag<std::wstring> {
    static std::wstring defaultValue() { return {}; }
};
// 0 light, 1 normal, 2 bold.
struct TextWeight : StyleTag<std::int32_t> {
    static std::int32_t defaultValue() { return 1; }
};
// Points before the UI scale.
struct TextSize : StyleTag<float> {
    static float defaultValue() { return 10; }
};
// Read only.
struct TextItalic : StyleTag<bool> {
    static bool defaultValue() { return false; }
};
struct TextLineHeight : StyleTag<float> {
    static float defaultValue() { return 13; }
};
struct TextBaseLine : StyleTag<float> {
    static float defaultValue() { return 10; }
};
struct TextCapLine : StyleTag<float> {
    static float defaultValue() { return 3; }
};
// Extra space between lines. Read only.
struct TextLeading : StyleTag<float> {
    static float defaultValue() { return 0; }
};
// 1 upper case, 2 lower case, anything else as written. Read only.
struct TextCase : StyleTag<std::int32_t> {
    static std::int32_t defaultValue() { return 0; }
};
struct TextUnderline : StyleTag<bool> {
    static bool defaultValue() { return false; }
};
// Links: 0 always underlined, 1 only while hovered, anything else never. Read only.
struct TextLinkUnderline : StyleTag<std::int32_t> {
    static std::int32_t defaultValue() { return 0; }
};
struct TextColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return 0xFFFFFFFF; }
};
struct TextColorHover : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().handle; }
};
// 0 stands for the text colour. Read only.
struct TextColorLink : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return 0; }
};
struct ForegroundColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().foreground; }
};
struct WindowBackgroundColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().window_background; }
};
struct MainBackgroundColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().main_background; }
};
struct PanelBackgroundColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().panel_background; }
};
struct ControlBackgroundColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().control_background; }
};
struct ActiveColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().active; }
};
struct PassiveColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().passive; }
};
struct HandleColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().handle; }
};
struct EncoderColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().encoder; }
};
struct AlertColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().alert; }
};
// Background of selected text. Read only.
struct SelectionBackgroundColor : StyleTag<gfx::Color> {
    static gfx::Color defaultValue() { return themeColors().selection_background; }
};
// The colour filter of disabled widgets.
struct DisabledColorMatrix : StyleTag<gfx::ColorMatrix> {
    static gfx::ColorMatrix defaultValue() { return disabledColorMatrix(); }
};
// Shown while the pointer is over the component.
struct MouseCursor : StyleTag<::qm::MouseCursor> {
    static ::qm::MouseCursor defaultValue() {
        return ::qm::MouseCursor::getSystemCursor(SystemMouseCursor::Arrow);
    }
};
// Shown while a drag payload is carried. Read only.
struct MetaModeMouseCursor : StyleTag<::qm::MouseCursor> {
    static ::qm::MouseCursor defaultValue() {
        return ::qm::MouseCursor::getSystemCursor(SystemMouseCursor::Arrow);
    }
};
// The component takes part in routing while a payload of this class is dragged; consulted only when
// explicit on the component itself. Read only.
template <class Payload>
struct MetaModeFilter : StyleTag<bool> {
    static bool defaultValue() { return false; }
};
// The inherited form of the same filter, consulted through its effective value. Read only.
template <class Payload>
struct InheritedMetaModeFilter : StyleTag<bool> {
    static bool defaultValue() { return false; }
};
// The pop-up host that owns the component.
struct OwningPopupHost : StyleTag<boost::weak_ptr<PopupHost>> {
    static boost::weak_ptr<PopupHost> defaultValue() { return {}; }
};

}  // namespace styles

}  // namespace qm

/*
 * Turns a key code into its display name. Runs of consecutive codes are computed from their first
 * code, and the remaining keys are looked up in a table; the runs and the table share no code, so
 * their order does not affect the result.
 */
#include "ui/core/key_codes.h"

#include <utility>

namespace qm {

namespace {

constexpr std::pair<int, const wchar_t*> kSingleNames[] = {
    {keys::Backspace, L"Backspace"},
    {keys::Tab, L"Tab"},
    {keys::Enter, L"Enter"},
    {keys::Shift, L"Shift"},
    {keys::Control, L"Control"},
    {keys::Alt, L"Alt"},
    {keys::Pause, L"Pause"},
    {keys::Escape, L"Escape"},
    {keys::Space, L"Space"},
    {keys::PageUp, L"Page Up"},
    {keys::PageDown, L"Page Down"},
    {keys::End, L"End"},
    {keys::Home, L"Home"},
    {keys::Left, L"Left"},
    {keys::Up, L"Up"},
    {keys::Right, L"Right"},
    {keys::Down, L"Down"},
    {keys::Insert, L"Insert"},
    {keys::Delete, L"Delete"},
    {keys::NumpadMultiply, L"Num *"},
    {keys::NumpadAdd, L"Num +"},
    {keys::NumpadSeparator, L"Num Separator"},
    {keys::NumpadSubtract, L"Num -"},
    {keys::NumpadDecimal, L"Num Decimal"},
    {keys::NumpadDivide, L"Num /"},
    {keys::LeftShift, L"LShift"},
    {keys::RightShift, L"RShift"},
    {keys::LeftControl, L"LControl"},
    {keys::RightControl, L"RControl"},
    {keys::Plus, L"+"},
    {keys::Comma, L","},
    {keys::Minus, L"-"},
    {keys::Period, L"."},
};

}  // namespace

std::wstring keyName(int code) {
    // Digit and letter codes are their own ASCII values: 65 gives "A".
    if (code >= keys::Digit0 && code <= keys::Digit0 + 9)
        return std::wstring(1, static_cast<wchar_t>(code));
    if (code >= keys::A && code < keys::A + 26)
        return std::wstring(1, static_cast<wchar_t>(code));
    // Codes 96 to 105, so 103 gives "Num 7".
    if (code >= keys::Numpad0 && code <= keys::Numpad0 + 9)
        return L"Num " + std::to_wstring(code - keys::Numpad0);
    // Codes 112 to 135 are F1 to F24; the name counts from 1, so 123 gives "F12".
    if (code >= keys::F1 && code < keys::F1 + 24)
        return L"F" + std::to_wstring(code - keys::F1 + 1);
    for (const auto& [key, name] : kSingleNames) {
        if (key == code)
            return name;
    }
    return L"NOKEY";
}

}  // namespace qm

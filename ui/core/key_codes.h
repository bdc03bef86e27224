// The toolkit's key codes: upper-case ASCII for letters, ASCII for digits and a virtual-key numbering
// for the rest; the platform layer maps its own codes into these (0 for keys it does not know).
#pragma once

#include <string>

namespace qm {

namespace keys {
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Enter = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Alt = 18;
inline constexpr int Pause = 19;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Digit0 = 48;
inline constexpr int A = 65;
inline constexpr int Numpad0 = 96;
inline constexpr int NumpadMultiply = 106;
inline constexpr int NumpadAdd = 107;
inline constexpr int NumpadSeparator = 108;
inline constexpr int NumpadSubtract = 109;
inline constexpr int NumpadDecimal = 110;
inline constexpr int NumpadDivide = 111;
inline constexpr int F1 = 112;
inline constexpr int LeftShift = 160;
inline constexpr int RightShift = 161;
inline constexpr int LeftControl = 162;
inline constexpr int RightControl = 163;
inline constexpr int Plus = 187;
inline constexpr int Comma = 188;
inline constexpr int Minus = 189;
inline constexpr int Period = 190;
}  // namespace keys

// The display name of a key code, "NOKEY" for codes without one.
std::wstring keyName(int code);

}  // namespace qm

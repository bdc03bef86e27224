// The message in which a later instance of the installer hands its command-line words to the first
// one: the words joined with one NUL character between two, as UTF-8, without terminator or count,
// sent over the instance pipe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The shared part of the instance pipe's name.
inline constexpr std::wstring_view kInstancePipeName = L"7a4ccc4b-19af-4f97-9d4a-9b9caa88994c";

// The instance pipe of this user (NamedPipe places it in the user's private folder):
// kInstancePipeName, "." and the effective user id.
std::wstring instancePipeName();

std::string encodeHandOverMessage(const std::vector<std::wstring>& words);
// Split at every NUL; empty parts are kept, so n NUL characters always give n + 1 words. Bytes that
// are not UTF-8 become U+FFFD.
std::vector<std::wstring> decodeHandOverMessage(std::string_view message);

}  // namespace qm

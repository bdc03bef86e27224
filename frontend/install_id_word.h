// The command-line word that names an install id: "[" + id + "]", at least 4 characters in all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The text between the brackets, or nothing when the word is no install id.
std::optional<std::wstring> installIdFromWord(std::wstring_view word);

}  // namespace qm

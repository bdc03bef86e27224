/*
 * Checks a word's length and brackets, then strips them: "[ab]" gives "ab", "[a]" gives nothing.
 */
#include "frontend/install_id_word.h"

namespace qm {

std::optional<std::wstring> installIdFromWord(std::wstring_view word) {
    if (word.size() < 4 || !word.starts_with(L'[') || !word.ends_with(L']'))
        return std::nullopt;
    return std::wstring(word.substr(1, word.size() - 2));
}

}  // namespace qm

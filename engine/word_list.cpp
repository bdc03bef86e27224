/*
 * Brackets the joined words; a comma inside a word stays unescaped.
 */
#include "engine/word_list.h"

#include "sdk/src/common/util/string_utils.h"

namespace qm {

std::wstring formatWordList(const std::vector<std::wstring>& words) {
    return L"[" + join(words, L", ") + L"]";
}

}  // namespace qm

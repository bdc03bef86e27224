/*
 * Escapes each word into a copy before formatWordList joins them, so whatever the joining adds
 * stays unescaped.
 */
#include "engine/escaped_text.h"

#include "engine/word_list.h"

namespace qm {

std::wstring formatEscapedWordList(const std::vector<std::wstring>& words) {
    std::vector<std::wstring> escaped;
    escaped.reserve(words.size());
    for (const std::wstring& word : words)
        escaped.push_back(escapeControlCharacters(word));
    return formatWordList(escaped);
}

}  // namespace qm

/*
 * Gives texts that hold no block one static empty string per character type, so str() can return a
 * reference.
 */
#include "engine/shared_text.h"

namespace qm {

template <typename Char>
const typename BasicSharedText<Char>::String& BasicSharedText<Char>::emptyText() noexcept {
    static const String text;
    return text;
}

template class BasicSharedText<wchar_t>;
template class BasicSharedText<char>;

}  // namespace qm

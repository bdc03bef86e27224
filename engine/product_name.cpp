/*
 * Chooses between two names by reference, falling back to the id.
 */
#include "engine/product_name.h"

#include "sdk/src/common/util/blank_text.h"

namespace qm {

const std::wstring& productName(const std::wstring& displayName, const std::wstring& id) noexcept {
    return isBlankText(displayName) ? id : displayName;
}

}  // namespace qm

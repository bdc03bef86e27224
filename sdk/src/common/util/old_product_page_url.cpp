/*
 * Returns a view of a string literal, valid for the whole run.
 */
#include "sdk/src/common/util/old_product_page_url.h"

namespace qm {

std::wstring_view oldProductPageUrl() noexcept {
    return L"https://www.quillmarsh.com/qwm-vorn";
}

}  // namespace qm

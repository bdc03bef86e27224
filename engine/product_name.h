// productName: the name every text uses for a product. A catalogue may give a display name that is
// blank (empty, or only white space and characters that draw nothing); the product's id stands in
// for it, so no message, status or list reads "Could not install ." or shows an empty name.
#pragma once

#include <string>

namespace qm {

// The display name, or the id when the display name is blank (isBlankText). Returns one of its two
// arguments, so the result lives as long as they do.
const std::wstring& productName(const std::wstring& displayName, const std::wstring& id) noexcept;

}  // namespace qm

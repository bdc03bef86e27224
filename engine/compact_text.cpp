/*
 * Packs a text into one heap block, a 32-bit length followed by the bytes without a terminator,
 * which view() reads back without copying the text.
 */
#include "engine/compact_text.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

using Length = std::uint32_t;

}  // namespace

CompactText::CompactText(std::string_view text) {
    // No block is made, because empty() tests only the pointer.
    if (text.empty()) {
        return;
    }
    if (text.size() > Length(-1)) {
        throw std::length_error("CompactText: text too long");
    }
    const auto length = static_cast<Length>(text.size());
    // "abc" takes 4 + 3 = 7 bytes.
    block_ = std::make_unique_for_overwrite<char[]>(sizeof length + text.size());
    std::memcpy(block_.get(), &length, sizeof length);
    std::memcpy(block_.get() + sizeof length, text.data(), text.size());
}

CompactText& CompactText::operator=(const CompactText& other) {
    // The copy is built before the move replaces the old block, so a failed allocation leaves this
    // text unchanged.
    if (this != &other) {
        *this = CompactText(other);
    }
    return *this;
}

std::string_view CompactText::view() const noexcept {
    if (block_ == nullptr) {
        return {};
    }
    Length length = 0;
    std::memcpy(&length, block_.get(), sizeof length);
    return {block_.get() + sizeof length, length};
}

std::wstring CompactText::wide() const {
    return utf8ToWide(view());
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) {
    return out << text.view();
}

}  // namespace qm

// SharedText: an immutable text whose copies share one block. The catalogue repeats a few names
// (product ids, format ids, dependency names) in every release; each is held once, and a copy costs
// a reference rather than an allocation. SharedUtf8Text does the same for long UTF-8 texts held in
// several places (a release's notes), which stay as compact as the catalogue's bytes.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include "engine/shared_block.h"

namespace qm {

template <typename Char>
class BasicSharedText {
  public:
    using String = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;

    // The empty text.
    BasicSharedText() noexcept = default;
    explicit BasicSharedText(String text) : text_(std::move(text), {}) {}

    const String& str() const noexcept { return text_ ? text_.head() : emptyText(); }
    operator const String&() const noexcept { return str(); }
    operator View() const noexcept { return str(); }
    bool empty() const noexcept { return str().empty(); }

    // Texts compare by their characters, whether or not they share a block.
    friend bool operator==(const BasicSharedText& a, const BasicSharedText& b) noexcept {
        return a.text_.sameBlock(b.text_) || a.str() == b.str();
    }
    friend bool operator==(const BasicSharedText& a, View b) noexcept { return a.str() == b; }
    friend std::strong_ordering operator<=>(const BasicSharedText& a, const BasicSharedText& b) noexcept {
        return a <=> View(b.str());
    }
    friend std::strong_ordering operator<=>(const BasicSharedText& a, View b) noexcept {
        return View(a.str()).compare(b) <=> 0;
    }

  private:
    static const String& emptyText() noexcept;

    SharedBlock<String> text_;
};

extern template class BasicSharedText<wchar_t>;
extern template class BasicSharedText<char>;

using SharedText = BasicSharedText<wchar_t>;
using SharedUtf8Text = BasicSharedText<char>;

}  // namespace qm

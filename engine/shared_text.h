// SharedText: an immutable wide text whose copies share one block. The catalogue repeats a few names
// (product ids, format ids, dependency names) in every release; each is held once, and a copy costs
// a reference rather than an allocation.
#pragma once

#include <compare>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

class SharedText {
  public:
    // The empty text.
    SharedText() noexcept = default;
    explicit SharedText(std::wstring text);

    const std::wstring& str() const noexcept { return text_ ? *text_ : empty(); }
    operator const std::wstring&() const noexcept { return str(); }
    operator std::wstring_view() const noexcept { return str(); }

    // Texts compare by their characters, whether or not they share a block.
    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::wstring_view b) noexcept { return a.str() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a <=> std::wstring_view(b.str());
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::wstring_view b) noexcept {
        return std::wstring_view(a.str()).compare(b) <=> 0;
    }

  private:
    static const std::wstring& empty() noexcept;

    std::shared_ptr<const std::wstring> text_;
};

}  // namespace qm

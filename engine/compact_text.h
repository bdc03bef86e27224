// CompactText: an immutable UTF-8 text behind a single pointer, for the texts a record holds by the
// thousand (a catalogue's package file names): a quarter of the wide text's bytes and a quarter of a
// string's inline size. wide() gives the wide text where it is used.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

class CompactText {
  public:
    // The empty text, which holds no block.
    CompactText() noexcept = default;
    explicit CompactText(std::string_view text);
    CompactText(const CompactText& other) : CompactText(other.view()) {}
    CompactText(CompactText&& other) noexcept = default;
    CompactText& operator=(const CompactText& other);
    CompactText& operator=(CompactText&& other) noexcept = default;

    std::string_view view() const noexcept;
    operator std::string_view() const noexcept { return view(); }
    bool empty() const noexcept { return block_ == nullptr; }
    std::wstring wide() const;

    friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
        return a.view() == b.view();
    }
    friend std::ostream& operator<<(std::ostream& out, const CompactText& text);

  private:
    // The length, then the bytes.
    std::unique_ptr<char[]> block_;
};

}  // namespace qm

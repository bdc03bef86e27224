// TextScanner: a small tokenizer over raw bytes for the SVG subset reader. Tokens are views into the
// text: words of letters, digits and caller-chosen extra characters, the two-character tokens "*/",
// "//" and "/*", and any other single character. Character classes are those of the C locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace qm {

class TextScanner {
  public:
    explicit TextScanner(std::string_view text) : text_(text) {}

    // Skips white space (counting line feeds) and returns the next token, empty at the end. With
    // peek the scanner stays where it was.
    std::string_view next(bool peek = false, std::string_view extra = {});
    // The text from an opening token to the closing token that balances it, read with "_" as extra
    // word character; a token equal to both counts as closing. Empty, and the scanner stays, when
    // the next token is not the opening one or the text ends first. Without countInsideComments,
    // tokens inside "//" (to a later line) and "/* */" comments are not counted.
    std::string_view block(std::string_view open, std::string_view close, bool countInsideComments);
    // Moves behind the next occurrence of text at or after the position, which becomes the token.
    bool skipPast(std::string_view text);

    std::size_t tokenStart() const { return tokenStart_; }
    std::size_t position() const { return position_; }
    std::size_t lineFeeds() const { return lineFeeds_; }
    std::string_view text() const { return text_; }
    // Moves to an offset of the text (clamped to its end).
    void seek(std::size_t position) { position_ = position < text_.size() ? position : text_.size(); }

  private:
    std::string_view text_;
    std::size_t tokenStart_ = 0;
    std::size_t position_ = 0;
    std::size_t lineFeeds_ = 0;
};

// The C locale's classes, whatever locale the process runs in.
inline bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isCDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isCAlnum(char c) {
    return isCDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace qm

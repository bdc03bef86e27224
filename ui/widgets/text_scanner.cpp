/*
 * Splits text into tokens that are views into it, so the text must outlive them. next() does the
 * basic step, and block() repeats it while counting nesting depth, using skipPast() to leap over
 * comments. All three share the position, the start of the last token and the line feed count.
 */
#include "ui/widgets/text_scanner.h"

namespace qm {

std::string_view TextScanner::next(bool peek, std::string_view extra) {
    std::size_t p = position_;
    std::size_t lines = lineFeeds_;
    while (p < text_.size() && isCSpace(text_[p])) {
        lines += text_[p] == '\n';
        ++p;
    }
    // At the end of the text, start equals the text's size and the returned token is empty, which
    // callers take as the end.
    const std::size_t start = p;
    const auto isWordChar = [&](char c) { return isCAlnum(c) || extra.find(c) != std::string_view::npos; };
    if (p < text_.size()) {
        if (isWordChar(text_[p])) {
            while (p < text_.size() && isWordChar(text_[p])) {
                ++p;
            }
        } else {
            // At the last character substr yields a single character, so no pair matches and one
            // character is taken.
            const std::string_view pair = text_.substr(p, 2);
            p += (pair == "*/" || pair == "//" || pair == "/*") ? 2 : 1;
        }
    }
    if (!peek) {
        tokenStart_ = start;
        position_ = p;
        lineFeeds_ = lines;
    }
    return text_.substr(start, p - start);
}

std::string_view TextScanner::block(std::string_view open, std::string_view close, bool countInsideComments) {
    const std::size_t savedPosition = position_;
    const std::size_t savedStart = tokenStart_;
    const std::size_t savedLines = lineFeeds_;
    // Puts back all three fields, so a failed call leaves no trace.
    const auto giveUp = [&] {
        position_ = savedPosition;
        tokenStart_ = savedStart;
        lineFeeds_ = savedLines;
        return std::string_view{};
    };
    // An empty opening token is refused, since it would otherwise equal the empty token at the end
    // of the text.
    if (next(false, "_") != open || open.empty()) {
        return giveUp();
    }
    const std::size_t begin = tokenStart_;
    int depth = 1;
    while (true) {
        const std::string_view token = next(false, "_");
        if (token.empty()) {
            return giveUp();
        }
        if (!countInsideComments && token == "//") {
            // The comment runs to the first token on a later line, which is read again as a token.
            const std::size_t line = lineFeeds_;
            do {
                if (next(false, "_").empty()) {
                    return giveUp();
                }
            } while (lineFeeds_ == line);
            // The line feeds before this token are already counted; going back only to its first
            // character does not count them twice.
            position_ = tokenStart_;
            continue;
        }
        if (!countInsideComments && token == "/*") {
            if (!skipPast("*/")) {
                return giveUp();
            }
            continue;
        }
        // For "{a{b}c}" the depth runs 1, 2, 1, 0 and the whole text is returned, outer braces
        // included.
        if (token == close) {
            --depth;
        } else if (token == open) {
            ++depth;
        }
        if (depth == 0) {
            return text_.substr(begin, position_ - begin);
        }
    }
}

bool TextScanner::skipPast(std::string_view text) {
    const std::size_t at = text_.find(text, position_);
    if (at == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = position_; i < at + text.size(); ++i) {
        lineFeeds_ += text_[i] == '\n';
    }
    tokenStart_ = at;
    position_ = at + text.size();
    return true;
}

}  // namespace qm

/*
 * Checks how TextScanner splits text into tokens, peeks ahead, counts line feeds, cuts out
 * balanced blocks and skips past a mark. The scanner keeps a position that successful calls move
 * forward, so the order of calls within a test matters. Peeking and failed searches must leave
 * that position alone.
 */
#include "ui/widgets/text_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Collects tokens until next returns an empty one, which stands for the end of the text. The
// characters in extra are passed on each call and join words instead of standing alone.
std::vector<std::string> tokens(std::string_view text, std::string_view extra = {}) {
    TextScanner s(text);
    std::vector<std::string> out;
    for (auto t = s.next(false, extra); !t.empty(); t = s.next(false, extra)) {
        out.emplace_back(t);
    }
    return out;
}

TEST(TextScanner, Tokens) {
    using V = std::vector<std::string>;
    // Letters and digits run together while other characters stand alone, except that comment
    // marks are two-character tokens. With a space between them, "/" and "*" stay separate.
    EXPECT_EQ(tokens("  ab_c1 x-y */ // /* / *"),
              (V{"ab", "_", "c1", "x", "-", "y", "*/", "//", "/*", "/", "*"}));
    EXPECT_EQ(tokens("ab_c1 x-y:z", "_-:"), (V{"ab_c1", "x-y:z"}));
    EXPECT_EQ(tokens("\xc3\xa9t\xc3\xa9"),
              (V{"\xc3", "\xa9", "t", "\xc3", "\xa9"}));  // bytes above ASCII stand alone
}

TEST(TextScanner, PeekStaysAndNextCountsLineFeeds) {
    TextScanner s(" \n\nword\n rest");
    EXPECT_EQ(s.next(true), "word");
    EXPECT_EQ(s.position(), 0u);
    EXPECT_EQ(s.lineFeeds(), 0u);
    EXPECT_EQ(s.next(), "word");
    // The blank and two line feeds fill offsets 0 to 2, so the word covers 3 to 6 and the position
    // ends at 7. The line feed after it is counted only when the next token is read.
    EXPECT_EQ(s.tokenStart(), 3u);
    EXPECT_EQ(s.position(), 7u);
    EXPECT_EQ(s.lineFeeds(), 2u);
    EXPECT_EQ(s.next(), "rest");
    EXPECT_EQ(s.lineFeeds(), 3u);
    EXPECT_EQ(s.next(), "");
}

TEST(TextScanner, Blocks) {
    struct Case {
        const char* text;
        const char* open;
        const char* close;
        bool countInsideComments;
        const char* block;  // "" when none
    };
    const Case cases[] = {
        {" <a <b> c> tail", "<", ">", true, "<a <b> c>"},
        {"<a <b> c", "<", ">", true, ""},  // the text ends before the balance
        {"x <a>", "<", ">", true, ""},     // not the opening token
        {R"("a b" c)", "\"", "\"", true, R"("a b")"},
        {"( a // ) \n b ) c )", "(", ")", false, "( a // ) \n b )"},
        {"( a // ) \n b ) c )", "(", ")", true, "( a // )"},
        {"( /* ) */ )", "(", ")", false, "( /* ) */ )"},
        {"( /* ) */ )", "(", ")", true, "( /* )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextScanner s(c.text);
        const std::string_view block = s.block(c.open, c.close, c.countInsideComments);
        EXPECT_EQ(block, c.block);
        if (block.empty()) {
            EXPECT_EQ(s.position(), 0u);  // no move
        } else {
            // The position ends just past the block, leading blanks included: in the first case
            // the block starts at 1 and is 9 long, giving 10.
            EXPECT_EQ(s.position(), std::string_view(c.text).find(c.block) + block.size());
        }
    }
}

TEST(TextScanner, SkipPast) {
    TextScanner s("abc-->def-->");
    EXPECT_TRUE(s.skipPast("-->"));
    // After a skip the token is the mark itself, here from 3 to 6. The second mark ends at 12, the
    // length of the text, so the third search fails and stays there.
    EXPECT_EQ(s.tokenStart(), 3u);
    EXPECT_EQ(s.position(), 6u);
    EXPECT_TRUE(s.skipPast("-->"));
    EXPECT_EQ(s.position(), 12u);
    EXPECT_FALSE(s.skipPast("-->"));
    EXPECT_EQ(s.position(), 12u);
}

}  // namespace
}  // namespace qm

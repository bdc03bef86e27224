/*
 * Checks that a line feed inside a word is escaped, so one list stays on one log line.
 */
#include "engine/escaped_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

TEST(EscapedTextTest, WordListEscapesEachWord) {
    EXPECT_EQ(formatEscapedWordList({L"1", L"delete", L"/a/b\n[forged line]"}),
              L"[1, delete, /a/b\\n[forged line]]");
    EXPECT_EQ(formatEscapedWordList({}), L"[]");
}

}  // namespace
}  // namespace qm

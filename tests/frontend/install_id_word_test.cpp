/*
 * Tabulates which words yield an install id: the word must start with [ and end with ], with at
 * least two characters between them, which are returned unchanged.
 */
#include "frontend/install_id_word.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

TEST(InstallIdWordTest, OnlyBracketedWordsOfAtLeastFourCharactersNameAnInstallId) {
    struct Case {
        std::wstring word;
        std::optional<std::wstring> id;
    };
    // Only the outer pair is stripped, so [[]] gives [], while []] is one character too short.
    const Case cases[] = {
        {L"[abcd]", L"abcd"},      {L"[ab]", L"ab"},         {L"[a]", std::nullopt},
        {L"[]", std::nullopt},     {L"[[]]", L"[]"},         {L"[]]", std::nullopt},
        {L"abcd]", std::nullopt},  {L"[abcd", std::nullopt}, {L" [abcd]", std::nullopt},
        {L"(abcd)", std::nullopt}, {L"", std::nullopt},      {L"[\u00fc\u00df]", L"\u00fc\u00df"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.word));
        EXPECT_EQ(installIdFromWord(c.word), c.id);
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks base64Encode on padding, on bytes above 127 and on its two input types, text and a vector
 * of bytes.
 */
#include "sdk/src/common/util/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(Base64, MatchesTheRfc4648Vectors) {
    struct Case {
        std::string bytes;
        std::wstring encoded;
    };
    const std::vector<Case> cases = {
        {"", L""},
        {"f", L"Zg=="},
        {"fo", L"Zm8="},
        {"foo", L"Zm9v"},
        {"foob", L"Zm9vYg=="},
        {"fooba", L"Zm9vYmE="},
        {"foobar", L"Zm9vYmFy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64Encode(c.bytes), c.encoded) << c.bytes;
}

TEST(Base64, HighBytesUseTheLastAlphabetCharacters) {
    // Bytes above 127 are negative as char: they must not sign-extend into neighbouring groups.
    EXPECT_EQ(base64Encode(std::string("\xFB\xEF\xBE")), L"++++");
    EXPECT_EQ(base64Encode(std::string("\xFF\xFF\xFF")), L"////");
    // The eight one bits split into 111111 and 11 padded to 110000, that is 63 and 48, giving "/w"
    // and two padding signs.
    EXPECT_EQ(base64Encode(std::string("\xFF")), L"/w==");
    // The length is passed because the leading zero byte would otherwise end the text.
    EXPECT_EQ(base64Encode(std::string("\x00\xFF", 2)), L"AP8=");
    EXPECT_EQ(base64Encode(std::string("user:p\xC3\xA4ss")), L"dXNlcjpww6Rzcw==");
}

TEST(Base64, ByteSpanAndTextGiveTheSameResult) {
    // The first six bytes hold the six-bit values 0 to 7, hence A to H; the last, 0x20, gives 8
    // and 0, hence "IA==".
    const std::vector<unsigned char> bytes = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20};
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(base64Encode(bytes), L"ABCDEFGHIA==");
    EXPECT_EQ(base64Encode(text), base64Encode(bytes));
}

}  // namespace
}  // namespace qm

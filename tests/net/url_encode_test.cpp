#include "net/url_encode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UrlEncodeTest, KeepsTheUnreservedSetAndEncodesEveryOtherByteInLowerCaseHex) {
    struct Case {
        std::wstring text;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {L"", L""},
        {L"AZaz09", L"AZaz09"},
        {L"!()*-._~", L"!()*-._~"},
        {L" ", L"%20"},
        {L"+", L"%2b"},
        {L"a&b=c/d%e", L"a%26b%3dc%2fd%25e"},
        {L"'\"#?@:;,$[]{}|\\^`<>", L"%27%22%23%3f%40%3a%3b%2c%24%5b%5d%7b%7d%7c%5c%5e%60%3c%3e"},
        {L"\u00e9", L"%c3%a9"},
        {L"\u20ac", L"%e2%82%ac"},
        {L"\U0001F600", L"%f0%9f%98%80"},
        {std::wstring(1, L'\0') + L"\x01\x0f\x10\x7f", L"%00%01%0f%10%7f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlEncode(c.text), c.expected) << "input of " << c.text.size() << " units";
    }
}

TEST(UrlEncodeTest, EveryByteOutsideTheUnreservedSetIsEncoded) {
    const std::wstring unreserved = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!()*-._~";
    for (wchar_t c = 0; c < 0x80; ++c) {
        const std::wstring encoded = urlEncode(std::wstring(1, c));
        if (unreserved.find(c) != std::wstring::npos) {
            EXPECT_EQ(encoded, std::wstring(1, c));
        } else {
            ASSERT_EQ(encoded.size(), 3u) << int(c);
            EXPECT_EQ(encoded[0], L'%');
            EXPECT_EQ(std::stoi(encoded.substr(1), nullptr, 16), int(c));
            EXPECT_EQ(encoded.find_first_of(L"ABCDEF"), std::wstring::npos) << int(c);
        }
    }
}

}  // namespace
}  // namespace qm

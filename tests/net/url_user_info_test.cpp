#include "net/url_user_info.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UrlUserInfo, StripSchemeCutsAtTheFirstDoubleSlash) {
    EXPECT_EQ(stripScheme(L"https://host/a//b", true), L"//host/a//b");
    EXPECT_EQ(stripScheme(L"https://host/a//b", false), L"host/a//b");
    EXPECT_EQ(stripScheme(L"host/path", false), L"host/path");
    EXPECT_EQ(stripScheme(L"", true), L"");
}

TEST(UrlUserInfo, TakesTheTextBeforeTheFirstAtOfTheAuthority) {
    struct Case {
        const wchar_t* url;
        const wchar_t* userInfo;
        const wchar_t* withoutUserInfo;
    };
    const Case cases[] = {
        {L"https://alice:secret@example.com/files/a.zip", L"alice:secret",
         L"https://example.com/files/a.zip"},
        {L"http://token@example.com", L"token", L"http://example.com"},
        {L"http://example.com/files/user@home.zip", L"", L"http://example.com/files/user@home.zip"},
        {L"http://example.com", L"", L"http://example.com"},
        // Percent escapes are kept verbatim.
        {L"http://al%40ce:p%3Aw@example.com/", L"al%40ce:p%3Aw", L"http://example.com/"},
        // The first "@" ends the user information.
        {L"http://a@b@example.com/", L"a", L"http://b@example.com/"},
        // Without "//" the whole URL is searched.
        {L"name:pw@example.com/path", L"name:pw", L"example.com/path"},
        // An empty user information still loses its "@".
        {L"http://@example.com/", L"", L"http://example.com/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.url);
        EXPECT_EQ(urlUserInfo(c.url), c.userInfo);
        EXPECT_EQ(removeUrlUserInfo(c.url), c.withoutUserInfo);
    }
}

}  // namespace
}  // namespace qm

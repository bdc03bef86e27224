/*
 * Runs redactUrl over a table of URLs and compares each result with the text that may be shown: no
 * user information before the host, and <redacted> in place of the values of session_id and
 * install_id. Several rows are near misses that must come back unchanged, so cutting too much
 * fails as surely as cutting too little.
 */
#include "net/redact_url.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(RedactUrl, HidesUserInformationAndSecretParameters) {
    struct Case {
        const wchar_t* url;
        const wchar_t* shown;
    };
    // A name without "=" has no value to hide and stays as it is, while "session_id=" gets the
    // marker although its value is empty. A value ends at "&" or "#", so "install_id=XYZ#frag"
    // becomes "install_id=<redacted>#frag".
    const Case cases[] = {
        {L"https://example.com/files/a.zip", L"https://example.com/files/a.zip"},
        {L"https://me:pw@example.com/a", L"https://example.com/a"},
        {L"https://example.com/api/getSession?session_id=abc123&affiliate=x",
         L"https://example.com/api/getSession?session_id=<redacted>&affiliate=x"},
        {L"https://example.com/api/claim?a=1&install_id=XYZ#frag",
         L"https://example.com/api/claim?a=1&install_id=<redacted>#frag"},
        {L"https://u:p@example.com/api?install_id=1&session_id=2",
         L"https://example.com/api?install_id=<redacted>&session_id=<redacted>"},
        // Only exact parameter names are secret.
        {L"https://example.com/api?my_session_id=1&session_id_x=2",
         L"https://example.com/api?my_session_id=1&session_id_x=2"},
        {L"https://example.com/api?session_id", L"https://example.com/api?session_id"},
        {L"https://example.com/api?session_id=", L"https://example.com/api?session_id=<redacted>"},
        // A password holding "@" is cut at the last "@" of the authority, never the first.
        {L"https://me:p@ss@example.com/a", L"https://example.com/a"},
        {L"https://me:a@b@c@example.com?session_id=1", L"https://example.com?session_id=<redacted>"},
        {L"http://@example.com/", L"http://example.com/"},
        // An "@" after the authority belongs to the path, query or fragment.
        {L"https://example.com/files/user@home.zip", L"https://example.com/files/user@home.zip"},
        {L"https://example.com?mail=a@b.org&session_id=9",
         L"https://example.com?mail=a@b.org&session_id=<redacted>"},
        {L"https://example.com#a@b", L"https://example.com#a@b"},
    };
    for (const Case& c : cases) {
        // The input is printed on failure because the two compared texts alone do not show which
        // row failed.
        EXPECT_EQ(redactUrl(c.url), c.shown) << c.url;
    }
}

}  // namespace
}  // namespace qm

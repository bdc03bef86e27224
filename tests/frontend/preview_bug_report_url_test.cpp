/*
 * Tests the mailto link for bug reports on the preview: a fixed, already encoded head, then the
 * version and the system's name with its special characters escaped. The finished link must also
 * be accepted by isOpenableUrl().
 */
#include "frontend/preview_bug_report_url.h"

#include <gtest/gtest.h>

#include "platform/linux/desktop_open.h"
#include "sdk/src/common/util/support_email_address.h"

namespace qm {
namespace {

TEST(PreviewBugReportUrlTest, SubjectNamesThePreviewAndTheSystemWithEveryBlankEncoded) {
    const std::wstring head =
        L"mailto:" + std::wstring(supportEmailAddress()) +
        L"?subject=Bug%20Report%20from%20Quillmarsh%20Installer%20-%20Preview%20Version%20";
    struct Case {
        std::uint32_t version;
        const wchar_t* system;
        const wchar_t* tail;
    };
    // The version holds one number per byte, so 0x20103 reads as 2.1.3. Slashes and round brackets
    // in the system's name stay as they are.
    const Case cases[] = {
        {0x30000, L"Debian GNU/Linux 12 (bookworm)", L"3.0.0%20-%20Debian%20GNU/Linux%2012%20(bookworm)"},
        {0x20103, L"Linux", L"2.1.3%20-%20Linux"},
        // Characters that would end the subject, start another header field or read as an escape.
        {0x10000, L"A&cc=x#y+z 100%", L"1.0.0%20-%20A%26cc%3Dx%23y%2Bz%20100%25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.system)));
        const std::wstring url = previewBugReportUrl(c.version, c.system);
        EXPECT_EQ(url, head + c.tail);
        EXPECT_TRUE(isOpenableUrl(url));
    }
}

}  // namespace
}  // namespace qm

/*
 * Runs a table of Content-Range values through checkContentRange and compares the verdict, the
 * error text and, for accepted values, the first offset. Each row pairs the header text with the
 * whole size the caller expects and the number of bytes it already holds. Accepted forms come
 * first, then the rejections with their exact messages.
 */
#include "net/content_range.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ContentRange, ChecksAPartialAnswerAgainstTheResumePoint) {
    // total is the expected whole size and received the resume point. A "*" as size is accepted
    // with any total tried here, even 0. message is empty in the rows that pass.
    struct Case {
        const wchar_t* value;
        std::int64_t total;
        std::int64_t received;
        bool passed;
        std::int64_t first;
        const wchar_t* message;
    };
    constexpr std::int64_t kBig = 5'000'000'000;  // over 4 GiB: counts are 64-bit
    const Case cases[] = {
        {L"bytes 1000-4999/5000", 5000, 1000, true, 1000, L""},
        {L"bytes 900-4999/5000", 5000, 1000, true, 900, L""},
        {L"  bytes 1000-4999/5000\t", 5000, 1000, true, 1000, L""},
        {L"bytes 1000-4999/*", 5000, 1000, true, 1000, L""},
        {L"bytes 1000-4999/*", 0, 1000, true, 1000, L""},
        {L"bytes 3000000000-4999999999/5000000000", kBig, 3'000'000'000, true, 3'000'000'000, L""},
        {L"bytes=0-1/2", 2, 0, true, 0, L""},  // any one character after the unit
        {L"", 5000, 1000, false, 0, L"Got empty Content-Range"},
        {L"   ", 5000, 1000, false, 0, L"Got empty Content-Range"},
        {L"Bytes 0-1/2", 2, 0, false, 0, L"Could not parse unit in Content-Range 'Bytes 0-1/2'"},
        {L"items 0-1/2", 2, 0, false, 0, L"Could not parse unit in Content-Range 'items 0-1/2'"},
        {L"bytes", 5000, 1000, false, 0, L"Could not find size in Content-Range ''"},
        {L"bytes 1000-4999", 5000, 1000, false, 0, L"Could not find size in Content-Range '1000-4999'"},
        {L"bytes 1000-4999/abc", 5000, 1000, false, 0,
         L"Could not parse size in Content-Range '1000-4999/abc'"},
        {L"bytes 0-1/99999999999999999999", 5000, 0, false, 0,
         L"Could not parse size in Content-Range '0-1/99999999999999999999'"},
        {L"bytes 1000-4999/4000", 5000, 1000, false, 0,
         L"Mismatching content size in Content-Range (5000/4000)"},
        {L"bytes 1000/5000", 5000, 1000, false, 0, L"Could not parse range in Content-Range '1000/5000'"},
        // A "-" only in the size part is no range.
        {L"bytes 1000/*-", 5000, 1000, false, 0, L"Could not parse size in Content-Range '1000/*-'"},
        {L"bytes 5/5000-", 5000, 1000, false, 0, L"Could not parse range in Content-Range '5/5000-'"},
        {L"bytes x-4999/5000", 5000, 1000, false, 0,
         L"Could not parse range start in Content-Range 'x-4999/5000'"},
        {L"bytes -4999/5000", 5000, 1000, false, 0,
         L"Could not parse range start in Content-Range '-4999/5000'"},
        {L"bytes 1000-/5000", 5000, 1000, false, 0,
         L"Could not parse range end in Content-Range '1000-/5000'"},
        {L"bytes 1500-4999/5000", 5000, 1000, false, 0, L"Missing content in partial request (1000-1500)"},
        {L"bytes 3000000001-4999999999/5000000000", kBig, 3'000'000'000, false, 0,
         L"Missing content in partial request (3000000000-3000000001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.value << "'");
        const ContentRangeCheck check = checkContentRange(c.value, c.total, c.received);
        EXPECT_EQ(check.passed, c.passed);
        EXPECT_EQ(check.message, c.message);
        // Rejected rows carry 0 as a filler for first, so the offset left behind by a failed check
        // is not pinned down.
        if (c.passed) {
            EXPECT_EQ(check.first, c.first);
        }
    }
}

}  // namespace
}  // namespace qm

/*
 * Joins a mail link from fixed parts, which go in as they are, and the pieces of the subject,
 * which all pass through one encoder.
 */
#include "frontend/preview_bug_report_url.h"

#include "sdk/src/common/util/support_email_address.h"
#include "sdk/src/common/util/version.h"

namespace qm {

namespace {

void appendEncoded(std::wstring& out, std::wstring_view text) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    for (const wchar_t c : text) {
        if (c == L' ' || c == L'%' || c == L'&' || c == L'#' || c == L'=' || c == L'+') {
            out += L'%';
            // The high half of the code comes first, then the low: '&' is 0x26 and becomes "%26".
            // Two digits are enough, as the characters chosen above are all ASCII.
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
}

}  // namespace

std::wstring previewBugReportUrl(std::uint32_t version, std::wstring_view systemName) {
    std::wstring url = L"mailto:";
    url += supportEmailAddress();
    url += L"?subject=";
    appendEncoded(url, L"Bug Report from Quillmarsh Installer - Preview Version ");
    appendEncoded(url, formatVersion(version));
    appendEncoded(url, L" - ");
    appendEncoded(url, systemName);
    return url;
}

}  // namespace qm

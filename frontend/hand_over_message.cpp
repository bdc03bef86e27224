/*
 * Names the per-user pipe and converts command-line words to one message and back, with NUL as the
 * separator both ways.
 */
#include "frontend/hand_over_message.h"

#include <unistd.h>

#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

std::wstring instancePipeName() {
    return std::wstring(kInstancePipeName) + L"." + std::to_wstring(::geteuid());
}

std::string encodeHandOverMessage(const std::vector<std::wstring>& words) {
    // The explicit length 1 matters: a view made from the bare literal would end at its NUL and be
    // empty.
    return wideToUtf8(join(words, std::wstring_view(L"\0", 1)));
}

std::vector<std::wstring> decodeHandOverMessage(std::string_view message) {
    return split(utf8ToWide(message), L'\0', false, false);
}

}  // namespace qm

#include "sdk/src/common/util/log_info_text.h"

#include <sstream>

#include "sdk/src/common/util/logging.h"

namespace qm {

void logInfoText(std::string_view prefix, std::wstring_view text) {
    std::wostringstream line;
    for (const char byte : prefix) {
        // Widened byte by byte: the stream's own widening would depend on the C locale.
        line.put(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
    }
    line << text;
    logInfo(line.str());
}

}  // namespace qm

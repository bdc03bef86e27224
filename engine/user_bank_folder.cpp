#include "engine/user_bank_folder.h"

#include <cstdlib>
#include <string>

#include "sdk/src/common/util/utf.h"

namespace qm {

std::optional<boost::filesystem::path> userBankFolder(std::wstring_view displayName) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return std::nullopt;
    }
    return boost::filesystem::path(home) / "Library/Audio/Presets/quillMarsh/" / wideToUtf8(displayName) /
           "Factory Banks";
}

}  // namespace qm

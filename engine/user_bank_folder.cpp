/*
 * Builds the path from HOME and the display name as text alone; no folder is looked up or created.
 */
#include "engine/user_bank_folder.h"

#include <cstdlib>
#include <string>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr const char* kBanksBelowHome = "Library/Audio/Presets/quillMarsh/";

const char* absoluteHome() {
    const char* home = std::getenv("HOME");
    // An empty HOME fails here too: its first character is the terminating null, not a slash.
    return home != nullptr && home[0] == '/' ? home : nullptr;
}

}  // namespace

std::optional<boost::filesystem::path> userBankFolder(std::wstring_view displayName) {
    const char* home = absoluteHome();
    if (home == nullptr) {
        return std::nullopt;
    }
    return boost::filesystem::path(home) / kBanksBelowHome / wideToUtf8(displayName) / "Factory Banks";
}

}  // namespace qm

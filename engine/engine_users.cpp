/*
 * Turns the processes that listFileUsers finds into display names, with kMaxEngineUsers passed on
 * as its limit.
 */
#include "engine/engine_users.h"

#include "platform/linux/file_users.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

boost::filesystem::path engineExecutablePath() {
    return Paths::get().dataFolder / "Anvilbase.core" / "Contents" / "MacOS" / "Anvilbase";
}

std::vector<std::wstring> listEngineUsers(const boost::filesystem::path& enginePath) {
    std::vector<std::wstring> names;
    for (const FileUser& user : listFileUsers(enginePath, kMaxEngineUsers)) {
        // The placeholder keeps a nameless process in the list, one entry per user found.
        names.push_back(user.name.empty() ? std::wstring(L"<unknown>") : utf8ToWide(user.name));
    }
    return names;
}

}  // namespace qm

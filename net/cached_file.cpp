#include "net/cached_file.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "platform/linux/no_follow_walk.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

CachedFile openCachedFile(const boost::filesystem::path& top, const boost::filesystem::path& path) {
    CachedFile file;
    int at = AT_FDCWD;
    boost::filesystem::path name = path;
    std::optional<OpenParent> parent;
    if (!top.empty()) {
        WalkError walkError;
        parent = openParentBelow(top, path, std::nullopt, walkError);
        if (!parent) {
            // A link on the way is refused like a link at the file itself.
            file.error = walkError.code.value() == ELOOP ? 0 : walkError.code.value();
            file.problem = L"'" + utf8ToWide(path.string()) + L"': " + walkError.text();
            return file;
        }
        at = parent->folder.get();
        name = parent->name;
    }
    file.fd = openTrusted(at, name, TrustedKind::File, file.problem, &file.error);
    if (!file.fd && file.error == ELOOP)
        file.error = 0;
    const std::wstring shortName = L"'" + utf8ToWide(name.string()) + L"'";
    if (!file.fd && !top.empty() && file.problem.starts_with(shortName)) {
        // openTrusted named the file by its name in the folder: name it in full.
        file.problem.replace(0, shortName.size(), L"'" + utf8ToWide(path.string()) + L"'");
    }
    return file;
}

}  // namespace qm

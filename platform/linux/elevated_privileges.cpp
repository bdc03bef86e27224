/*
 * Looks for pkexec in PATH's folders first and in a fixed list of system folders after them, so
 * PATH's order decides between several copies. The search is repeated on each call. A hit shows
 * that the command is there, not that the user will be authorized.
 */
#include "platform/linux/elevated_privileges.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace qm {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes; S_ISREG keeps out
    // directories, which can also pass X_OK.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string elevationCommandPath() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // Without a further colon the whole rest is taken: "/a:b:/c" gives /a and /c, with b
            // dropped.
            const std::string_view folder = rest.substr(0, colon);
            // Only absolute folders: a relative PATH entry would depend on the working folder.
            if (!folder.empty() && folder.front() == '/')
                folders.emplace_back(folder);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const char* standard : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin"})
        folders.emplace_back(standard);
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/pkexec";
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

bool hasElevatedPrivileges() {
    return ::geteuid() == 0 || !elevationCommandPath().empty();
}

}  // namespace qm

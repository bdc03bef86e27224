// drop_privileges UID GID COMMAND [ARG...]: runs COMMAND as UID/GID with no supplementary groups.
// Tests start it with posix_spawn (run_as_user.h), so the privilege change happens in a fresh,
// single-threaded process. The command is opened before the switch and executed from its
// descriptor, so it runs even when its folder is not reachable by the new user.
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

[[noreturn]] void die(const char* what, const std::string& detail) {
    std::fprintf(stderr, "drop_privileges: %s %s: %s\n", what, detail.c_str(), std::strerror(errno));
    std::fflush(stderr);
    ::_exit(127);
}

std::string findCommand(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: drop_privileges UID GID COMMAND [ARG...]\n");
        return 127;
    }
    const uid_t uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    const gid_t gid = static_cast<gid_t>(std::strtoul(argv[2], nullptr, 10));
    const std::string command = findCommand(argv[3]);
    // Not close-on-exec: a script's interpreter reads the script through this descriptor.
    const int fd = ::open(command.c_str(), O_RDONLY);
    if (fd < 0)
        die("cannot open", command);

    if (::setgroups(0, nullptr) != 0)
        die("setgroups", "");
    if (::setresgid(gid, gid, gid) != 0)
        die("setresgid", argv[2]);
    if (::setresuid(uid, uid, uid) != 0)
        die("setresuid", argv[1]);
    if (::getuid() != uid || ::geteuid() != uid || ::getgid() != gid || ::getegid() != gid) {
        errno = EPERM;
        die("identity check", "");
    }
    ::fexecve(fd, argv + 3, environ);
    die("cannot execute", command);
}

// file_users_probe FILE: opens FILE, then prints "self <pid>" and one line "<pid> <name>" per process
// that listFileUsers finds using FILE. Tests run it as another user to see which processes that user
// may inspect. Exits 2 when FILE cannot be opened.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/file_users.h"
#include "platform/linux/posix/unique_fd.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const qm::UniqueFd held(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (!held)
        return 2;
    std::printf("self %d\n", static_cast<int>(::getpid()));
    for (const qm::FileUser& user : qm::listFileUsers(argv[1], 4096))
        std::printf("%d %s\n", static_cast<int>(user.pid), user.name.c_str());
    return 0;
}

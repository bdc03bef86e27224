// engine_holder FILE: holds FILE open until a signal ends it, as a host program holds the engine it
// has loaded. Exits 2 when FILE cannot be opened.
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/posix/unique_fd.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const qm::UniqueFd held(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (!held)
        return 2;
    for (;;)
        ::pause();
}

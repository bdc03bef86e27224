/*
 * Sets SIGPIPE to ignored through sigaction, behind a once flag that makes concurrent first
 * callers wait until it is done.
 */
#include "platform/linux/ignore_sigpipe.h"

#include <signal.h>

#include <mutex>

namespace qm {

void ignoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    });
}

}  // namespace qm

// Linked into every test program: the programs run without a session bus. With no bus address at all,
// SDL's start-up has the bus library fork a child to launch one, and in a threaded program under the
// sanitizers that child can hang for good in the allocator, and the program with it.
#include <cstdlib>

namespace {

const bool noSessionBus = [] {
    // Not a directory, so connecting fails at once and nothing is launched.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
    return true;
}();

}  // namespace

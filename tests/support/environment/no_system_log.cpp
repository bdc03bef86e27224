// Linked into every test program: what a test logs goes to the log file in its test root and never
// to the machine's system log. The syslog socket, once connected, would also hold a descriptor the
// tests that count descriptors do not expect, taken at the moment of the first line logged.
#include <string_view>

#include "sdk/src/common/util/system_log.h"

namespace {

// The sink and its lock are constant-initialised, so this may run before the logging code's own
// initialisers.
const bool noSystemLog = [] {
    qm::setSystemLogSink([](std::wstring_view, bool) {});
    return true;
}();

}  // namespace

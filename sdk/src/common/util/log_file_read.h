// readLogFileUtf8: the log file as the diagnostics report holds it, compact and bounded.
#pragma once

#include <string>

namespace qm {

// The log file from its start, at most kLogFileSizeLimit bytes (a process may write past the limit
// until the next one opens the file), as well-formed UTF-8; empty when there is none.
std::string readLogFileUtf8();

}  // namespace qm

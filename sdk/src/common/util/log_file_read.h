// readLogFileUtf8: the log file as the diagnostics report holds it, compact and bounded.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

// The log file as well-formed UTF-8, at most kLogFileSizeLimit bytes of it; empty when there is none.
// A file that a process wrote past the limit (it is emptied only when the next one opens it) gives
// its newest part, from the first line that starts inside it, after one line that says how many
// bytes of the beginning were left out. Reads only that part of the file.
std::string readLogFileUtf8();

// The same log appended to text, read straight into text's buffer with room left for roomAfter
// bytes more: a report that holds the log holds its only copy.
void appendLogFileUtf8(std::string& text, std::size_t roomAfter = 0);

}  // namespace qm

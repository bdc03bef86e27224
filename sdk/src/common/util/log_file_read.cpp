#include "sdk/src/common/util/log_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf8_repair.h"

namespace qm {
namespace {

// The line that stands for the left-out beginning of a log, line feed included.
// Built by appending: `"(" + std::string` inserts at the front, which g++ 12 at -O3 reports as an
// overlapping copy (-Wrestrict) that cannot happen.
std::string leftOutLogLine(std::uint64_t bytes) {
    std::string line = "(";
    line += std::to_string(bytes);
    line += " bytes at the beginning of the log were left out.)\n";
    return line;
}

}  // namespace

std::string readLogFileUtf8() {
    std::string log;
    appendLogFileUtf8(log);
    return log;
}

void appendLogFileUtf8(std::string& text, std::size_t roomAfter) {
    UniqueFd fd(::open(logFilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const auto size = std::uint64_t(std::max<off_t>(st.st_size, 0));
    const std::size_t start = text.size();
    if (size <= kLogFileSizeLimit) {
        text.reserve(start + std::size_t(size) + 1 + roomAfter);
        // Past the limit (the file grew meanwhile), or after a failed read, what was read is the answer.
        (void)appendDescriptor(fd.get(), kLogFileSizeLimit, text);
        makeWellFormedUtf8(text, start);
        return;
    }

    // The newest part: read from one byte before it, so that a line starting right at it is kept.
    const std::uint64_t from = size - kLogFileSizeLimit - 1;
    if (::lseek(fd.get(), off_t(from), SEEK_SET) < 0)
        return;
    const std::string note = leftOutLogLine(size);  // the longest the note can be
    text.reserve(start + std::size_t(kLogFileSizeLimit) + 1 + note.size() + roomAfter);
    (void)appendDescriptor(fd.get(), kLogFileSizeLimit + 1, text);
    if (text.size() == start)
        return;  // emptied since it was measured
    // A part without a line feed is the middle of one line: nothing of it starts a line.
    const std::size_t feed = text.find('\n', start);
    const std::size_t dropped = feed == std::string::npos ? text.size() - start : feed + 1 - start;
    text.replace(start, dropped, leftOutLogLine(from + dropped));
    makeWellFormedUtf8(text, start);
}

}  // namespace qm

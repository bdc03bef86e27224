/*
 * Finds the umask in the text of /proc/self/status and falls back to 022 when the file or the
 * field is missing.
 */
#include "platform/linux/posix/process_umask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

mode_t processUmask() {
    constexpr mode_t kUsual = 022;
    const UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!status || readDescriptor(status.get(), 64 * 1024, text) != 0)
        return kUsual;
    // The newline ties the match to the start of a line.
    constexpr std::string_view kField = "\nUmask:";
    const std::size_t at = text.find(kField);
    if (at == std::string::npos)
        return kUsual;
    // Base 8: "0022" gives 18, which is 022.
    return static_cast<mode_t>(std::strtoul(text.c_str() + at + kField.size(), nullptr, 8)) & 0777;
}

}  // namespace qm

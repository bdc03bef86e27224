// Which running processes use a file: a walk over /proc that finds every process holding the file
// open (an open descriptor) or mapped into memory (for example a program or library it runs), and
// names each one the way a process list would.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace qm {

struct FileUser {
    pid_t pid = 0;
    // The base name of the process's executable when that can be read (without the kernel's
    // " (deleted)" mark), else its command name (at most 15 bytes); empty when neither can be read.
    std::string name;
};

// The processes that use file, one entry per process in ascending process id (the order /proc lists
// them) even when both a descriptor and a mapping match, at most maxCount of them. A descriptor
// matches when its link names the file's real path; a mapping when it shows the file's device and
// inode or its real path. Processes whose descriptors and mappings this process may not read (other
// users' programs, for an unprivileged caller) are skipped. A file that does not exist, or a process
// folder that cannot be listed, gives no entries. procRoot is "/proc" except in tests.
std::vector<FileUser> listFileUsers(const boost::filesystem::path& file, std::size_t maxCount,
                                    const boost::filesystem::path& procRoot = "/proc");

}  // namespace qm

/*
 * Finds the processes that use a file by reading a proc tree. listFileUsers resolves the file once
 * into a Target, then walks the process ids from listProcesses and asks holdsDescriptor and, when
 * that finds nothing, mapsFile about each process folder. A match gets its name from processName,
 * which falls back to commandName. Processes may end at any moment during the walk, so a folder or
 * file that cannot be opened counts as no match and not as an error.
 */
#include "platform/linux/file_users.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// unique_ptr does not call its deleter on a null pointer, so a failed opendir never reaches
// closedir.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

// What a descriptor or mapping of the file looks like.
struct Target {
    dev_t device;
    ino_t inode;
    std::string realPath;
};

// Accepts a name only when all of it is a positive number: "412" gives 412, while "self" and
// "412a" are refused. from_chars also reads a minus sign, hence the test for pid <= 0.
std::optional<pid_t> pidFromName(std::string_view name) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// The link's target; nothing when it cannot be read or does not fit.
std::optional<std::string> readLink(int folder, const char* name) {
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlinkat(folder, name, buffer, sizeof buffer);
    // readlinkat cuts a long target short without an error and adds no terminating zero. A result
    // that fills the whole buffer may therefore be cut, and is treated as unreadable.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Compares the text of each descriptor link with the real path. A link that cannot be read gives
// an empty optional, which equals no string, so a descriptor closed during the walk is passed
// over.
bool holdsDescriptor(const fs::path& processFolder, const Target& target) {
    const DirHandle folder(::opendir((processFolder / "fd").c_str()));
    if (!folder) {
        return false;  // gone, or another user's process
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        // Only the link is read: a stat through it could hang on an unresponsive file system.
        if (readLink(::dirfd(folder.get()), entry->d_name) == target.realPath) {
            return true;
        }
    }
    return false;
}

// One line of /proc/<pid>/maps: "start-end perms offset major:minor inode   path".
bool mappingMatches(std::string_view line, const Target& target) {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    int pathStart = 0;
    const std::string copy(line);
    // The three %*s skip the address range, permissions and offset without counting as results, so
    // 3 means that major, minor and inode were all read. %n is not counted either; it stores the
    // offset just behind the inode, where the path column starts.
    if (std::sscanf(copy.c_str(), "%*s %*s %*s %x:%x %llu%n", &major, &minor, &inode, &pathStart) != 3) {
        return false;
    }
    // Anonymous mappings show inode 0 and must not match by number. The two hexadecimal device
    // parts are joined with makedev to compare with st_dev.
    if (inode != 0 && ::makedev(major, minor) == target.device && inode == target.inode) {
        return true;
    }
    // Some file systems (overlays) show the device and inode of the file below them; the path still
    // names the file.
    std::string_view path = line.substr(static_cast<std::size_t>(pathStart));
    // For a line without a path find_first_not_of gives npos; min turns that into the whole
    // length, which leaves an empty path.
    path.remove_prefix(std::min(path.find_first_not_of(' '), path.size()));
    return path == target.realPath;
}

bool mapsFile(const fs::path& processFolder, const Target& target) {
    const FileHandle maps(std::fopen((processFolder / "maps").c_str(), "re"));
    if (!maps) {
        return false;
    }
    // A line holds at most a path of PATH_MAX bytes and a fixed prefix; longer ones are not ours.
    char line[PATH_MAX + 256];
    bool truncated = false;
    while (std::fgets(line, sizeof line, maps.get()) != nullptr) {
        std::string_view text(line);
        const bool endsLine = !text.empty() && text.back() == '\n';
        if (endsLine) {
            text.remove_suffix(1);
        }
        // fgets returns an overlong line in several pieces. The first has no newline and is not
        // complete; the last is complete, but truncated is still set from the piece before, so
        // neither is parsed as a line. A final line that ends at the end of the file without a
        // newline counts as complete.
        const bool complete = endsLine || std::feof(maps.get()) != 0;
        if (!truncated && complete && mappingMatches(text, target)) {
            return true;
        }
        truncated = !complete;
    }
    return false;
}

std::string commandName(const fs::path& processFolder) {
    const UniqueFd file(::open((processFolder / "comm").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return {};
    }
    char buffer[64];
    const ssize_t length = ::read(file.get(), buffer, sizeof buffer);
    if (length <= 0) {
        return {};
    }
    std::string name(buffer, static_cast<std::size_t>(length));
    // The kernel ends the name with a newline, which is not part of it.
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// Takes the last component of the exe link: "/usr/bin/tool (deleted)" gives "tool". When the link
// cannot be read, the command name stands in.
std::string processName(const fs::path& processFolder) {
    if (std::optional<std::string> executable = readLink(AT_FDCWD, (processFolder / "exe").c_str())) {
        constexpr std::string_view kDeleted = " (deleted)";
        if (executable->ends_with(kDeleted)) {
            executable->resize(executable->size() - kDeleted.size());
        }
        const std::size_t slash = executable->rfind('/');
        std::string name = slash == std::string::npos ? *executable : executable->substr(slash + 1);
        if (!name.empty()) {
            return name;
        }
    }
    return commandName(processFolder);
}

std::vector<pid_t> listProcesses(const fs::path& procRoot) {
    std::vector<pid_t> pids;
    const DirHandle folder(::opendir(procRoot.c_str()));
    if (!folder) {
        return pids;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        if (const auto pid = pidFromName(entry->d_name)) {
            pids.push_back(*pid);
        }
    }
    // readdir promises no order, while callers are told to expect ascending ids.
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace

std::vector<FileUser> listFileUsers(const fs::path& file, std::size_t maxCount, const fs::path& procRoot) {
    std::vector<FileUser> users;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return users;
    }
    // With a null buffer realpath allocates the result with malloc, so it has to be released with
    // free and not delete.
    const std::unique_ptr<char, FreeDeleter> realPath(::realpath(file.c_str(), nullptr));
    if (!realPath) {
        return users;
    }
    const Target target{status.st_dev, status.st_ino, realPath.get()};

    for (const pid_t pid : listProcesses(procRoot)) {
        if (users.size() >= maxCount) {
            break;
        }
        const fs::path processFolder = procRoot / std::to_string(pid);
        if (holdsDescriptor(processFolder, target) || mapsFile(processFolder, target)) {
            users.push_back(FileUser{pid, processName(processFolder)});
        }
    }
    return users;
}

}  // namespace qm

/*
 * Creates, fills and removes temporary folders for tests, and reads files and their modes back.
 * Modes are set by an explicit chmod after creation, because the umask can take bits away from the
 * mode given at creation. Most failures go through fail(), which turns errno into a
 * std::system_error; the destructor and readFileLines stay silent instead.
 */
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace qm::test {
namespace fs = boost::filesystem;

namespace {

// Reads errno, so it has to follow the failed call directly.
[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void setMode(const fs::path& path, unsigned mode) {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0)
        fail("chmod " + path.string());
}

// Creates the missing folders of relative below base, each with mode 0755.
void makeParents(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    // For "a/b" this makes base/a and then base/a/b. A folder that already exists keeps its mode.
    for (const fs::path& part : relative) {
        current /= part;
        if (::mkdir(current.c_str(), 0755) == 0)
            setMode(current, 0755);
        else if (errno != EEXIST)
            fail("mkdir " + current.string());
    }
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        fail("mkdtemp " + pattern);
    path_ = buffer.data();
    // mkdtemp gives 0700: a command run as another user could not even reach the folder.
    setMode(path_, 0755);
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    boost::system::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::makeFolder(std::string_view relative, unsigned mode) const {
    // This creates the last folder as well; only that one then gets the requested mode, its
    // parents stay at 0755.
    makeParents(path_, fs::path(std::string(relative)));
    const fs::path folder = path_ / std::string(relative);
    setMode(folder, mode);
    return folder;
}

fs::path TempFolder::writeFile(std::string_view relative, std::string_view content, unsigned mode) const {
    const fs::path file = path_ / std::string(relative);
    const fs::path parent = fs::path(std::string(relative)).parent_path();
    if (!parent.empty())
        makeParents(path_, parent);
    {
        std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
        if (!out)
            fail("open " + file.string());
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            fail("write " + file.string());
    }
    // Set after the stream has closed, so even a read-only mode does not hinder the writing.
    setMode(file, mode);
    return file;
}

std::string readFileText(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    if (!in)
        fail("open " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> readFileLines(const fs::path& path) {
    std::ifstream file(path.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

unsigned fileMode(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        fail("lstat " + path.string());
    // Drops the file type: 0100644 becomes 0644, while a sticky 01777 stays whole.
    return st.st_mode & 07777;
}

}  // namespace qm::test

// What the install tests compare a folder by: every entry below it (links not followed) with its
// type, mode and content or link target, so that "left as it was" means byte for byte. Also a small
// tmpfs mounted for a test that needs a full disk, and the names a folder holds.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qm::test {

inline std::string treeDigest(const boost::filesystem::path& top) {
    namespace fs = boost::filesystem;
    std::vector<std::string> lines;
    const auto describe = [&](const fs::path& path, const std::string& shown) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            lines.push_back(shown + ": missing");
            return;
        }
        std::string line = shown + " " + std::to_string(info.st_mode) + " ";
        if (S_ISLNK(info.st_mode))
            line += "-> " + fs::read_symlink(path).string();
        else if (S_ISREG(info.st_mode))
            line += readFileText(path);
        lines.push_back(line);
    };
    describe(top, ".");
    boost::system::error_code error;
    if (fs::is_directory(fs::symlink_status(top, error))) {
        for (fs::recursive_directory_iterator it(top), end; it != end; ++it)
            describe(it->path(), fs::relative(it->path(), top).string());
    }
    std::sort(lines.begin(), lines.end());
    std::string digest;
    for (const std::string& line : lines)
        digest += line + "\n";
    return digest;
}

// The names in a folder, links and hidden ones too.
inline std::set<std::string> namesIn(const boost::filesystem::path& folder) {
    std::set<std::string> names;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it)
        names.insert(it->path().filename().string());
    return names;
}

// Bytes deflate cannot shrink, so that a package of that size really needs that much room.
inline std::string incompressibleBytes(std::size_t size) {
    std::mt19937 random(62);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A tmpfs of `bytes` at an existing empty folder for the test's lifetime (tests run as root).
class SmallFileSystem {
  public:
    SmallFileSystem(const boost::filesystem::path& at, std::size_t bytes) : at_(at) {
        std::string options = "size=";
        options += std::to_string(bytes);
        options += ",mode=0755";
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            problem_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& problem() const { return problem_; }

  private:
    const boost::filesystem::path at_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace qm::test

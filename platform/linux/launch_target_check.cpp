/*
 * Decides whether a program may be launched with elevated rights by looking at who could change
 * it. checkLaunchTarget first tells a bundle from a plain executable, then collects the folders
 * that matter, and passes each path to checkOwnerAndMode. The first problem found is returned as
 * text and ends the check.
 */
#include "platform/linux/launch_target_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::wstring quoted(const boost::filesystem::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

// Empty when path is owned by root or the running user and not writable by group or others.
std::wstring checkOwnerAndMode(const boost::filesystem::path& path, bool mustBeRegularFile) {
    struct stat info {};
    // lstat looks at a link itself, whose mode on Linux is 0777, so a symbolic link in place of a
    // folder fails the write test below.
    if (::lstat(path.c_str(), &info) != 0)
        return quoted(path) + L": " + utf8ToWide(std::strerror(errno));
    if (mustBeRegularFile && !S_ISREG(info.st_mode))
        return quoted(path) + L" is not a regular file";
    if (info.st_uid != 0 && info.st_uid != ::geteuid() && info.st_uid != ::getuid())
        return quoted(path) + L" is not owned by root or the current user";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return quoted(path) + L" is writable by group or others";
    return {};
}

// Compares whole path elements, not text: "/a/bc" is not inside "/a/b". A path equal to the folder
// is not inside it either.
bool isInside(const boost::filesystem::path& path, const boost::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f)
            return false;
    return p != path.end();
}

}  // namespace

std::wstring checkLaunchTarget(const boost::filesystem::path& target,
                               const boost::filesystem::path& executable) {
    const boost::filesystem::path plist = target / "Contents" / "Info.plist";
    struct stat plistInfo {};
    const bool isBundle = ::lstat(plist.c_str(), &plistInfo) == 0;

    std::vector<boost::filesystem::path> folders;
    if (isBundle) {
        if (!isInside(executable, target))
            return quoted(executable) + L" lies outside the bundle " + quoted(target);
        // Climbs from the executable's folder up to the bundle. The isInside check above is what
        // guarantees that the climb meets target.
        for (auto folder = executable.parent_path(); folder != target; folder = folder.parent_path())
            folders.push_back(folder);
        folders.push_back(target);
    } else {
        folders.push_back(executable.parent_path());
    }

    if (std::wstring problem = checkOwnerAndMode(executable, true); !problem.empty())
        return problem;
    if (isBundle)
        if (std::wstring problem = checkOwnerAndMode(plist, true); !problem.empty())
            return problem;
    for (const auto& folder : folders)
        if (std::wstring problem = checkOwnerAndMode(folder, false); !problem.empty())
            return problem;
    return {};
}

}  // namespace qm

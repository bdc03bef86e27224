/*
 * Opens a file or folder and judges it by the status of the open descriptor, so the object checked
 * is the one the caller reads, even if the name is replaced meanwhile. openTrusted deals with open
 * errors and the wrong kind first, then leaves owner, mode and link count to trustProblem. An
 * empty problem text means success in both.
 */
#include "platform/linux/trusted_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

std::wstring quoted(const boost::filesystem::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

}  // namespace

std::wstring trustProblem(const struct stat& info, const boost::filesystem::path& path,
                          std::optional<uid_t> servedUser) {
    // An empty servedUser compares unequal to every uid, so it admits no further owner.
    if (info.st_uid != 0 && info.st_uid != ::getuid() && info.st_uid != ::geteuid() &&
        info.st_uid != servedUser) {
        return quoted(path) + L" is not owned by root or the current user";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return quoted(path) + L" is writable by group or others";
    }
    // Another name may lie in a folder another account controls, and be changed or renamed over
    // through it; a folder's link count only counts its subfolders.
    if (!S_ISDIR(info.st_mode) && info.st_nlink != 1) {
        return quoted(path) + L" has more than one name";
    }
    return {};
}

UniqueFd openTrusted(int at, const boost::filesystem::path& path, TrustedKind kind, std::wstring& problem,
                     int* error) {
    problem.clear();
    const auto fail = [&](int number, std::wstring text) {
        if (error != nullptr)
            *error = number;
        problem = std::move(text);
        return UniqueFd();
    };
    // O_NONBLOCK keeps the open of a fifo from waiting for a writer, so the S_ISREG check below
    // gets to refuse it.
    const int flags =
        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (kind == TrustedKind::Folder ? O_DIRECTORY : 0);
    UniqueFd fd(::openat(at, path.c_str(), flags));
    if (!fd) {
        // Saved first, since building the text may change errno.
        const int number = errno;
        return fail(number, quoted(path) + L": " +
                                (number == ELOOP ? std::wstring(L"is a symbolic link")
                                                 : utf8ToWide(std::strerror(number))));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        const int number = errno;
        return fail(number, quoted(path) + L": " + utf8ToWide(std::strerror(number)));
    }
    if (kind == TrustedKind::File && !S_ISREG(info.st_mode)) {
        return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, quoted(path) + L" is not a regular file");
    }
    // Set before the trust check, so a refusal there leaves 0 in error with problem filled, which
    // the caller can tell from a failed open.
    if (error != nullptr)
        *error = 0;
    problem = trustProblem(info, path);
    if (!problem.empty()) {
        return {};
    }
    // Reads should block as usual from here on.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace qm

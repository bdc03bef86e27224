#include "platform/linux/posix/made_folder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "tests/support/run_as_user.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace {

// What another account does at the name right after the folder is made, or right after it is opened.
std::function<void()> afterMaking;
std::function<void()> afterOpening;

void runOnce(std::function<void()>& action) {
    if (action) {
        const std::function<void()> now = std::move(action);
        action = nullptr;
        now();
    }
}

using MkdirAt = int (*)(int, const char*, mode_t);
using OpenAt = int (*)(int, const char*, int, ...);

int openAtThenAct(int folder, const char* path, int flags, va_list rest) {
    static const OpenAt real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    const int fd = real(folder, path, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY) != 0)
        runOnce(afterOpening);
    return fd;
}

}  // namespace

extern "C" int mkdirat(int folder, const char* path, mode_t mode) {
    static const MkdirAt real = reinterpret_cast<MkdirAt>(::dlsym(RTLD_NEXT, "mkdirat"));
    const int result = real(folder, path, mode);
    if (result == 0)
        runOnce(afterMaking);
    return result;
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int fd = openAtThenAct(folder, path, flags, rest);
    va_end(rest);
    return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int fd = openAtThenAct(folder, path, flags, rest);
    va_end(rest);
    return fd;
}

namespace qm {
namespace {

namespace fs = boost::filesystem;

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The folder gets the mode meant, exactly, whatever the umask and whatever the parent passes on: a
// set-group-ID parent (a data folder shared through its group) gives it its group and nothing else.
TEST(MakeFolderAt, GivesTheModeMeantWhateverTheUmaskAndTheParent) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const test::TempFolder temp;
    using Modes = std::initializer_list<mode_t>;
    for (const mode_t parentMode : Modes{0755, 02777, 02775}) {
        for (const mode_t umask : Modes{000, 022, 077}) {
            for (const mode_t mode : Modes{0777, 0755, 0700, 01700}) {
                SCOPED_TRACE(testing::Message() << std::oct << "parent " << parentMode << ", umask " << umask
                                                << ", mode " << mode);
                const fs::path parent = temp.path() / "parent";
                fs::remove_all(parent);
                fs::create_directory(parent);
                ASSERT_EQ(::chown(parent.c_str(), 0, test::kUnprivilegedGid), 0);
                ASSERT_EQ(::chmod(parent.c_str(), parentMode), 0);
                const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                const test::ScopedUmask scoped(umask);
                int error = 0;

                const UniqueFd made = makeFolderAt(held.get(), "made", mode, error);

                ASSERT_TRUE(made) << std::strerror(error);
                const struct stat info = statOf(parent / "made");
                EXPECT_EQ(info.st_mode & 07777, mode);
                EXPECT_EQ(info.st_gid, (parentMode & S_ISGID) != 0 ? test::kUnprivilegedGid : ::getegid());
                struct stat opened {};
                ASSERT_EQ(::fstat(made.get(), &opened), 0);
                EXPECT_TRUE(opened.st_ino == info.st_ino && opened.st_dev == info.st_dev);
            }
        }
    }
}

TEST(MakeFolderAt, ANameAlreadyTakenIsLeftAsItIs) {
    const test::TempFolder temp;
    temp.makeFolder("folder", 0750);
    temp.writeFile("file", "x", 0600);
    fs::create_symlink(temp.path() / "folder", temp.path() / "link");
    const UniqueFd parent(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* name : {"folder", "file", "link"}) {
        SCOPED_TRACE(name);
        int error = 0;

        EXPECT_FALSE(makeFolderAt(parent.get(), name, 0777, error));

        EXPECT_EQ(error, EEXIST);
    }
    EXPECT_EQ(test::fileMode(temp.path() / "folder"), 0750u);
    EXPECT_EQ(test::fileMode(temp.path() / "file"), 0600u);
}

// Another account moves the folder just made away and puts something of its own at the name, before
// or after it is opened: what stands there is not the folder made and keeps its mode. Only an empty
// folder of ours that nobody holds can be the one made; the mode is never what tells.
TEST(MakeFolderAt, WhatTakesTheNameOnceItIsMadeIsNeverTakenForIt) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const test::TempFolder temp;
    const fs::path parent = temp.path() / "shared";
    const fs::path name = parent / "made";
    const fs::path other = temp.path() / "other";
    UniqueFd holder;
    struct Case {
        const char* what;
        bool afterOpen;
        std::function<void()> plant;  // makes `other`, which then takes the name
        mode_t otherMode;
    };
    const Case cases[] = {
        {"another account's empty folder", false,
         [&] {
             fs::create_directory(other);
             ASSERT_EQ(::chown(other.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
         },
         0700},
        {"another account's empty folder, once opened", true,
         [&] {
             fs::create_directory(other);
             ASSERT_EQ(::chown(other.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
         },
         0700},
        {"a folder of ours with something in it", false, [&] { fs::create_directories(other / "inside"); },
         0700},
        {"a folder of ours someone holds locked", false,
         [&] {
             fs::create_directory(other);
             holder.reset(::open(other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
         },
         01700},
        {"a link", false, [&] { fs::create_symlink(temp.path(), other); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(parent);
        fs::remove_all(other);
        holder.reset();
        temp.makeFolder("shared", 02777);
        const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::function<void()> swap = [&] {
            c.plant();
            if (c.otherMode != 0) {
                ASSERT_EQ(::chmod(other.c_str(), c.otherMode), 0);
            }
            fs::rename(name, temp.path() / "moved");
            fs::rename(other, name);
        };
        (c.afterOpen ? afterOpening : afterMaking) = swap;
        int error = 0;

        const UniqueFd made = makeFolderAt(held.get(), "made", 0777, error);

        afterMaking = nullptr;
        afterOpening = nullptr;
        EXPECT_FALSE(made);
        EXPECT_EQ(error, EEXIST);
        if (c.otherMode != 0) {
            EXPECT_EQ(test::fileMode(name), static_cast<unsigned>(c.otherMode));
        }
        EXPECT_TRUE(fs::is_directory(temp.path() / "moved"));
        fs::remove_all(temp.path() / "moved");
    }
}

}  // namespace
}  // namespace qm

#include "platform/linux/posix/made_folder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/forked_child.h"
#include "tests/support/run_as_user.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace {

// What another account (or a stop) does right after a folder is made (given the name it was made
// under), right after it is opened, and right before and after it gets its mode.
std::function<void(const char*)> afterMaking;
std::function<void()> afterOpening;
std::function<void()> beforeModing;
std::function<void()> afterModing;

template <typename... Args>
void runOnce(std::function<void(Args...)>& action, Args... args) {
    if (action) {
        const std::function<void(Args...)> now = std::move(action);
        action = nullptr;
        now(args...);
    }
}

using MkdirAt = int (*)(int, const char*, mode_t);
using OpenAt = int (*)(int, const char*, int, ...);
using Fchmod = int (*)(int, mode_t);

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
        runOnce(afterMaking, path);
    return result;
}

extern "C" int fchmod(int fd, mode_t mode) {
    static const Fchmod real = reinterpret_cast<Fchmod>(::dlsym(RTLD_NEXT, "fchmod"));
    runOnce(beforeModing);
    const int result = real(fd, mode);
    runOnce(afterModing);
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

// Another account moves the folder just made away and puts something of its own at the name it was
// made under, before or after it is opened: what stands there is never taken for the folder made and
// keeps its mode. Only an empty folder of ours that nobody holds can be the one made; its mode alone
// never tells.
TEST(MakeFolderAt, WhatTakesTheNameOnceItIsMadeIsNeverTakenForIt) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const test::TempFolder temp;
    const fs::path parent = temp.path() / "shared";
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
        {"a folder of ours as just made, that another call holds", false,
         [&] {
             fs::create_directory(other);
             ASSERT_EQ(::chmod(other.c_str(), 01500), 0);
             holder.reset(::open(other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
         },
         01500},
        {"a folder of ours as just made, with something in it", false,
         [&] {
             fs::create_directories(other / "inside");
             ASSERT_EQ(::chmod(other.c_str(), 01500), 0);
         },
         01500},
        {"a link", false, [&] { fs::create_symlink(temp.path(), other); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(parent);
        fs::remove_all(other);
        holder.reset();
        temp.makeFolder("shared", 02777);
        const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string madeAs;
        struct stat planted {};
        const auto swap = [&] {
            c.plant();
            if (c.otherMode != 0) {
                ASSERT_EQ(::chmod(other.c_str(), c.otherMode), 0);
            }
            ASSERT_EQ(::lstat(other.c_str(), &planted), 0);
            fs::rename(parent / madeAs, temp.path() / "moved");
            fs::rename(other, parent / madeAs);
        };
        afterMaking = [&](const char* made) {
            madeAs = made;
            if (!c.afterOpen)
                swap();
        };
        if (c.afterOpen)
            afterOpening = swap;
        int error = 0;

        const UniqueFd made = makeFolderAt(held.get(), "made", 0777, error);

        afterMaking = nullptr;
        afterOpening = nullptr;
        if (made) {
            struct stat opened {};
            ASSERT_EQ(::fstat(made.get(), &opened), 0);
            const struct stat named = statOf(parent / "made");
            EXPECT_TRUE(opened.st_dev == named.st_dev && opened.st_ino == named.st_ino);
            EXPECT_FALSE(opened.st_dev == planted.st_dev && opened.st_ino == planted.st_ino);
            EXPECT_EQ(opened.st_mode & 07777, 0777u);
        } else {
            EXPECT_EQ(error, EEXIST);
        }
        if (c.otherMode != 0) {
            EXPECT_EQ(test::fileMode(parent / madeAs), static_cast<unsigned>(c.otherMode));
        }
        EXPECT_TRUE(fs::is_directory(temp.path() / "moved"));
        fs::remove_all(temp.path() / "moved");
    }
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run stopped at any step of the making: the next run, which opens the name or makes the folder
// when it is missing, as every caller does, has the folder with the mode of its place, and nothing
// else is left beside it.
TEST(MakeFolderAt, ARunStoppedMidwayLeavesNoFolderClosedNorAnythingBeside) {
    const test::TempFolder temp;
    const fs::path parent = temp.path() / "parent";
    const auto stop = [] { ::raise(SIGKILL); };
    struct Step {
        const char* what;
        std::function<void()> arm;
    };
    const Step steps[] = {
        {"once made", [&] { afterMaking = [&](const char*) { stop(); }; }},
        {"right before the mode", [&] { beforeModing = stop; }},
        {"once it has its mode", [&] { afterModing = stop; }},
    };
    using Modes = std::initializer_list<mode_t>;
    for (const Step& step : steps) {
        for (const mode_t mode : Modes{0755, 0777, 01700}) {
            SCOPED_TRACE(testing::Message() << step.what << std::oct << ", mode " << mode);
            fs::remove_all(parent);
            temp.makeFolder("parent", 0755);
            const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            test::ForkedChild stopped = test::forkChild([&] {
                step.arm();
                int error = 0;
                makeFolderAt(held.get(), "made", mode, error);
                return 0;
            });
            ASSERT_EQ(stopped.wait(), 128 + SIGKILL);
            int error = 0;

            UniqueFd next(::openat(held.get(), "made", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next)
                next = makeFolderAt(held.get(), "made", mode, error);

            ASSERT_TRUE(next) << std::strerror(error);
            EXPECT_EQ(test::fileMode(parent / "made"), static_cast<unsigned>(mode));
            EXPECT_EQ(namesIn(parent), std::vector<std::string>{"made"});
        }
    }
}

// Another account swaps an older empty folder of ours in at the name the folder was made under, before
// it is opened, and puts an entry of its own in it before its mode is set: that older folder is never
// the one made, and what is made holds nothing another account put there.
TEST(MakeFolderAt, AnOlderEmptyFolderSwappedInIsNeverTheOneMade) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const test::TempFolder temp;
    const fs::path parent = temp.path() / "shared";
    const fs::path older = temp.path() / "older";
    for (const mode_t mode : {mode_t{01700}, mode_t{0755}}) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << mode);
        fs::remove_all(parent);
        fs::remove_all(older);
        fs::remove_all(temp.path() / "moved");
        temp.makeFolder("shared", 0777);
        temp.makeFolder("older", 0777);
        const struct stat old = statOf(older);
        // Held, so that its inode number is not given to a folder made after it is removed.
        const UniqueFd olderHeld(::open(older.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string madeAs;
        afterMaking = [&](const char* made) {
            madeAs = made;
            fs::rename(parent / madeAs, temp.path() / "moved");
            fs::rename(older, parent / madeAs);
        };
        beforeModing = [&] { test::runAsUser({"/usr/bin/touch", (parent / madeAs / ".partial").string()}); };
        int error = 0;

        const UniqueFd made = makeFolderAt(held.get(), "made", mode, error);

        afterMaking = nullptr;
        beforeModing = nullptr;
        ASSERT_TRUE(made) << std::strerror(error);
        struct stat opened {};
        ASSERT_EQ(::fstat(made.get(), &opened), 0);
        EXPECT_FALSE(opened.st_dev == old.st_dev && opened.st_ino == old.st_ino);
        EXPECT_EQ(opened.st_mode & 07777, mode);
        EXPECT_EQ(opened.st_ino, statOf(parent / "made").st_ino);
        EXPECT_TRUE(fs::is_empty(parent / "made"));
    }
}

// Until the folder has its mode only root may enter it: another account that finds it right after it
// is made, in a folder every account can write and under a umask that takes nothing away, can put
// nothing in it.
TEST(MakeFolderAt, NoOtherAccountEntersTheFolderBeforeItIsKnownAsMade) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const test::TempFolder temp;
    const fs::path parent = temp.makeFolder("shared", 0777);
    const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const test::ScopedUmask scoped(0);
    int entered = -1;
    afterMaking = [&](const char* made) {
        entered = test::runAsUser({"/usr/bin/touch", (parent / made / "entry").string()}).exitCode;
    };
    int error = 0;

    const UniqueFd made = makeFolderAt(held.get(), "made", 0777, error);

    afterMaking = nullptr;
    EXPECT_NE(entered, 0);
    ASSERT_TRUE(made) << std::strerror(error);
    EXPECT_TRUE(fs::is_empty(parent / "made"));
    EXPECT_EQ(test::fileMode(parent / "made"), 0777u);
}

// Another run of ours gives the folder a mode of its own between this call's setting it and its
// look: this call does not take it for the one it made.
TEST(MakeFolderAt, AFolderWhoseModeChangedOnceSetIsNotTheOneMade) {
    const test::TempFolder temp;
    const fs::path parent = temp.makeFolder("parent", 0755);
    const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string madeAs;
    struct stat changed {};
    UniqueFd changedHeld;
    afterMaking = [&](const char* made) { madeAs = made; };
    afterModing = [&] {
        ASSERT_EQ(::chmod((parent / madeAs).c_str(), 0777), 0);
        changed = statOf(parent / madeAs);
        changedHeld.reset(::open((parent / madeAs).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    };
    int error = 0;

    const UniqueFd made = makeFolderAt(held.get(), "made", 01700, error);

    afterMaking = nullptr;
    afterModing = nullptr;
    ASSERT_TRUE(made) << std::strerror(error);
    struct stat opened {};
    ASSERT_EQ(::fstat(made.get(), &opened), 0);
    EXPECT_NE(opened.st_ino, changed.st_ino);
    EXPECT_EQ(opened.st_mode & 07777, 01700u);
    EXPECT_EQ(test::fileMode(parent / "made"), 01700u);
}

// Something put at the name while the folder is being made is never replaced by it.
TEST(MakeFolderAt, WhatIsPutAtTheNameMeanwhileIsNeverReplaced) {
    const test::TempFolder temp;
    const fs::path parent = temp.makeFolder("parent", 0777);
    const UniqueFd held(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    afterModing = [&] {
        fs::create_directory(parent / "made");
        fs::permissions(parent / "made", fs::owner_all);
    };
    int error = 0;

    const UniqueFd made = makeFolderAt(held.get(), "made", 0755, error);

    afterModing = nullptr;
    EXPECT_FALSE(made);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(namesIn(parent), std::vector<std::string>{"made"});
    EXPECT_EQ(test::fileMode(parent / "made"), 0700u);
}

}  // namespace
}  // namespace qm

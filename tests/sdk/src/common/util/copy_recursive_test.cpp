/*
 * Runs copyRecursive over real trees in temporary folders and checks what lands in the target:
 * contents, modes, links, the error value, and what stays untouched when a name is already taken.
 * The error comes back through an out parameter, so the tests read it after the call, next to the
 * state of the disk. One test needs a file to change between the copy's check and its open. For
 * that the program defines openat and openat64 itself, and two atomics carry the planned swap in
 * and its result out.
 */
#include "sdk/src/common/util/copy_recursive.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/linux/posix/unique_fd.h"
#include "tests/support/temp_folder.h"

// Another local user racing a copy can swap a file it has checked for a fifo before it is opened.
// This program's own openat does that swap on cue, so the race is taken every time.
namespace {

// The test owns the plan and the hook only borrows a pointer to it, so the plan has to outlive the
// copy.
struct PlannedSwap {
    std::string name;  // the entry whose next open finds the fifo in its place
    std::string fifo;  // a fifo on the same file system, renamed over the entry
};
// Null means that opens pass straight through. It is atomic because the test's thread sets it and
// the copying thread takes it.
std::atomic<const PlannedSwap*> plannedSwap{nullptr};
std::atomic<bool> swapDone{false};

using OpenAt = int (*)(int, const char*, int, ...);

int openAtWithSwap(int folder, const char* path, int flags, va_list rest) {
    // RTLD_NEXT finds the definition that follows this program's own, which is the C library's. A
    // plain call to openat here would come back to the hook and recurse.
    static const OpenAt real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    const PlannedSwap* swap = plannedSwap.load();
    // Opens with O_CREAT pass, so creating the target of the same name does not use up the swap.
    // The name is compared with the path exactly as given, so an open by full path does not match.
    // The exchange to null lets a single open take the plan, even if several threads arrive
    // together.
    if (swap != nullptr && (flags & O_CREAT) == 0 && swap->name == path &&
        plannedSwap.compare_exchange_strong(swap, nullptr)) {
        // The rename goes through the same folder descriptor as the open below, so it replaces the
        // very entry that is about to be opened.
        swapDone = ::renameat(AT_FDCWD, swap->fifo.c_str(), folder, path) == 0;
    }
    return real(folder, path, flags, mode);
}

}  // namespace

// Defined outside the unnamed namespace and with C linkage, so that calls by this name bind here
// before they reach the C library.
extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int fd = openAtWithSwap(folder, path, flags, rest);
    va_end(rest);
    return fd;
}

// Code built for 64-bit file offsets can call this name instead, so both names lead to the same
// hook.
extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int fd = openAtWithSwap(folder, path, flags, rest);
    va_end(rest);
    return fd;
}

namespace qm {
namespace {
namespace fs = boost::filesystem;
using test::fileMode;
using test::readFileText;

class CopyRecursiveTest : public ::testing::Test {
  protected:
    test::TempFolder folder;
    fs::path from() const { return folder.path() / "from"; }
    fs::path to() const { return folder.path() / "to"; }
};

TEST_F(CopyRecursiveTest, CopiesATreeWithContentsModesAndLinksAsLinks) {
    folder.writeFile("from/top.txt", "top", 0640);
    folder.writeFile("from/bin/tool", "#!/bin/sh\n", 04755);
    folder.writeFile("from/a/b/c/deep.txt", std::string(300'000, 'z'), 0600);
    folder.makeFolder("from/empty", 0750);
    fs::create_symlink("../top.txt", from() / "a/rel-link");
    test::TempFolder outside;
    outside.writeFile("secret", "s", 0600);
    // The link leads to a folder that holds a file. Following it would bring the secret into the
    // target, whereas copying it as a link carries over only the path.
    fs::create_symlink(outside.path(), from() / "folder-link");

    boost::system::error_code error;
    copyRecursive(from(), to(), error, false);
    ASSERT_FALSE(error) << error.message();

    EXPECT_EQ(readFileText(to() / "top.txt"), "top");
    EXPECT_EQ(fileMode(to() / "top.txt"), 0640u);
    EXPECT_EQ(fileMode(to() / "bin/tool"), 0755u);  // no set-id bit is ever created
    EXPECT_EQ(readFileText(to() / "a/b/c/deep.txt"), std::string(300'000, 'z'));
    EXPECT_EQ(fileMode(to() / "empty"), 0750u);
    EXPECT_TRUE(fs::is_symlink(to() / "a/rel-link"));
    EXPECT_EQ(fs::read_symlink(to() / "a/rel-link"), fs::path("../top.txt"));
    EXPECT_TRUE(fs::is_symlink(to() / "folder-link"));
    EXPECT_EQ(fs::read_symlink(to() / "folder-link"), outside.path());
}

// The existing target folder is merged into. With skip off the taken name gives EEXIST; with skip
// on the file is passed over and the copy still reaches its siblings and subfolders. The old
// contents survive both ways.
TEST_F(CopyRecursiveTest, ExistingTargetFileFailsWithoutSkippingAndIsKeptWithIt) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        test::TempFolder f;
        f.writeFile("from/same.txt", "new", 0644);
        f.writeFile("from/sub/other.txt", "other", 0644);
        f.writeFile("from/z-last.txt", "last", 0644);
        f.writeFile("to/same.txt", "old", 0644);
        boost::system::error_code error;
        copyRecursive(f.path() / "from", f.path() / "to", error, skip);
        EXPECT_EQ(readFileText(f.path() / "to/same.txt"), "old");
        if (skip) {
            EXPECT_FALSE(error) << error.message();
            EXPECT_EQ(readFileText(f.path() / "to/sub/other.txt"), "other");
            EXPECT_EQ(readFileText(f.path() / "to/z-last.txt"), "last");
        } else {
            EXPECT_EQ(error.value(), EEXIST);
        }
    }
}

// A taken file name is no error when skip is on, yet both rounds expect one: the link standing
// where the sub folder should go causes it.
TEST_F(CopyRecursiveTest, PlantedTargetLinksAreNeverWrittenThrough) {
    test::TempFolder outside;
    const fs::path victimFile = outside.writeFile("victim.txt", "keep", 0600);
    const fs::path victimFolder = outside.makeFolder("victims", 0755);
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        test::TempFolder f;
        f.writeFile("from/file.txt", "evil", 0644);
        f.writeFile("from/sub/payload", "evil", 0644);
        f.makeFolder("to");
        fs::create_symlink(victimFile, f.path() / "to/file.txt");
        fs::create_symlink(victimFolder, f.path() / "to/sub");
        boost::system::error_code error;
        copyRecursive(f.path() / "from", f.path() / "to", error, skip);
        EXPECT_TRUE(error);  // a linked folder is never merged into
        EXPECT_EQ(readFileText(victimFile), "keep");
        EXPECT_TRUE(fs::is_empty(victimFolder));
    }
}

// An existing folder as target receives the file under its own name, so "from" becomes "to/from".
// A target that does not exist is taken as the new name itself.
TEST_F(CopyRecursiveTest, FileOntoAnExistingFolderGoesInside) {
    folder.writeFile("from", "data", 0644);
    folder.makeFolder("to");
    boost::system::error_code error;
    copyRecursive(from(), to(), error, false);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(readFileText(to() / "from"), "data");

    copyRecursive(from(), folder.path() / "renamed", error, false);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(readFileText(folder.path() / "renamed"), "data");
}

TEST_F(CopyRecursiveTest, FileSwappedForAFifoAfterItsCheckIsRefusedWithoutWaiting) {
    folder.writeFile("from/keep.txt", "keep", 0644);
    const fs::path fifo = folder.path() / "planted-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const PlannedSwap swap{"keep.txt", fifo.string()};
    swapDone = false;
    // Armed only once the fifo exists, since the next matching open renames it into place.
    plannedSwap = &swap;

    boost::system::error_code error;
    std::promise<void> ended;
    std::future<void> copied = ended.get_future();
    std::thread copier([&] {
        copyRecursive(from(), to(), error, false);
        ended.set_value();
    });
    // A copy that waits for a writer never ends on its own: the deadline is only a safety net, and a
    // writer opened then lets the stuck thread go.
    const bool endedByItself = copied.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!endedByItself) {
        // O_NONBLOCK keeps this open from waiting in its turn if no reader has the fifo open.
        const UniqueFd writer(::open((from() / "keep.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        copied.wait();
    }
    copier.join();
    // Cleared before the first ASSERT below that can leave the function, because the plan lives in
    // this stack frame.
    plannedSwap = nullptr;

    ASSERT_TRUE(swapDone.load()) << "the fifo was not put in place";
    EXPECT_TRUE(endedByItself) << "the copy waited for a writer on the fifo";
    EXPECT_EQ(error.value(), ENOTSUP);
    EXPECT_FALSE(fs::exists(to() / "keep.txt"));
}

// Skipping applies to names taken in the target, not to a missing source: the result is ENOENT
// even with it on, and no target folder is left behind.
TEST_F(CopyRecursiveTest, MissingSourceIsReported) {
    boost::system::error_code error;
    copyRecursive(from(), to(), error, true);
    EXPECT_EQ(error.value(), ENOENT);
    EXPECT_FALSE(fs::exists(to()));
}

}  // namespace
}  // namespace qm

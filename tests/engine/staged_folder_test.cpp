#include "engine/staged_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/buffered_zip_source.h"
#include "engine/file_commands.h"
#include "engine/private_folder_rule.h"
#include "engine/remove_tree.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

// Faults this program plants in its own calls to the system, on cue: read errors from fstat on a
// descriptor of a staging folder, a failing rename of an existing entry to a chosen name, and failing
// moves of a folder between two folders other than a chosen one (the folder beside which the product
// is installed): a copy never reaches another folder of the install's own.
namespace {

std::atomic<int> fstatFailures{0};                  // how many more such fstat calls fail with EIO
std::atomic<const char*> failingRenameTo{nullptr};  // renameat2 to this name fails with EIO
std::atomic<ino_t> movesFailOutsideOf{0};           // the inode of the chosen folder; 0: no fault
std::atomic<int> failedMoves{0};

bool isFailingMove(int from, const char* name, int into) {
    const ino_t installedIn = movesFailOutsideOf.load();
    if (installedIn == 0)
        return false;
    struct stat source {};
    struct stat target {};
    struct stat moved {};
    if (::fstatat(from, "", &source, AT_EMPTY_PATH) != 0 ||
        ::fstatat(into, "", &target, AT_EMPTY_PATH) != 0 ||
        ::fstatat(from, name, &moved, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(moved.st_mode) && source.st_ino != target.st_ino && source.st_ino != installedIn &&
           target.st_ino != installedIn;
}

bool isStagingFolder(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* base = std::strrchr(target, '/');
    // Under the name it is made under, or under its own.
    return base != nullptr && (std::strncmp(base + 1, ".qm-staging-", 12) == 0 ||
                               std::strncmp(base + 1, ".qm-making-", 11) == 0);
}

int fstatWithFault(int fd, struct stat* info) {
    if (const int left = fstatFailures.load(); left > 0 && isStagingFolder(fd)) {
        fstatFailures = left - 1;
        errno = EIO;
        return -1;
    }
    return ::fstatat(fd, "", info, AT_EMPTY_PATH);
}

}  // namespace

extern "C" int fstat(int fd, struct stat* info) noexcept {
    return fstatWithFault(fd, info);
}

extern "C" int fstat64(int fd, struct stat64* info) noexcept {
    static_assert(sizeof(struct stat64) == sizeof(struct stat));
    return fstatWithFault(fd, reinterpret_cast<struct stat*>(info));
}

extern "C" int renameat2(int from, const char* name, int into, const char* to, unsigned flags) noexcept {
    if (isFailingMove(from, name, into)) {
        ++failedMoves;
        errno = EIO;
        return -1;
    }
    struct stat source {};
    if (const char* failing = failingRenameTo.load();
        failing != nullptr && std::strcmp(failing, to) == 0 &&
        ::fstatat(from, name, &source, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, from, name, into, to, flags));
}

extern "C" int renameat(int from, const char* name, int into, const char* to) noexcept {
    if (isFailingMove(from, name, into)) {
        ++failedMoves;
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, from, name, into, to, 0));
}

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::readFileText;

// Plants a fault while it lives.
template <typename T>
class PlantedFault {
  public:
    PlantedFault(std::atomic<T>& fault, T value) : fault_(fault) { fault_ = value; }
    ~PlantedFault() { fault_ = T{}; }
    PlantedFault(const PlantedFault&) = delete;
    PlantedFault& operator=(const PlantedFault&) = delete;

  private:
    std::atomic<T>& fault_;
};

// Installs a test hook through its setter while it lives.
template <auto set>
class ScopedHook {
  public:
    template <typename Hook>
    explicit ScopedHook(Hook hook) {
        set(std::move(hook));
    }
    ~ScopedHook() { set({}); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;
};
using HookScope = ScopedHook<&setStagingHook>;
using ReadHookScope = ScopedHook<&setArchiveReadHook>;
using RemoveHookScope = ScopedHook<&setRemoveTreeStepHook>;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(int fd) {
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    return {info.st_dev, info.st_ino};
}

class StagedInstallTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }

    // A bundle package: Info.plist telling the version and `files` more files in folders of 25.
    fs::path package(const std::string& name, const std::string& version, int files = 4) const {
        const fs::path file = temp_.path() / (name + ".zip");
        test::ZipBuilder zip(file);
        zip.file("Foo.vst3/Contents/Info.plist", version);
        zip.file("Foo.vst3/Contents/MacOS/Foo", "code " + version, 0755);
        for (int i = 0; i < files; ++i) {
            zip.file("Foo.vst3/Contents/Resources/d" + std::to_string(i / 25) + "/f" + std::to_string(i),
                     version + " " + std::to_string(i));
        }
        zip.close();
        return file;
    }

    // What `package` unpacks to under the bundle's prefix, as treeDigest tells it.
    std::string digestOf(const fs::path& zip) const {
        const fs::path reference = temp_.path() / "reference" / zip.stem();
        if (!fs::exists(reference)) {
            fs::create_directories(reference.parent_path());
            std::wstring text;
            EXPECT_EQ(unzip(zip, reference / "Foo.vst3", text), CommandResult::Done) << wideToUtf8(text);
        }
        return test::treeDigest(reference / "Foo.vst3");
    }

    static CommandResult unzip(const fs::path& zip, const fs::path& destination, std::wstring& text,
                               const std::wstring& prefix = L"Foo.vst3", const CommandContext& context = {}) {
        return executeCommand({L"unzip", utf8ToWide(zip.string()), prefix, utf8ToWide(destination.string())},
                              text, context);
    }

    // Empties the plug-in folder and installs `zip` there as the copy a test then upgrades.
    void installOnly(const fs::path& zip) const {
        fs::remove_all(vst3_);
        fs::create_directory(vst3_);
        std::wstring text;
        ASSERT_EQ(unzip(zip, bundle_, text), CommandResult::Done) << wideToUtf8(text);
    }

    std::set<std::string> stagingNames() const {
        std::set<std::string> names;
        for (const std::string& name : test::namesIn(vst3_)) {
            if (isStagingName(name))
                names.insert(name);
        }
        return names;
    }

    test::TempFolder temp_;
    const fs::path vst3_ = temp_.makeFolder("VST3", 0755);
    const fs::path bundle_ = vst3_ / "Foo.vst3";
};

// Another account (or a link it plants) takes the private folder's name after it was made, or just
// before the exchange, by exchanging its own folder with it or moving it away: the install works through
// the folders it holds, so it puts its whole copy in place all the same, never writes into or installs
// what stands at the name, and removes its own private folder under the name it was moved to.
TEST_F(StagedInstallTest, AnEntryPutInPlaceOfThePrivateFolderIsNeitherUsedNorStopsTheInstall) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string freshDigest = digestOf(fresh);
    struct Case {
        const char* name;
        bool link;
        StagingStep at;
    };
    int row = 0;
    for (const Case c :
         {Case{"another account's folder once made", false, StagingStep::Made},
          Case{"a link to a folder elsewhere once made", true, StagingStep::Made},
          Case{"another account's folder just before the exchange", false, StagingStep::Exchange},
          Case{"a link to a folder elsewhere just before the exchange", true, StagingStep::Exchange}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::wstring text;
        const fs::path planted = temp_.makeFolder("planted" + std::to_string(row++), 0755);
        const fs::path movedTo = vst3_ / "mine";
        fs::path stagedAt;
        const HookScope hook([&](StagingStep step, int) {
            if (step != c.at)
                return 0;
            const std::set<std::string> names = stagingNames();
            EXPECT_EQ(names.size(), 1u);
            stagedAt = vst3_ / *names.begin();
            if (c.link) {
                fs::rename(stagedAt, movedTo);
                fs::create_directory_symlink(planted, stagedAt);
            } else {
                fs::create_directory(movedTo);
                EXPECT_EQ(::lchown(movedTo.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
                EXPECT_EQ(::renameat2(AT_FDCWD, movedTo.c_str(), AT_FDCWD, stagedAt.c_str(), RENAME_EXCHANGE),
                          0);
            }
            return 0;
        });

        EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Done) << wideToUtf8(text);

        EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
        EXPECT_TRUE(test::namesIn(planted).empty());
        // What stands at the private folder's name is not this process's: left where it is.
        EXPECT_EQ(test::namesIn(vst3_), (std::set<std::string>{"Foo.vst3", stagedAt.filename().string()}));
        if (!c.link) {
            EXPECT_TRUE(test::namesIn(stagedAt).empty());
        }
    }
}

// Two installs of one bundle at once (two accounts' elevated processes sharing a plug-in folder): the
// second's sweep passes the first's staged folder, held mid-install, by; each install that reports
// success has put its whole copy in place, and one whole copy is there at the end.
TEST_F(StagedInstallTest, TwoInstallsOfOneBundleAtOnceEndWithOneWholeCopy) {
    const fs::path first = package("first", "2", 400);
    const fs::path second = package("second", "3", 400);
    const std::string firstDigest = digestOf(first);
    const std::string secondDigest = digestOf(second);
    std::wstring text;
    ASSERT_EQ(unzip(package("old", "1", 10), bundle_, text), CommandResult::Done) << wideToUtf8(text);

    std::promise<Identity> firstUnpacked;
    std::promise<void> firstMayGoOn;
    std::shared_future<void> goOn = firstMayGoOn.get_future().share();
    std::promise<void> firstEnded;
    std::shared_future<void> ended = firstEnded.get_future().share();
    std::thread::id firstThread;
    std::optional<Identity> firstStaged;
    bool releasedBySweep = false;
    std::once_flag release;
    const auto letFirstGoOn = [&] { std::call_once(release, [&] { firstMayGoOn.set_value(); }); };

    const HookScope hook([&](StagingStep step, int folder) {
        if (step == StagingStep::Unpacked && std::this_thread::get_id() == firstThread) {
            firstUnpacked.set_value(identityOf(folder));
            EXPECT_EQ(goOn.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
        return 0;
    });
    // Should the second install's sweep enter the first's staged folder, it stops once it has emptied
    // part of it, until the first has ended.
    bool inFirstStaged = false;
    const RemoveHookScope removeHook([&](int folder, std::size_t depth) {
        if (std::this_thread::get_id() == firstThread || !firstStaged)
            return;
        if (depth == 0)
            inFirstStaged = identityOf(folder) == *firstStaged;
        if (inFirstStaged && depth >= 2 && !releasedBySweep) {
            releasedBySweep = true;
            letFirstGoOn();
            EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
    });

    CommandResult firstResult = CommandResult::Failed;
    std::wstring firstText;
    std::string installedWhenFirstEnded;
    std::thread one([&] {
        firstThread = std::this_thread::get_id();
        firstResult = unzip(first, bundle_, firstText);
        installedWhenFirstEnded = test::treeDigest(bundle_);
        firstEnded.set_value();
    });
    std::future<Identity> unpacked = firstUnpacked.get_future();
    ASSERT_EQ(unpacked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    firstStaged = unpacked.get();
    std::wstring secondText;
    const CommandResult secondResult = unzip(second, bundle_, secondText);
    const std::string installedWhenSecondEnded = test::treeDigest(bundle_);
    letFirstGoOn();
    one.join();

    EXPECT_FALSE(releasedBySweep) << "the second install's sweep entered the first's staged folder";
    ASSERT_EQ(firstResult, CommandResult::Done) << wideToUtf8(firstText);
    EXPECT_EQ(installedWhenFirstEnded, firstDigest);
    ASSERT_EQ(secondResult, CommandResult::Done) << wideToUtf8(secondText);
    if (!releasedBySweep) {
        EXPECT_EQ(installedWhenSecondEnded, secondDigest);
    }
    EXPECT_EQ(test::treeDigest(bundle_), firstDigest);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// A file system that refuses to exchange two names, and a run stopped between setting the old copy
// aside and moving the new one in: the installed name is empty, and what follows never loses the
// product. The next install puts the whole new copy back before anything can fail; an uninstall
// takes everything away. What an earlier version of the installer left (the ready and aside copies
// themselves, not in private folders) is never put back, since nothing tells it is whole, and goes.
// An aside folder holding only another install's displaced copy puts nothing at the name.
TEST_F(StagedInstallTest, ARunStoppedBetweenTheTwoRenamesNeverLosesTheProduct) {
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    const fs::path next = package("next", "3");
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    const std::string stoppedDigest = digestOf(stopped);
    const std::string nextDigest = digestOf(next);
    const std::string oldDigest = digestOf(old);
    enum class Left { StoppedRun, EarlierVersion, EarlierVersionAsideOnly, DisplacedCopyOnly };
    enum class Then { FailingInstall, Install, InstallWithoutExchange, Uninstall };
    struct Case {
        const char* name;
        Left left;
        Then then;
    };
    const Case cases[] = {
        {"an install that fails", Left::StoppedRun, Then::FailingInstall},
        {"an install", Left::StoppedRun, Then::Install},
        {"an install that cannot exchange either", Left::StoppedRun, Then::InstallWithoutExchange},
        {"an uninstall", Left::StoppedRun, Then::Uninstall},
        {"an earlier version's copies, an install that fails", Left::EarlierVersion, Then::FailingInstall},
        {"an earlier version's copies, an install", Left::EarlierVersion, Then::Install},
        {"an earlier version's copies, an uninstall", Left::EarlierVersion, Then::Uninstall},
        {"an earlier version's aside copy, an install that fails", Left::EarlierVersionAsideOnly,
         Then::FailingInstall},
        {"a displaced copy only, an install that fails", Left::DisplacedCopyOnly, Then::FailingInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::wstring text;
        if (c.left == Left::StoppedRun) {
            test::ForkedChild child = test::forkChild([&] {
                setStagingHook([](StagingStep step, int) {
                    if (step == StagingStep::Exchange)
                        return EINVAL;
                    if (step == StagingStep::BetweenRenames)
                        ::_exit(0);
                    return 0;
                });
                std::wstring childText;
                unzip(stopped, bundle_, childText);
                return 1;
            });
            ASSERT_EQ(child.wait(), 0) << "the run did not stop between the renames";
        } else if (c.left == Left::DisplacedCopyOnly) {
            const fs::path aside =
                temp_.makeFolder("VST3/" + stagingName("Foo.vst3", StagingKind::Aside), 0700);
            fs::rename(bundle_, aside / "Foo.vst3.displaced0");
        } else {
            fs::rename(bundle_, vst3_ / stagingName("Foo.vst3", StagingKind::Aside));
            if (c.left == Left::EarlierVersion) {
                // A whole copy of the stopped version, made elsewhere and moved in as the ready one.
                const fs::path copy = temp_.path() / "earlier" / "Foo.vst3";
                fs::remove_all(copy.parent_path());
                ASSERT_EQ(unzip(stopped, copy, text), CommandResult::Done) << wideToUtf8(text);
                fs::rename(copy, vst3_ / stagingName("Foo.vst3", StagingKind::Ready));
            }
        }
        ASSERT_FALSE(fs::exists(fs::symlink_status(bundle_)));
        const bool asideOnly = c.left == Left::EarlierVersionAsideOnly || c.left == Left::DisplacedCopyOnly;
        ASSERT_EQ(stagingNames().size(), asideOnly ? 1u : 2u);

        switch (c.then) {
            case Then::FailingInstall:
                EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);
                if (c.left == Left::StoppedRun) {
                    EXPECT_EQ(test::treeDigest(bundle_), stoppedDigest);
                } else {
                    // Copies outside private folders may hold what another account put there.
                    EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
                }
                break;
            case Then::Install:
                EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);
                EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
                break;
            case Then::InstallWithoutExchange: {
                const HookScope refused(
                    [](StagingStep step, int) { return step == StagingStep::Exchange ? EINVAL : 0; });
                EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);
                EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
                break;
            }
            case Then::Uninstall:
                EXPECT_EQ(executeCommand({L"delete", utf8ToWide(bundle_.string())}, text),
                          CommandResult::Done)
                    << wideToUtf8(text);
                EXPECT_TRUE(test::namesIn(vst3_).empty());
                break;
        }
        EXPECT_TRUE(stagingNames().empty());
    }
}

// What killed runs left beside a bundle: the next install (or an uninstall) removes its product's
// leftovers made by this account, root or the served user, never another account's, another
// product's, or one a running install holds.
TEST_F(StagedInstallTest, LeftoversGoOnlyWhenThisAccountRootOrTheServedUserMadeThemAndNoInstallHoldsThem) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path zip = package("new", "2");
    const uid_t served = test::kUnprivilegedUid;
    const uid_t third = test::kUnprivilegedUid - 1;
    struct Leftover {
        const char* what;
        std::string name;
        uid_t owner;
        bool removedServing;  // by an install that serves `served`
        bool removedAlone;    // by one that serves nobody
    };
    const std::vector<Leftover> leftovers = {
        {"root's", stagingName("Foo.vst3", StagingKind::Staging), 0, true, true},
        {"root's set aside", stagingName("Foo.vst3", StagingKind::Aside), 0, true, true},
        {"the served user's", stagingName("Foo.vst3", StagingKind::Ready), served, true, false},
        {"a third account's", stagingName("Foo.vst3", StagingKind::Staging), third, false, false},
        {"another product's", stagingName("Bar.vst3", StagingKind::Staging), 0, false, false},
        {"a running install's", stagingName("Foo.vst3", StagingKind::Staging), 0, false, false},
    };
    for (const bool serving : {true, false}) {
        for (const bool install : {true, false}) {
            SCOPED_TRACE(std::string(serving ? "serving a user, " : "serving nobody, ") +
                         (install ? "install" : "uninstall"));
            fs::remove_all(vst3_);
            fs::create_directory(vst3_);
            std::optional<UniqueFd> held;
            for (const Leftover& leftover : leftovers) {
                const fs::path path = vst3_ / leftover.name;
                fs::create_directories(path / "Contents");
                std::ofstream((path / "Contents/Info.plist").string()) << "left";
                for (const fs::path& p : {path / "Contents/Info.plist", path / "Contents", path})
                    ASSERT_EQ(::lchown(p.c_str(), leftover.owner, leftover.owner), 0);
                if (std::string(leftover.what) == "a running install's") {
                    // A running install's private folder: only its owner can open it.
                    ASSERT_EQ(::chmod(path.c_str(), kPrivateFolderMode), 0);
                    held.emplace(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    ASSERT_EQ(::flock(held->get(), LOCK_EX | LOCK_NB), 0);
                }
            }
            std::wstring text;
            const CommandContext context{.servedUser = serving ? std::optional<uid_t>(served) : std::nullopt};
            if (install) {
                ASSERT_EQ(unzip(zip, bundle_, text, L"Foo.vst3", context), CommandResult::Done)
                    << wideToUtf8(text);
            } else {
                ASSERT_EQ(executeCommand({L"delete", utf8ToWide(bundle_.string())}, text, context),
                          CommandResult::Done)
                    << wideToUtf8(text);
            }

            for (const Leftover& leftover : leftovers) {
                const bool removed = serving ? leftover.removedServing : leftover.removedAlone;
                EXPECT_EQ(fs::exists(vst3_ / leftover.name), !removed) << leftover.what;
            }
        }
    }
}

// An unzip whose prefix yields no file never puts an empty folder in the installed bundle's place,
// even with nothing checking the package before.
TEST_F(StagedInstallTest, AnUnzipThatWritesNoFileLeavesTheInstalledCopy) {
    std::wstring text;
    ASSERT_EQ(unzip(package("old", "1"), bundle_, text), CommandResult::Done) << wideToUtf8(text);
    const std::string before = test::treeDigest(bundle_);
    const fs::path other = temp_.path() / "other.zip";
    test::ZipBuilder(other)
        .file("Bar.vst3/Contents/Info.plist", "other")
        .folder("Foo.vst3/Contents/")
        .close();

    EXPECT_EQ(unzip(other, bundle_, text), CommandResult::Failed);

    EXPECT_EQ(text, L"Error when executing command: The package holds no files for 'Foo.vst3'");
    EXPECT_EQ(test::treeDigest(bundle_), before);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// A disk that fails to read the package, when the archive opens or midway through its entries, is this
// machine's failure, not a damaged package: the command fails (a damaged package would be fetched
// again), the package stays, and the installed copy is as it was.
TEST_F(StagedInstallTest, AReadErrorOnThePackageFailsTheInstallAndKeepsThePackage) {
    const fs::path old = package("old", "1");
    const fs::path fresh = temp_.path() / "big.zip";
    constexpr zip_uint64_t kMiB = 1 << 20;
    test::ZipBuilder(fresh)
        .file("Foo.vst3/Contents/Info.plist", "2")
        .file("Foo.vst3/Contents/Resources/big", std::string(3 * kMiB, 'x'), 0644, true)
        .close();
    const zip_uint64_t size = fs::file_size(fresh);
    struct Case {
        const char* name;
        bool atOpen;
    };
    for (const Case c : {Case{"when the archive opens", true}, Case{"midway through the entries", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::wstring text;
        const std::string before = test::treeDigest(bundle_);
        int readsBefore = 0;
        int failed = 0;
        const ReadHookScope hook([&](zip_uint64_t offset) {
            // Opening reads the end of the archive; the entries' data lies well before it.
            if (c.atOpen || (offset != 0 && offset + kMiB < size)) {
                ++failed;
                return EIO;
            }
            ++readsBefore;
            return 0;
        });

        EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Failed) << wideToUtf8(text);

        EXPECT_GT(failed, 0);
        if (!c.atOpen) {
            EXPECT_GE(readsBefore, 2);  // the end, then the first entries
        }
        EXPECT_NE(text.find(L"Input/output error"), std::wstring::npos) << wideToUtf8(text);
        EXPECT_EQ(fs::file_size(fresh), size);
        EXPECT_EQ(test::treeDigest(bundle_), before);
        EXPECT_TRUE(stagingNames().empty());
    }
}

// The copy swapped in has its final modes: a bundle's folders 0755, a data folder what the umask
// leaves of 0777, on a first install and on an upgrade alike.
TEST_F(StagedInstallTest, TheCopySwappedInHasItsFinalModes) {
    const fs::path bundlePackage = package("bundle", "1");
    const fs::path data = temp_.path() / "data.zip";
    test::ZipBuilder(data).file("lib/shared.dat", "data", 0644).close();
    struct Case {
        const char* name;
        mode_t umask;
        bool bundle;
        unsigned folderMode;
    };
    for (const Case c :
         {Case{"bundle, umask 022", 022, true, 0755}, Case{"bundle, umask 077", 077, true, 0755},
          Case{"data, umask 022", 022, false, 0777}, Case{"data, umask 027", 027, false, 0777},
          Case{"data, umask 002", 002, false, 0777}, Case{"data, umask 077", 077, false, 0777}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(vst3_);
        fs::create_directory(vst3_);
        const mode_t saved = ::umask(c.umask);
        for (const char* round : {"install", "upgrade"}) {
            SCOPED_TRACE(round);
            std::wstring text;
            const fs::path destination = c.bundle ? bundle_ : vst3_ / "Shared";
            EXPECT_EQ(unzip(c.bundle ? bundlePackage : data, destination, text, c.bundle ? L"Foo.vst3" : L""),
                      CommandResult::Done)
                << wideToUtf8(text);
            EXPECT_EQ(test::fileMode(destination), c.folderMode);
            if (c.bundle) {
                EXPECT_EQ(test::fileMode(destination / "Contents/MacOS/Foo"), 0755u);
                EXPECT_EQ(test::fileMode(destination / "Contents/Info.plist"), 0644u);
            } else {
                EXPECT_EQ(test::fileMode(destination / "lib/shared.dat"), 0644u);
            }
        }
        ::umask(saved);
    }
}

// Two installs whose swaps interleave: the second swaps its copy in between the first's swap and the
// rest of the first (names exchanged, or, where they cannot be, between the first's two renames).
// Neither undoes the other, each reports success, and one whole copy stands at the end, alone.
TEST_F(StagedInstallTest, TwoInstallsWhoseSwapsInterleaveBothSucceedWithOneWholeCopy) {
    const fs::path old = package("old", "1");
    const fs::path first = package("first", "2", 30);
    const fs::path second = package("second", "3", 30);
    const std::string firstDigest = digestOf(first);
    const std::string secondDigest = digestOf(second);
    struct Case {
        const char* name;
        StagingStep at;
        int exchange;
        bool secondLast;
    };
    for (const Case c : {Case{"names exchanged", StagingStep::Exchanged, 0, true},
                         Case{"names not exchanged", StagingStep::BetweenRenames, EINVAL, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        bool secondRan = false;
        CommandResult secondResult = CommandResult::Failed;
        std::wstring secondText;
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Exchange)
                return c.exchange;
            if (step == c.at && !secondRan) {
                secondRan = true;
                secondResult = unzip(second, bundle_, secondText);
            }
            return 0;
        });
        std::wstring text;

        EXPECT_EQ(unzip(first, bundle_, text), CommandResult::Done) << wideToUtf8(text);

        ASSERT_TRUE(secondRan);
        EXPECT_EQ(secondResult, CommandResult::Done) << wideToUtf8(secondText);
        EXPECT_EQ(test::treeDigest(bundle_), c.secondLast ? secondDigest : firstDigest);
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// Where names cannot be exchanged, an install's ready and aside folders are its own while it runs: an
// install or an uninstall between its two renames takes neither copy for a leftover, and the first
// install still ends with its copy in place.
TEST_F(StagedInstallTest, ARunningInstallsReadyAndAsideCopiesAreNoLeftovers) {
    const fs::path old = package("old", "1");
    const fs::path first = package("first", "2");
    const fs::path second = package("second", "3");
    const std::string oldDigest = digestOf(old);
    const std::string firstDigest = digestOf(first);
    for (const bool install : {true, false}) {
        SCOPED_TRACE(install ? "an install between the renames" : "an uninstall between the renames");
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        bool secondRan = false;
        std::wstring secondText;
        std::map<std::string, std::string> heldCopies;  // kind -> digest of the copy it holds
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Exchange)
                return EINVAL;
            if (step != StagingStep::BetweenRenames || secondRan)
                return 0;
            secondRan = true;
            const CommandResult result =
                install ? unzip(second, bundle_, secondText)
                        : executeCommand({L"delete", utf8ToWide(bundle_.string())}, secondText);
            EXPECT_EQ(result, CommandResult::Done) << wideToUtf8(secondText);
            for (const std::string& name : stagingNames()) {
                const fs::path copy = vst3_ / name / "Foo.vst3";
                heldCopies[name.substr(0, name.find('-', 4))] =
                    fs::exists(copy) ? test::treeDigest(copy) : "";
            }
            return 0;
        });
        std::wstring text;

        EXPECT_EQ(unzip(first, bundle_, text), CommandResult::Done) << wideToUtf8(text);

        ASSERT_TRUE(secondRan);
        EXPECT_EQ(heldCopies,
                  (std::map<std::string, std::string>{{".qm-aside", oldDigest}, {".qm-ready", firstDigest}}));
        EXPECT_EQ(test::treeDigest(bundle_), firstDigest);
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// Where names cannot be exchanged and the new copy cannot take the name (it was taken from its ready
// folder between the two renames), the old copy is put back and the install fails with the cause.
TEST_F(StagedInstallTest, TheOldCopyIsPutBackWhenTheNewOneCannotTakeTheName) {
    const fs::path old = package("old", "1");
    const std::string oldDigest = digestOf(old);
    ASSERT_NO_FATAL_FAILURE(installOnly(old));
    const fs::path taken = temp_.path() / "taken";
    const HookScope hook([&](StagingStep step, int ready) {
        if (step == StagingStep::Exchange)
            return EINVAL;
        if (step == StagingStep::BetweenRenames) {
            EXPECT_EQ(::renameat(ready, "Foo.vst3", AT_FDCWD, taken.c_str()), 0);
        }
        return 0;
    });
    std::wstring text;

    EXPECT_EQ(unzip(package("new", "2"), bundle_, text), CommandResult::Failed);

    EXPECT_EQ(text, L"Error when executing command: Could not move the new '" + utf8ToWide(bundle_.string()) +
                        L"' into place: No such file or directory");
    EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// The start-up's relax of the folder while an install is under way (its copy unpacked, or, where names
// cannot be exchanged, waiting in its ready folder): it leaves the install's private folders and all
// they hold alone, so the copy swapped in has only the modes its package gives.
TEST_F(StagedInstallTest, ARelaxDuringAnInstallLeavesItsPrivateFoldersAlone) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    struct Case {
        const char* name;
        StagingStep at;
        int exchange;
    };
    for (const Case c : {Case{"once unpacked", StagingStep::Unpacked, 0},
                         Case{"between the renames", StagingStep::BetweenRenames, EINVAL}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::map<std::string, unsigned> privateModes;
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Exchange)
                return c.exchange;
            if (step != c.at)
                return 0;
            std::wstring relaxText;
            EXPECT_EQ(executeCommand({L"relax", utf8ToWide(vst3_.string())}, relaxText), CommandResult::Done)
                << wideToUtf8(relaxText);
            for (const std::string& name : stagingNames())
                privateModes[name] = test::fileMode(vst3_ / name);
            return 0;
        });
        std::wstring text;

        EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Done) << wideToUtf8(text);

        ASSERT_FALSE(privateModes.empty());
        for (const auto& [name, mode] : privateModes)
            EXPECT_EQ(mode, kPrivateFolderMode) << name;
        std::vector<std::string> openToOthers;
        for (fs::recursive_directory_iterator it(bundle_), end; it != end; ++it) {
            const fs::file_status status = it->symlink_status();
            if (!fs::is_symlink(status) && (status.permissions() & fs::others_write) != 0)
                openToOthers.push_back(it->path().string());
        }
        EXPECT_EQ(openToOthers, std::vector<std::string>{});
    }
}

// Runs killed while filling, once unpacked and between the two renames leave private folders; another
// account opens and locks every one it can and holds them: one more install, or an uninstall, still
// takes away everything root's runs left.
TEST_F(StagedInstallTest, LeftoversAnotherAccountLocksGoWithTheNextInstallOrUninstall) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    const fs::path next = package("next", "3");
    const std::string nextDigest = digestOf(next);
    for (const bool install : {true, false}) {
        SCOPED_TRACE(install ? "install" : "uninstall");
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        // Each run waits at its step, holding its folders, until all are killed.
        std::vector<test::ForkedChild> runs;
        for (const StagingStep at : {StagingStep::Made, StagingStep::Unpacked, StagingStep::BetweenRenames}) {
            test::SyncPipe there;
            test::SyncPipe never;
            runs.push_back(test::forkChild([&] {
                setStagingHook([&](StagingStep step, int) {
                    if (step == StagingStep::Exchange)
                        return EINVAL;
                    if (step == at) {
                        there.signal();
                        never.wait(std::chrono::seconds(60));
                    }
                    return 0;
                });
                std::wstring childText;
                unzip(stopped, bundle_, childText);
                return 1;
            }));
            ASSERT_TRUE(there.wait());
        }
        for (test::ForkedChild& run : runs)
            run.kill();
        const std::set<std::string> left = stagingNames();
        ASSERT_EQ(left.size(), 4u);
        test::SyncPipe locked;
        test::SyncPipe done;
        test::ForkedChild other = test::forkChild([&] {
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(test::kUnprivilegedGid, test::kUnprivilegedGid, test::kUnprivilegedGid) != 0 ||
                ::setresuid(test::kUnprivilegedUid, test::kUnprivilegedUid, test::kUnprivilegedUid) != 0)
                return 2;
            std::vector<UniqueFd> held;
            for (const std::string& name : left) {
                UniqueFd fd(::open((vst3_ / name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                    held.push_back(std::move(fd));
            }
            locked.signal();
            done.wait(std::chrono::seconds(60));
            return 0;
        });
        ASSERT_TRUE(locked.wait());
        std::wstring text;

        if (install) {
            EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);
        } else {
            EXPECT_EQ(executeCommand({L"delete", utf8ToWide(bundle_.string())}, text), CommandResult::Done)
                << wideToUtf8(text);
        }

        done.signal();
        EXPECT_EQ(other.wait(), 0);
        EXPECT_EQ(test::namesIn(vst3_),
                  install ? std::set<std::string>{"Foo.vst3"} : std::set<std::string>{});
        if (install) {
            EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
        }
    }
}

// So few descriptors left that making the private folder, or a step after it, fails: the install fails
// naming the real cause, leaves the installed copy and nothing beside it, and no warning names what it
// made. Every limit is tried, from two descriptors to spare (the sanitizers' checks take two) up to the
// first that lets the install end.
TEST_F(StagedInstallTest, TooFewDescriptorsFailWithTheirCauseAndLeaveNothingBehind) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    const std::string freshDigest = digestOf(fresh);
    bool failed = false;
    bool done = false;
    for (rlim_t spare = 2; spare <= 40 && !done; ++spare) {
        SCOPED_TRACE("descriptors to spare: " + std::to_string(spare));
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        test::LogCapture log;
        std::wstring text;
        CommandResult result = CommandResult::Failed;
        {
            const test::DescriptorLimit lowered(test::limitLeaving(spare));
            ASSERT_TRUE(lowered.ok());
            result = unzip(fresh, bundle_, text);
        }

        if (result == CommandResult::Done) {
            done = true;
            EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
        } else {
            failed = true;
            EXPECT_NE(text.find(L"Too many open files"), std::wstring::npos) << wideToUtf8(text);
            EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
        }
        EXPECT_TRUE(stagingNames().empty());
        for (const std::wstring& warning : log.warningTexts())
            EXPECT_EQ(warning.find(L".qm-"), std::wstring::npos) << wideToUtf8(warning);
    }
    EXPECT_TRUE(failed && done);
}

// Another account renames an install's private folder in a folder it may write (not sticky); a second
// start runs the relax meanwhile, or something opens the renamed folder up; then the other account
// tries to swap the unpacked copy for its own. Under any name the folder stays private and the install
// swaps in its own copy; a folder no longer private makes it fail with the installed copy kept. Never
// is the other account's folder installed.
TEST_F(StagedInstallTest, ARenamedPrivateFolderNeverLetsAnotherAccountsCopyIn) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    const std::string freshDigest = digestOf(fresh);
    const fs::path renamed = vst3_ / "renamed";
    struct Case {
        const char* name;
        bool openedUp;
    };
    for (const Case c : {Case{"then a second start's relax", false}, Case{"then opened to everyone", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        fs::permissions(vst3_, fs::all_all);
        unsigned renamedMode = 0;
        test::RunResult swap;
        const HookScope hook([&](StagingStep step, int) {
            const std::set<std::string> names = stagingNames();
            if (step != StagingStep::Unpacked || names.size() != 1)
                return 0;
            const test::RunResult moved =
                test::runAsUser({"/bin/mv", (vst3_ / *names.begin()).string(), renamed.string()});
            EXPECT_TRUE(moved.exitedWith(0)) << moved.output;
            if (c.openedUp) {
                fs::permissions(renamed, fs::all_all);
            } else {
                std::wstring relaxText;
                EXPECT_EQ(executeCommand({L"relax", utf8ToWide(vst3_.string())}, relaxText),
                          CommandResult::Done)
                    << wideToUtf8(relaxText);
            }
            renamedMode = test::fileMode(renamed);
            swap = test::runAsUser({"/bin/sh", "-c",
                                    "mv \"$1/Foo.vst3\" \"$1/gone\" && mkdir -p \"$1/Foo.vst3/Contents\" && "
                                    "echo theirs > \"$1/Foo.vst3/Contents/Info.plist\"",
                                    "sh", renamed.string()});
            return 0;
        });
        std::wstring text;

        const CommandResult result = unzip(fresh, bundle_, text);

        struct stat installed {};
        ASSERT_EQ(::lstat(bundle_.c_str(), &installed), 0);
        EXPECT_EQ(installed.st_uid, 0u);
        if (c.openedUp) {
            EXPECT_TRUE(swap.exitedWith(0)) << swap.output;
            EXPECT_EQ(result, CommandResult::Failed);
            EXPECT_EQ(text, L"Error when executing command: Could not swap in the new '" +
                                utf8ToWide(bundle_.string()) +
                                L"': its staged copy is no longer the one unpacked");
            EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
        } else {
            EXPECT_EQ(renamedMode, kPrivateFolderMode);
            EXPECT_FALSE(swap.exitedWith(0)) << swap.output;
            EXPECT_EQ(result, CommandResult::Done) << wideToUtf8(text);
            EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
        }
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// A stopped install's ready and aside copies in private folders whose move back to the installed name
// fails: both stay whole for the next run, which puts the new one back. Copies nothing marks whole go
// instead: an earlier version's left under those names, not in private folders, and those in private
// folders that an earlier version made without marks.
TEST_F(StagedInstallTest, CopiesThatCannotBePutBackStayUntilOneStandsAtTheName) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    const std::string freshDigest = digestOf(fresh);
    enum class Left { StoppedRun, Bare, Unmarked };
    for (const Left left : {Left::StoppedRun, Left::Bare, Left::Unmarked}) {
        SCOPED_TRACE(left == Left::StoppedRun ? "a stopped run's copies"
                     : left == Left::Bare     ? "an earlier version's copies"
                                              : "an earlier version's copies in private folders");
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        if (left == Left::StoppedRun) {
            test::ForkedChild child = test::forkChild([&] {
                setStagingHook([](StagingStep step, int) {
                    if (step == StagingStep::BetweenRenames)
                        ::_exit(0);
                    return step == StagingStep::Exchange ? EINVAL : 0;
                });
                std::wstring childText;
                unzip(fresh, bundle_, childText);
                return 1;
            });
            ASSERT_EQ(child.wait(), 0) << "the run did not stop between the renames";
        } else {
            const fs::path copy = temp_.path() / "copy" / "Foo.vst3";
            fs::remove_all(copy.parent_path());
            std::wstring text;
            ASSERT_EQ(unzip(fresh, copy, text), CommandResult::Done) << wideToUtf8(text);
            for (const auto& [kind, from] :
                 {std::pair{StagingKind::Aside, bundle_}, std::pair{StagingKind::Ready, copy}}) {
                const std::string name = stagingName("Foo.vst3", kind);
                if (left == Left::Bare) {
                    fs::rename(from, vst3_ / name);
                } else {
                    const fs::path folder = temp_.makeFolder("VST3/" + name, 0700);
                    ASSERT_EQ(::chmod(folder.c_str(), kPrivateFolderMode), 0);
                    fs::rename(from, folder / "Foo.vst3");
                }
            }
        }
        std::map<std::string, std::string> copies;  // name -> digest of the copy it holds
        for (const std::string& name : stagingNames()) {
            const fs::path copy = left == Left::Bare ? vst3_ / name : vst3_ / name / "Foo.vst3";
            copies[name] = test::treeDigest(copy);
        }
        ASSERT_EQ(copies.size(), 2u);
        ASSERT_EQ((std::set<std::string>{copies.begin()->second, copies.rbegin()->second}),
                  (std::set<std::string>{oldDigest, freshDigest}));
        const UniqueFd parent(::open(vst3_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(parent.valid());

        {
            const PlantedFault<const char*> failing(failingRenameTo, "Foo.vst3");
            settleLeftovers(parent.get(), "Foo.vst3", bundle_, std::nullopt);
        }

        ASSERT_FALSE(fs::exists(fs::symlink_status(bundle_)));
        if (left != Left::StoppedRun) {
            // Nothing tells they are whole, and they are never put back.
            EXPECT_TRUE(stagingNames().empty());
            continue;
        }
        std::map<std::string, std::string> stayed;
        for (const std::string& name : stagingNames())
            stayed[name] = test::treeDigest(vst3_ / name / "Foo.vst3");
        EXPECT_EQ(stayed, copies);
        settleLeftovers(parent.get(), "Foo.vst3", bundle_, std::nullopt);
        EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
        EXPECT_TRUE(stagingNames().empty());
    }
}

// A read error telling what the private folder just made is, once (as a flaky disk gives) or at every
// try: the install fails naming the cause, and leaves the installed copy and nothing beside it.
TEST_F(StagedInstallTest, AReadErrorCheckingThePrivateFolderFailsTheInstallNamingItAndLeavesNothing) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    for (const int failures : {1, 1000}) {
        SCOPED_TRACE("failing reads: " + std::to_string(failures));
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::wstring text;
        CommandResult result = CommandResult::Done;
        {
            const PlantedFault<int> failing(fstatFailures, failures);
            result = unzip(fresh, bundle_, text);
        }

        EXPECT_EQ(result, CommandResult::Failed);
        EXPECT_EQ(text, L"Error when executing command: Could not make a staged folder beside '" +
                            utf8ToWide(bundle_.string()) + L"': Input/output error");
        EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// A dependency's install holds its private folders two levels below the data folder: a relax of the
// data folder while one is held (its copy unpacked, or, where names cannot be exchanged, waiting in its
// ready folder beside the old one set aside) leaves them private and nothing they hold opened up.
TEST_F(StagedInstallTest, ARelaxOfTheDataFolderLeavesADependencysPrivateFoldersAlone) {
    const fs::path data = temp_.makeFolder("data", 0755);
    const fs::path dependencies = data / "dependencies";
    const fs::path installed = dependencies / "Shared";
    const fs::path zip = temp_.path() / "shared.zip";
    test::ZipBuilder(zip).file("lib/shared.dat", "2", 0644).file("bin/tool", "code", 0755).close();
    struct Case {
        const char* name;
        StagingStep at;
        int exchange;
    };
    for (const Case c : {Case{"once unpacked", StagingStep::Unpacked, 0},
                         Case{"between the renames", StagingStep::BetweenRenames, EINVAL}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dependencies);
        fs::create_directory(dependencies);
        std::wstring text;
        ASSERT_EQ(unzip(zip, installed, text, L""), CommandResult::Done) << wideToUtf8(text);
        std::map<std::string, unsigned> privateModes;
        std::vector<std::string> openedUp;
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Exchange)
                return c.exchange;
            if (step != c.at)
                return 0;
            std::wstring relaxText;
            EXPECT_EQ(executeCommand({L"relax", utf8ToWide(data.string())}, relaxText), CommandResult::Done)
                << wideToUtf8(relaxText);
            for (const std::string& name : test::namesIn(dependencies)) {
                if (!isStagingName(name))
                    continue;
                privateModes[name] = test::fileMode(dependencies / name);
                // A data copy's folders are made open to everyone; its files keep their package's modes.
                for (fs::recursive_directory_iterator it(dependencies / name), end; it != end; ++it) {
                    if (!fs::is_directory(it->symlink_status()) &&
                        (it->symlink_status().permissions() & (fs::group_write | fs::others_write)) != 0)
                        openedUp.push_back(it->path().string());
                }
            }
            return 0;
        });

        EXPECT_EQ(unzip(zip, installed, text, L""), CommandResult::Done) << wideToUtf8(text);

        EXPECT_EQ(privateModes.size(), c.exchange == 0 ? 1u : 2u);
        for (const auto& [name, mode] : privateModes)
            EXPECT_EQ(mode, kPrivateFolderMode) << name;
        EXPECT_EQ(openedUp, std::vector<std::string>{});
        EXPECT_EQ(test::fileMode(installed / "lib/shared.dat"), 0644u);
        EXPECT_EQ(test::namesIn(dependencies), std::set<std::string>{"Shared"});
    }
}

// Leftovers of root's runs that other accounts can open (0755, 0777: no install of this one makes them
// so), each opened and locked by another account while it holds them: their locks tell nothing, so the
// next install or uninstall still removes them all, and where nothing stands at the installed name the
// copy a ready one holds is put back there.
TEST_F(StagedInstallTest, ALockOnALeftoverOthersCanOpenDoesNotKeepIt) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    const fs::path next = package("next", "3");
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    const std::string nextDigest = digestOf(next);
    enum class Then { Install, Uninstall, FailingInstallOnAnEmptyName };
    struct Case {
        const char* name;
        Then then;
    };
    int copies = 0;
    for (const auto [what, then] :
         {Case{"an install", Then::Install}, Case{"an uninstall", Then::Uninstall},
          Case{"an install that fails, nothing at the installed name", Then::FailingInstallOnAnEmptyName}}) {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        if (then == Then::FailingInstallOnAnEmptyName)
            fs::remove_all(bundle_);
        std::vector<std::string> left;
        for (const StagingKind kind : {StagingKind::Ready, StagingKind::Staging, StagingKind::Aside}) {
            for (const mode_t mode : {0755, 0777}) {
                const std::string name = stagingName("Foo.vst3", kind);
                const fs::path copy = temp_.path() / ("copy" + std::to_string(copies++)) / "Foo.vst3";
                std::wstring text;
                ASSERT_EQ(unzip(stopped, copy, text), CommandResult::Done) << wideToUtf8(text);
                fs::create_directory(vst3_ / name);
                fs::rename(copy, vst3_ / name / "Foo.vst3");
                ASSERT_EQ(::chmod((vst3_ / name).c_str(), mode), 0);
                left.push_back(name);
            }
        }
        test::SyncPipe locked;
        test::SyncPipe done;
        test::ForkedChild other = test::forkChild([&] {
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(test::kUnprivilegedGid, test::kUnprivilegedGid, test::kUnprivilegedGid) != 0 ||
                ::setresuid(test::kUnprivilegedUid, test::kUnprivilegedUid, test::kUnprivilegedUid) != 0)
                return 2;
            std::vector<UniqueFd> held;
            for (const std::string& name : left) {
                UniqueFd fd(::open((vst3_ / name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                    return 3;
                held.push_back(std::move(fd));
            }
            locked.signal();
            done.wait(std::chrono::seconds(60));
            return 0;
        });
        ASSERT_TRUE(locked.wait());
        std::wstring text;

        switch (then) {
            case Then::Install:
                EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);
                EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
                break;
            case Then::Uninstall:
                EXPECT_EQ(executeCommand({L"delete", utf8ToWide(bundle_.string())}, text),
                          CommandResult::Done)
                    << wideToUtf8(text);
                break;
            case Then::FailingInstallOnAnEmptyName:
                // Folders others can open may hold what another account put there: never put back.
                EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);
                EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
                break;
        }

        done.signal();
        EXPECT_EQ(other.wait(), 0);
        EXPECT_EQ(test::namesIn(vst3_),
                  then == Then::Install ? std::set<std::string>{"Foo.vst3"} : std::set<std::string>{});
    }
}

// Where names cannot be exchanged, few descriptors are left for the swap: one to spare (a sanitizer's
// check of a caught failure takes one more) up to enough for every step. The new copy is in its ready
// folder before the old one leaves the name, so the install ends with the new copy, or fails naming the
// cause with the old one in place, and never leaves the name empty.
TEST_F(StagedInstallTest, FewDescriptorsForASwapWithoutExchangeNeverLoseTheProduct) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    const std::string freshDigest = digestOf(fresh);
    for (std::size_t spare = 1; spare <= 4; ++spare) {
        SCOPED_TRACE("descriptors to spare at the swap: " + std::to_string(spare));
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::optional<test::DescriptorLimit> lowered;
        const HookScope hook([&](StagingStep step, int) {
            if (step != StagingStep::Exchange)
                return 0;
            lowered.emplace(test::limitLeaving(spare));
            EXPECT_TRUE(lowered->ok());
            return EINVAL;
        });
        std::wstring text;

        const CommandResult result = unzip(fresh, bundle_, text);
        lowered.reset();

        if (result == CommandResult::Done) {
            EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
        } else {
            EXPECT_NE(text.find(L"Too many open files"), std::wstring::npos) << wideToUtf8(text);
            EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
        }
    }
}

// Two first installs of one bundle: the second puts its copy at the name after the first found
// nothing there to exchange with, and before the first moves its own copy in. The first then exchanges
// its copy with the second's: both succeed, and the first's whole copy stands there alone.
TEST_F(StagedInstallTest, TwoFirstInstallsRacingForTheEmptyNameBothSucceed) {
    const fs::path first = package("first", "2", 30);
    const fs::path second = package("second", "3", 30);
    const std::string firstDigest = digestOf(first);
    bool secondRan = false;
    CommandResult secondResult = CommandResult::Failed;
    std::wstring secondText;
    const HookScope hook([&](StagingStep step, int) {
        if (step != StagingStep::Exchange || secondRan)
            return 0;
        secondRan = true;
        secondResult = unzip(second, bundle_, secondText);
        // What the first's exchange met before the second's copy came: nothing at the name.
        return ENOENT;
    });
    std::wstring text;

    EXPECT_EQ(unzip(first, bundle_, text), CommandResult::Done) << wideToUtf8(text);

    ASSERT_TRUE(secondRan);
    EXPECT_EQ(secondResult, CommandResult::Done) << wideToUtf8(secondText);
    EXPECT_EQ(test::treeDigest(bundle_), firstDigest);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// An earlier version's bare copy left under a ready name, the installed name empty: another account
// swaps it for a folder of its own after the settle opened and checked it, just before the put-back.
// What now stands at the leftover's name never takes the installed name, and stays where it was put.
TEST_F(StagedInstallTest, ALeftoverSwappedBeforeItsPutBackIsNotPutAtTheInstalledName) {
    const fs::path old = package("old", "1");
    const std::string oldDigest = digestOf(old);
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    ASSERT_NO_FATAL_FAILURE(installOnly(old));
    const std::string ready = stagingName("Foo.vst3", StagingKind::Ready);
    fs::rename(bundle_, vst3_ / ready);
    const fs::path planted = temp_.makeFolder("planted/Contents", 0755).parent_path();
    ASSERT_EQ(::lchown(planted.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    const fs::path movedTo = temp_.path() / "moved";
    int puttingBack = 0;
    const HookScope hook([&](StagingStep step, int) {
        if (step == StagingStep::PuttingBack && puttingBack++ == 0) {
            fs::rename(vst3_ / ready, movedTo);
            fs::rename(planted, vst3_ / ready);
        }
        return 0;
    });
    std::wstring text;

    EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);

    EXPECT_EQ(puttingBack, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
    EXPECT_TRUE(fs::is_directory(vst3_ / ready / "Contents"));
    EXPECT_EQ(test::treeDigest(movedTo), oldDigest);
}

// Another account moves a private folder away as soon as it is made and opened, and puts a folder of
// its own at its name: the install never works in a folder that has left its private name (there
// anyone who could rename it could open it up), but in one it makes anew, and ends with its copy.
TEST_F(StagedInstallTest, APrivateFolderMovedAwayAsItIsMadeIsNotUsed) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string freshDigest = digestOf(fresh);
    ASSERT_NO_FATAL_FAILURE(installOnly(old));
    const fs::path movedTo = vst3_ / "moved";
    std::string taken;
    std::optional<bool> heldAtAPrivateName;
    const HookScope hook([&](StagingStep step, int folder) {
        if (step == StagingStep::Opened && taken.empty()) {
            const std::set<std::string> names = stagingNames();
            if (names.size() != 1) {
                ADD_FAILURE() << names.size() << " private folders when the first was opened";
                return 0;
            }
            taken = *names.begin();
            fs::rename(vst3_ / taken, movedTo);
            fs::create_directory(vst3_ / taken);
            EXPECT_EQ(::lchown((vst3_ / taken).c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        } else if (step == StagingStep::Made) {
            heldAtAPrivateName = false;
            for (const std::string& name : stagingNames()) {
                const UniqueFd named(
                    ::open((vst3_ / name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (named && identityOf(named.get()) == identityOf(folder))
                    heldAtAPrivateName = name != taken;
            }
        }
        return 0;
    });
    std::wstring text;

    EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Done) << wideToUtf8(text);

    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(heldAtAPrivateName, std::optional<bool>(true));
    EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
    EXPECT_TRUE(test::namesIn(vst3_ / taken).empty());
    EXPECT_TRUE(fs::is_directory(movedTo) && test::namesIn(movedTo).empty());
}

// Leaves in the plug-in folder what a run of `zip` killed at `step` leaves: its private folder, found
// as the one staging name beside the installed copy.
std::string leftByARunKilledAt(StagingStep step, const fs::path& zip, const fs::path& bundle) {
    std::set<std::string> before = test::namesIn(bundle.parent_path());
    test::ForkedChild child = test::forkChild([&] {
        setStagingHook([step](StagingStep at, int) {
            if (at == step)
                ::_exit(0);
            return 0;
        });
        std::wstring text;
        executeCommand({L"unzip", utf8ToWide(zip.string()), L"Foo.vst3", utf8ToWide(bundle.string())}, text);
        return 1;
    });
    EXPECT_EQ(child.wait(), 0) << "the run was not killed where it should be";
    std::string left;
    for (const std::string& name : test::namesIn(bundle.parent_path())) {
        if (!before.contains(name) && isStagingName(name))
            left = name;
    }
    EXPECT_TRUE(isStagingName(left)) << left;
    return left;
}

// Another account renames, in a plug-in folder it may write, a folder to the product's ready name and
// moves the installed copy away: a killed run's private folder whose copy was still filling, or a
// shared folder of root's filled with its own files. The next install never puts either at the
// installed name, not even for a moment before it ends.
TEST_F(StagedInstallTest, AFolderAnotherAccountRenamesToAReadyNameNeverTakesTheInstalledName) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1");
    const fs::path next = package("next", "3");
    const std::string nextDigest = digestOf(next);
    for (const bool stoppedRun : {true, false}) {
        SCOPED_TRACE(stoppedRun ? "a killed run's private folder, filling" : "a shared folder of root's");
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        fs::permissions(vst3_, fs::all_all);
        std::string left;
        if (stoppedRun) {
            left = leftByARunKilledAt(StagingStep::Made, package("stopped", "2"), bundle_);
        } else {
            left = "presets";
            fs::create_directory(vst3_ / left);
            fs::permissions(vst3_ / left, fs::all_all);
            const test::RunResult filled = test::runAsUser(
                {"/bin/sh", "-c",
                 "mkdir -p \"$1/Foo.vst3/Contents\" && echo theirs > \"$1/Foo.vst3/Contents/Info.plist\"",
                 "sh", (vst3_ / left).string()});
            ASSERT_TRUE(filled.exitedWith(0)) << filled.output;
        }
        const std::string ready = stagingName("Foo.vst3", StagingKind::Ready);
        const test::RunResult moved = test::runAsUser(
            {"/bin/sh", "-c", "mv \"$1\" \"$2\" && mv \"$3\" \"$4\"", "sh", (vst3_ / left).string(),
             (vst3_ / ready).string(), bundle_.string(), (vst3_ / "gone").string()});
        ASSERT_TRUE(moved.exitedWith(0)) << moved.output;
        bool sawAnything = false;
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Opened)
                sawAnything = sawAnything || fs::exists(fs::symlink_status(bundle_));
            return 0;
        });
        std::wstring text;

        EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);

        EXPECT_FALSE(sawAnything);
        EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
        EXPECT_EQ(test::namesIn(vst3_), (std::set<std::string>{"Foo.vst3", "gone"}));
    }
}

// A killed run's private folder that another account renamed to a name of its choosing is still found
// by what it is: the next install, even one that fails, puts its copy back when the run had unpacked
// it whole and nothing stands at the installed name, and removes the folder in every case.
TEST_F(StagedInstallTest, ARenamedAbandonedPrivateFolderIsPutBackWhenWholeAndRemoved) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    const std::string oldDigest = digestOf(old);
    const std::string stoppedDigest = digestOf(stopped);
    struct Case {
        const char* name;
        StagingStep killedAt;
        bool installedMovedAway;
        const std::string* expected;  // what stands at the installed name after; null: nothing
    };
    const Case cases[] = {
        {"killed whole, nothing installed", StagingStep::Unpacked, true, &stoppedDigest},
        {"killed whole, installed copy there", StagingStep::Unpacked, false, &oldDigest},
        {"killed filling, nothing installed", StagingStep::Made, true, nullptr},
        {"killed filling, installed copy there", StagingStep::Made, false, &oldDigest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        fs::permissions(vst3_, fs::all_all);
        const std::string left = leftByARunKilledAt(c.killedAt, stopped, bundle_);
        const test::RunResult renamed =
            test::runAsUser({"/bin/mv", (vst3_ / left).string(), (vst3_ / "renamed").string()});
        ASSERT_TRUE(renamed.exitedWith(0)) << renamed.output;
        if (c.installedMovedAway)
            fs::rename(bundle_, temp_.path() / ("gone-" + left));
        std::wstring text;

        EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);

        if (c.expected != nullptr) {
            EXPECT_EQ(test::treeDigest(bundle_), *c.expected);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(vst3_ / "renamed")));
        EXPECT_TRUE(stagingNames().empty());
    }
}

// Turns a forked child into the other account for good.
bool becomeTheOtherAccount(uid_t uid = test::kUnprivilegedUid, gid_t gid = test::kUnprivilegedGid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// Every entry below `folder` with what treeDigest tells of it and its owner.
std::map<std::string, std::string> entriesWithOwners(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : test::namesIn(folder)) {
        struct stat info {};
        EXPECT_EQ(::lstat((folder / name).c_str(), &info), 0) << name;
        entries[name] = std::to_string(info.st_uid) + " " + test::treeDigest(folder / name);
    }
    return entries;
}

// The user's own relax of the shared data folder while root installs a dependency there (its copy
// unpacked, or, where names cannot be exchanged, waiting in its ready folder), after another account
// renamed root's private folders: they are not the user's to open, so the relax leaves them and all
// they hold as they are and still ends well, with the user's own files opened up; root's install then
// puts its copy in place.
TEST_F(StagedInstallTest, TheUsersRelaxLeavesRootsRenamedInstallUnderWayAloneAndSucceeds) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path data = temp_.makeFolder("users-data", 0777);
    const fs::path dependencies = temp_.makeFolder("users-data/dependencies", 0777);
    const fs::path preset = temp_.writeFile("users-data/presets/mine.txt", "mine", 0644);
    for (const fs::path& path : {preset.parent_path(), preset})
        ASSERT_EQ(::lchown(path.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    const fs::path installed = dependencies / "Shared";
    const fs::path zip = temp_.path() / "shared.zip";
    test::ZipBuilder(zip).file("lib/shared.dat", "2", 0644).file("bin/tool", "code", 0755).close();
    struct Case {
        const char* name;
        StagingStep at;
        int exchange;
    };
    for (const Case c : {Case{"once unpacked", StagingStep::Unpacked, 0},
                         Case{"between the renames", StagingStep::BetweenRenames, EINVAL}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(installed);
        ASSERT_EQ(::chmod(preset.c_str(), 0644), 0);
        std::map<std::string, std::string> before;
        std::map<std::string, std::string> after;
        test::RunResult relax;
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Exchange)
                return c.exchange;
            if (step != c.at)
                return 0;
            int renamed = 0;
            for (const std::string& name : test::namesIn(dependencies)) {
                const test::RunResult moved =
                    test::runAsUser({"/bin/mv", (dependencies / name).string(),
                                     (dependencies / ("renamed" + std::to_string(renamed++))).string()},
                                    {.uid = test::kUnprivilegedUid - 1, .gid = test::kUnprivilegedGid - 1});
                EXPECT_TRUE(moved.exitedWith(0)) << moved.output;
            }
            before = entriesWithOwners(dependencies);
            relax = test::runHelperAsUser("file_command", {"relax", data.string()});
            after = entriesWithOwners(dependencies);
            return 0;
        });
        std::wstring text;

        EXPECT_EQ(unzip(zip, installed, text, L""), CommandResult::Done) << wideToUtf8(text);

        ASSERT_TRUE(relax.exitedWith(0)) << relax.output;
        EXPECT_EQ(relax.output, "0\n");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(after, before);
        EXPECT_EQ(test::fileMode(preset), 0777u);
        EXPECT_EQ(readFileText(installed / "lib/shared.dat"), "2");
        EXPECT_EQ(test::namesIn(dependencies), std::set<std::string>{"Shared"});
    }
}

// The user's own install of a dependency is under way in a shared data folder that every account may
// write, and a third account renames its private folder; the elevated relax the same user asked for
// runs meanwhile. The user's private folder is closed to others under any name, so the relax leaves it
// and all it holds alone, and the user's install then puts its own copy in place.
TEST_F(StagedInstallTest, TheElevatedRelaxLeavesTheServedUsersRenamedInstallUnderWayAlone) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path data = temp_.makeFolder("shared-data", 0777);
    const fs::path dependencies = temp_.makeFolder("shared-data/dependencies", 0777);
    const fs::path installed = dependencies / "Shared";
    const fs::path zip = temp_.path() / "shared.zip";
    test::ZipBuilder(zip).file("lib/shared.dat", "2", 0644).file("bin/tool", "code", 0755).close();
    test::SyncPipe there;
    test::SyncPipe go;
    test::ForkedChild user = test::forkChild([&] {
        if (!becomeTheOtherAccount())
            return 2;
        setStagingHook([&](StagingStep step, int) {
            if (step == StagingStep::Unpacked) {
                there.signal();
                go.wait(std::chrono::seconds(60));
            }
            return 0;
        });
        std::wstring childText;
        return unzip(zip, installed, childText, L"") == CommandResult::Done ? 0 : 1;
    });
    ASSERT_TRUE(there.wait());
    int renamed = 0;
    for (const std::string& name : test::namesIn(dependencies)) {
        const test::RunResult moved =
            test::runAsUser({"/bin/mv", (dependencies / name).string(),
                             (dependencies / ("renamed" + std::to_string(renamed++))).string()},
                            {.uid = test::kUnprivilegedUid - 1, .gid = test::kUnprivilegedGid - 1});
        ASSERT_TRUE(moved.exitedWith(0)) << moved.output;
    }
    ASSERT_GT(renamed, 0);
    const std::map<std::string, std::string> before = entriesWithOwners(dependencies);
    std::wstring text;

    const CommandResult relaxed =
        executeCommand({L"relax", utf8ToWide(data.string())}, text, {.servedUser = test::kUnprivilegedUid});

    EXPECT_EQ(relaxed, CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(entriesWithOwners(dependencies), before);
    for (const auto& [name, entry] : before)
        EXPECT_EQ(test::fileMode(dependencies / name) & 077, 0u) << name;
    go.signal();
    EXPECT_EQ(user.wait(), 0) << "the user's install failed";
    struct stat info {};
    ASSERT_EQ(::lstat(installed.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, test::kUnprivilegedUid);
    EXPECT_EQ(readFileText(installed / "lib/shared.dat"), "2");
    EXPECT_EQ(test::namesIn(dependencies), std::set<std::string>{"Shared"});
}

// Something opens the install's private folder to everyone before the swap (whether or not names can
// be exchanged): what it holds could since be anybody's, so the install fails and the installed copy
// stays as it was.
TEST_F(StagedInstallTest, APrivateFolderOpenedUpBeforeTheSwapFailsTheInstallWithTheInstalledCopyKept) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    for (const int exchange : {0, EINVAL}) {
        SCOPED_TRACE(exchange == 0 ? "names exchanged" : "names not exchanged");
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        std::set<std::string> openedUp;
        const HookScope hook([&](StagingStep step, int) {
            if (step == StagingStep::Exchange)
                return exchange;
            if (step != StagingStep::Unpacked)
                return 0;
            for (const std::string& name : test::namesIn(vst3_)) {
                if (name != "Foo.vst3" && ::chmod((vst3_ / name).c_str(), 0777) == 0)
                    openedUp.insert(name);
            }
            return 0;
        });
        std::wstring text;

        EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Failed);

        EXPECT_FALSE(openedUp.empty());
        EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
        struct stat info {};
        ASSERT_EQ(::lstat(bundle_.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
    }
}

// A run killed while filling, one killed once its copy was whole, and one stopped between the two
// renames (the installed name empty). The next install cannot move a copy to the installed name: the
// whole copies stay for a later run, but what the run killed while filling left goes all the same; the
// next install that can, puts a whole copy at the name and leaves nothing beside it.
TEST_F(StagedInstallTest, CopiesThatCannotBePutBackKeepNoOtherLeftover) {
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    const fs::path next = package("next", "3");
    const std::string oldDigest = digestOf(old);
    const std::string stoppedDigest = digestOf(stopped);
    const std::string nextDigest = digestOf(next);
    ASSERT_NO_FATAL_FAILURE(installOnly(old));
    std::vector<test::ForkedChild> runs;
    std::set<std::string> filling;
    std::set<std::string> copies;
    for (const StagingStep at : {StagingStep::Made, StagingStep::Unpacked, StagingStep::BetweenRenames}) {
        const std::set<std::string> before = test::namesIn(vst3_);
        test::SyncPipe there;
        test::SyncPipe never;
        runs.push_back(test::forkChild([&] {
            setStagingHook([&](StagingStep step, int) {
                if (step == StagingStep::Exchange)
                    return EINVAL;
                if (step == at) {
                    there.signal();
                    never.wait(std::chrono::seconds(60));
                }
                return 0;
            });
            std::wstring childText;
            unzip(stopped, bundle_, childText);
            return 1;
        }));
        ASSERT_TRUE(there.wait());
        for (const std::string& name : test::namesIn(vst3_)) {
            if (before.count(name) == 0)
                (at == StagingStep::Made ? filling : copies).insert(name);
        }
    }
    for (test::ForkedChild& run : runs)
        run.kill();
    ASSERT_FALSE(filling.empty());
    ASSERT_FALSE(fs::exists(fs::symlink_status(bundle_)));
    std::wstring text;

    {
        const PlantedFault<const char*> failing(failingRenameTo, "Foo.vst3");
        EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Failed);
    }

    for (const std::string& name : filling)
        EXPECT_FALSE(fs::exists(fs::symlink_status(vst3_ / name))) << name;
    // Whatever names the copies have where they wait.
    std::set<std::string> held;
    for (const std::string& name : copies) {
        for (fs::recursive_directory_iterator it(vst3_ / name), end; it != end; ++it) {
            if (!fs::is_directory(it->symlink_status()))
                continue;
            if (const std::string digest = test::treeDigest(it->path());
                digest == oldDigest || digest == stoppedDigest)
                held.insert(digest);
        }
    }
    EXPECT_EQ(held, (std::set<std::string>{oldDigest, stoppedDigest}));
    EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// The user's own install of a bundle into a plug-in folder of the user's is under way when root, acting
// for that user, uninstalls the bundle or fails to install it: root's run leaves the user's install
// alone, which then puts its copy in place with nothing left beside it.
TEST_F(StagedInstallTest, RootsRunForTheServedUserLeavesThatUsersInstallUnderWayAlone) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path fresh = package("new", "2");
    const std::string freshDigest = digestOf(fresh);
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    for (const bool uninstall : {true, false}) {
        SCOPED_TRACE(uninstall ? "root uninstalls" : "root's install fails");
        fs::remove_all(vst3_);
        fs::create_directory(vst3_);
        ASSERT_EQ(::lchown(vst3_.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        test::SyncPipe there;
        test::SyncPipe go;
        test::ForkedChild user = test::forkChild([&] {
            if (!becomeTheOtherAccount())
                return 2;
            setStagingHook([&](StagingStep step, int) {
                if (step == StagingStep::Unpacked) {
                    there.signal();
                    go.wait(std::chrono::seconds(60));
                }
                return 0;
            });
            std::wstring childText;
            return unzip(fresh, bundle_, childText) == CommandResult::Done ? 0 : 1;
        });
        ASSERT_TRUE(there.wait());
        const std::set<std::string> underWay = test::namesIn(vst3_);
        ASSERT_FALSE(underWay.empty());
        const CommandContext forTheUser{.servedUser = test::kUnprivilegedUid};
        std::wstring text;

        if (uninstall) {
            EXPECT_EQ(executeCommand({L"delete", utf8ToWide(bundle_.string())}, text, forTheUser),
                      CommandResult::Done)
                << wideToUtf8(text);
        } else {
            EXPECT_EQ(unzip(empty, bundle_, text, L"Foo.vst3", forTheUser), CommandResult::Failed);
        }

        for (const std::string& name : underWay)
            EXPECT_TRUE(fs::exists(fs::symlink_status(vst3_ / name))) << name;
        go.signal();
        EXPECT_EQ(user.wait(), 0) << "the user's install failed";
        EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// Where names cannot be exchanged, the new copy cannot be moved into a folder of the install's own to
// wait for the installed name: the install fails naming the cause, the old copy stays at the name as it
// was, and nothing is left beside it.
TEST_F(StagedInstallTest, ANewCopyThatCannotBeMovedToWaitForTheNameLeavesTheOldOneInPlace) {
    const fs::path old = package("old", "1");
    const fs::path fresh = package("new", "2");
    const std::string oldDigest = digestOf(old);
    ASSERT_NO_FATAL_FAILURE(installOnly(old));
    const HookScope hook([](StagingStep step, int) { return step == StagingStep::Exchange ? EINVAL : 0; });
    struct stat pluginFolder {};
    ASSERT_EQ(::stat(vst3_.c_str(), &pluginFolder), 0);
    std::wstring text;
    CommandResult result = CommandResult::Done;
    failedMoves = 0;

    {
        const PlantedFault<ino_t> failing(movesFailOutsideOf, pluginFolder.st_ino);
        result = unzip(fresh, bundle_, text);
    }

    EXPECT_GE(failedMoves.load(), 1) << "no move between two folders beside the installed one was made";
    EXPECT_EQ(result, CommandResult::Failed);
    EXPECT_NE(text.find(L"Input/output error"), std::wstring::npos) << wideToUtf8(text);
    EXPECT_EQ(test::treeDigest(bundle_), oldDigest);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// A run killed once it swapped the old copy out, before it removed it, or while it removed it (where
// names are exchanged, or from its aside folder where they are not); another account then empties the
// installed name. The old copy is no copy the run marked whole, and the next install, failing, puts
// nothing of it at the name.
TEST_F(StagedInstallTest, AnOldCopySwappedOutIsNeverPutBack) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1", 60);
    const fs::path stopped = package("stopped", "2", 60);
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    struct Case {
        const char* name;
        int exchange;
        bool whileRemoving;  // else just after the exchange
    };
    for (const Case c :
         {Case{"exchanged, then killed", 0, false}, Case{"exchanged, killed while removing", 0, true},
          Case{"not exchanged, killed while removing", EINVAL, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        fs::permissions(vst3_, fs::all_all);
        test::ForkedChild child = test::forkChild([&] {
            setStagingHook([c](StagingStep step, int) {
                if (step == StagingStep::Exchanged && !c.whileRemoving)
                    ::_exit(0);
                return step == StagingStep::Exchange ? c.exchange : 0;
            });
            // Below the copy's top, its files there are gone: Contents/Info.plist among them.
            setRemoveTreeStepHook([](int, std::size_t depth) {
                if (depth >= 2)
                    ::_exit(0);
            });
            std::wstring childText;
            unzip(stopped, bundle_, childText);
            return 1;
        });
        ASSERT_EQ(child.wait(), 0) << "the run was not killed where it should be";
        ASSERT_FALSE(stagingNames().empty());
        const test::RunResult emptied =
            test::runAsUser({"/bin/mv", bundle_.string(), (vst3_ / "gone").string()});
        ASSERT_TRUE(emptied.exitedWith(0)) << emptied.output;
        std::wstring text;

        EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);

        EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"gone"});
        fs::remove_all(vst3_ / "gone");
    }
}

// Another account puts a folder of its own at the installed name, keeps it open and writes into it
// through its descriptor while root's install removes it from the private folder the exchange put it
// in, so that it cannot go; then it moves root's copy away. The next run never puts that folder at the
// installed name.
TEST_F(StagedInstallTest, AnotherAccountsFolderExchangedOutIsNeverPutBack) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path fresh = package("new", "2");
    const std::string freshDigest = digestOf(fresh);
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    fs::permissions(vst3_, fs::all_all);
    test::SyncPipe made;
    test::SyncPipe write;
    test::SyncPipe written;
    test::SyncPipe moveAway;
    test::SyncPipe movedAway;
    test::ForkedChild other = test::forkChild([&] {
        if (!becomeTheOtherAccount() || ::mkdir(bundle_.c_str(), 0755) != 0)
            return 2;
        const UniqueFd theirs(::open(bundle_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!theirs || ::mkdirat(theirs.get(), "Contents", 0755) != 0)
            return 3;
        made.signal();
        if (!write.wait(std::chrono::seconds(60)))
            return 4;
        const UniqueFd late(::openat(theirs.get(), "late", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        written.signal();
        if (!late || !moveAway.wait(std::chrono::seconds(60)))
            return 5;
        const int moved = ::rename(bundle_.c_str(), (vst3_ / "gone").c_str());
        movedAway.signal();
        return moved == 0 ? 0 : 6;
    });
    ASSERT_TRUE(made.wait());
    struct stat theirs {};
    ASSERT_EQ(::lstat(bundle_.c_str(), &theirs), 0);
    ASSERT_EQ(theirs.st_uid, test::kUnprivilegedUid);
    bool wrote = false;
    std::wstring text;
    {
        const RemoveHookScope removeHook([&](int folder, std::size_t depth) {
            if (depth == 0 && !wrote && identityOf(folder) == Identity{theirs.st_dev, theirs.st_ino}) {
                wrote = true;
                write.signal();
                EXPECT_TRUE(written.wait());
            }
        });
        EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Done) << wideToUtf8(text);
    }
    ASSERT_TRUE(wrote) << "the install did not try to remove the other account's folder";
    EXPECT_EQ(test::treeDigest(bundle_), freshDigest);
    moveAway.signal();
    ASSERT_TRUE(movedAway.wait());
    EXPECT_EQ(other.wait(), 0);

    EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);

    EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"gone"});
}

// Where names cannot be exchanged, root's install sets another account's folder at the installed name
// aside, and is killed once its new copy took the name, before the aside folder went; the account then
// moves root's copy away. The next run never puts that folder at the installed name.
TEST_F(StagedInstallTest, AnotherAccountsFolderSetAsideIsNeverPutBack) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path fresh = package("new", "2");
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    fs::permissions(vst3_, fs::all_all);
    const test::RunResult planted = test::runAsUser(
        {"/bin/sh", "-c", "mkdir -p \"$1/Contents\" && echo theirs > \"$1/Contents/Info.plist\"", "sh",
         bundle_.string()});
    ASSERT_TRUE(planted.exitedWith(0)) << planted.output;
    test::ForkedChild child = test::forkChild([&] {
        setStagingHook([](StagingStep step, int) {
            if (step == StagingStep::BetweenRenames)
                ::_exit(0);
            return step == StagingStep::Exchange ? EINVAL : 0;
        });
        std::wstring childText;
        unzip(fresh, bundle_, childText);
        return 1;
    });
    ASSERT_EQ(child.wait(), 0) << "the run did not stop between the renames";
    std::string ready;
    for (const std::string& name : stagingNames()) {
        if (name.starts_with(".qm-ready-"))
            ready = name;
    }
    ASSERT_FALSE(ready.empty());
    // The run's next step, where it would have been killed: its new copy takes the name.
    fs::rename(vst3_ / ready / "Foo.vst3", bundle_);
    const test::RunResult moved = test::runAsUser({"/bin/mv", bundle_.string(), (vst3_ / "gone").string()});
    ASSERT_TRUE(moved.exitedWith(0)) << moved.output;
    std::wstring text;

    EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);

    EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"gone"});
}

// A run stopped between the two renames where names cannot be exchanged leaves the new copy in its
// ready folder and the old one aside, the installed name empty; another account gives each folder the
// other's name. The next install, failing, still puts the new copy back.
TEST_F(StagedInstallTest, ReadyAndAsideFoldersRenamedIntoEachOtherPutTheNewCopyBack) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    const std::string stoppedDigest = digestOf(stopped);
    const fs::path empty = temp_.path() / "empty.zip";
    test::ZipBuilder(empty).file("Bar.vst3/Contents/Info.plist", "other").close();
    ASSERT_NO_FATAL_FAILURE(installOnly(old));
    fs::permissions(vst3_, fs::all_all);
    test::ForkedChild child = test::forkChild([&] {
        setStagingHook([](StagingStep step, int) {
            if (step == StagingStep::BetweenRenames)
                ::_exit(0);
            return step == StagingStep::Exchange ? EINVAL : 0;
        });
        std::wstring childText;
        unzip(stopped, bundle_, childText);
        return 1;
    });
    ASSERT_EQ(child.wait(), 0) << "the run did not stop between the renames";
    std::string ready;
    std::string aside;
    for (const std::string& name : stagingNames())
        (name.starts_with(".qm-ready-") ? ready : aside) = name;
    ASSERT_TRUE(ready.starts_with(".qm-ready-") && aside.starts_with(".qm-aside-")) << ready << " " << aside;
    const test::RunResult swapped = test::runAsUser(
        {"/bin/sh", "-c", "mv \"$1/$2\" \"$1/t\" && mv \"$1/$3\" \"$1/$2\" && mv \"$1/t\" \"$1/$3\"", "sh",
         vst3_.string(), ready, aside});
    ASSERT_TRUE(swapped.exitedWith(0)) << swapped.output;
    std::wstring text;

    EXPECT_EQ(unzip(empty, bundle_, text), CommandResult::Failed);

    EXPECT_EQ(test::treeDigest(bundle_), stoppedDigest);
    EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
}

// A run killed as soon as its private folder is made, one killed once its copy took the name that
// nothing stood at, and one killed while removing the old copy it exchanged out (half of it gone, under
// the name a copy takes to go) leave a private folder that holds no whole copy; another account renames
// it. It is still known by what it is, and the next install removes it: none piles up.
TEST_F(StagedInstallTest, ARenamedPrivateFolderHoldingNoCopyIsRemoved) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path old = package("old", "1", 60);
    const fs::path stopped = package("stopped", "2");
    const fs::path next = package("next", "3");
    const std::string nextDigest = digestOf(next);
    struct Case {
        const char* name;
        std::optional<StagingStep> killedAt;  // else while removing the old copy
    };
    for (const Case c : {Case{"killed as it was made", StagingStep::Opened},
                         Case{"killed once its copy went", StagingStep::Exchanged},
                         Case{"killed while removing the old copy", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(vst3_);
        fs::create_directory(vst3_);
        fs::permissions(vst3_, fs::all_all);
        std::string left;
        if (c.killedAt) {
            left = leftByARunKilledAt(*c.killedAt, stopped, bundle_);
        } else {
            ASSERT_NO_FATAL_FAILURE(installOnly(old));
            fs::permissions(vst3_, fs::all_all);
            test::ForkedChild child = test::forkChild([&] {
                setRemoveTreeStepHook([](int, std::size_t depth) {
                    if (depth >= 2)
                        ::_exit(0);
                });
                std::wstring childText;
                unzip(stopped, bundle_, childText);
                return 1;
            });
            ASSERT_EQ(child.wait(), 0) << "the run was not killed while removing";
            ASSERT_EQ(stagingNames().size(), 1u);
            left = *stagingNames().begin();
            ASSERT_EQ(test::namesIn(vst3_ / left), std::set<std::string>{".discarded"});
        }
        ASSERT_EQ(test::fileMode(vst3_ / left), kPrivateFolderMode);
        const test::RunResult renamed =
            test::runAsUser({"/bin/mv", (vst3_ / left).string(), (vst3_ / "renamed").string()});
        ASSERT_TRUE(renamed.exitedWith(0)) << renamed.output;
        std::wstring text;

        EXPECT_EQ(unzip(next, bundle_, text), CommandResult::Done) << wideToUtf8(text);

        EXPECT_EQ(test::treeDigest(bundle_), nextDigest);
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// Folders of the user's beside the installed copy under other names are no leftovers, whatever they
// hold, unless private: a backup holding a copy of the bundle, an empty folder, one a umask of 077
// closed. An install and an uninstall leave them as they are.
TEST_F(StagedInstallTest, PlainFoldersUnderOtherNamesAreNoLeftovers) {
    const fs::path fresh = package("new", "2");
    for (const bool install : {true, false}) {
        SCOPED_TRACE(install ? "install" : "uninstall");
        fs::remove_all(vst3_);
        fs::create_directory(vst3_);
        const fs::path kept = temp_.writeFile("VST3/backup/Foo.vst3/keep.txt", "mine", 0644);
        ASSERT_EQ(::chmod(kept.parent_path().parent_path().c_str(), 0755), 0);
        temp_.makeFolder("VST3/empty", 0755);
        temp_.writeFile("VST3/closed/Foo.vst3/Contents/Info.plist", "mine", 0644);
        ASSERT_EQ(::chmod((vst3_ / "closed").c_str(), 0700), 0);
        const std::map<std::string, std::string> before = entriesWithOwners(vst3_);
        std::wstring text;

        if (install) {
            EXPECT_EQ(unzip(fresh, bundle_, text), CommandResult::Done) << wideToUtf8(text);
        } else {
            EXPECT_EQ(executeCommand({L"delete", utf8ToWide(bundle_.string())}, text), CommandResult::Done)
                << wideToUtf8(text);
        }

        std::map<std::string, std::string> after = entriesWithOwners(vst3_);
        after.erase("Foo.vst3");
        EXPECT_EQ(after, before);
    }
}

// Two runs killed once their new copies were whole, and the installed copy then moved away: the copy
// marked later is the one put back, whichever run started first and whatever order the folder lists
// them in; the other goes.
TEST_F(StagedInstallTest, OfTwoWholeNewCopiesTheOneMarkedLaterIsPutBack) {
    const fs::path old = package("old", "1");
    const fs::path two = package("two", "2");
    const fs::path three = package("three", "3");
    for (const auto& [first, later] : {std::pair{two, three}, std::pair{three, two}}) {
        SCOPED_TRACE(first.stem().string() + " killed first, then " + later.stem().string());
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        // The first run's folder waits outside while the second runs, whose settle would remove it.
        const std::string firstLeft = leftByARunKilledAt(StagingStep::Unpacked, first, bundle_);
        const fs::path outside = temp_.path() / "waiting";
        fs::rename(vst3_ / firstLeft, outside);
        const std::string laterLeft = leftByARunKilledAt(StagingStep::Unpacked, later, bundle_);
        fs::rename(outside, vst3_ / firstLeft);
        fs::remove_all(temp_.path() / "gone");
        fs::rename(bundle_, temp_.path() / "gone");
        ASSERT_EQ(stagingNames(), (std::set<std::string>{firstLeft, laterLeft}));
        const UniqueFd parent(::open(vst3_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(parent.valid());

        settleLeftovers(parent.get(), "Foo.vst3", bundle_, std::nullopt);

        EXPECT_EQ(test::treeDigest(bundle_), digestOf(later));
        EXPECT_EQ(test::namesIn(vst3_), std::set<std::string>{"Foo.vst3"});
    }
}

// A killed run's whole, marked copy in a folder that is no longer private, opened up before the settle
// or as the settle is about to move it, to everyone or closed by its mode alone: anyone may have
// written there, so the copy is never put at the empty installed name, and the folder goes.
TEST_F(StagedInstallTest, AMarkedCopyInAFolderNoLongerPrivateIsNeverPutBack) {
    const fs::path old = package("old", "1");
    const fs::path stopped = package("stopped", "2");
    struct Case {
        const char* name;
        mode_t mode;
        bool atTheMove;  // else before the settle
    };
    for (const Case c :
         {Case{"opened to all before", 0777, false}, Case{"opened to all at the move", 0777, true},
          Case{"plain 0700 before", 0700, false}, Case{"plain 0700 at the move", 0700, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(installOnly(old));
        const std::string left = leftByARunKilledAt(StagingStep::Unpacked, stopped, bundle_);
        fs::remove_all(temp_.path() / "gone");
        fs::rename(bundle_, temp_.path() / "gone");
        if (!c.atTheMove) {
            ASSERT_EQ(::chmod((vst3_ / left).c_str(), c.mode), 0);
        }
        bool reached = false;
        const HookScope hook([&](StagingStep step, int folder) {
            if (step == StagingStep::PuttingBack) {
                reached = true;
                if (c.atTheMove) {
                    EXPECT_EQ(::fchmod(folder, c.mode), 0);
                }
            }
            return 0;
        });
        const UniqueFd parent(::open(vst3_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(parent.valid());

        settleLeftovers(parent.get(), "Foo.vst3", bundle_, std::nullopt);

        EXPECT_TRUE(reached) << "the settle never came to the copy";
        EXPECT_FALSE(fs::exists(fs::symlink_status(bundle_)));
        EXPECT_TRUE(test::namesIn(vst3_).empty());
    }
}

}  // namespace
}  // namespace qm

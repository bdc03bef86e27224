#include "app/installer_swap.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/staged_folder.h"
#include "engine/zip_archive.h"
#include "platform/linux/bundle_info.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/app/installer_bundle_fixture.h"
#include "tests/engine/tree_digest.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

class InstallerSwapTest : public ::testing::Test {
  protected:
    InstallerSwapTest() : locations_(makePaths()) {}

    Paths makePaths() const {
        Paths paths;
        paths.dataFolder = data_;
        return paths;
    }

    std::uint32_t versionAt(const fs::path& bundle) const { return BundleInfo::fromBundle(bundle).version; }

    // Whatever a staging left in the data folder: its old staging folder or a private folder.
    std::set<std::string> stagingLeft() const {
        std::set<std::string> left;
        for (const std::string& name : test::namesIn(data_)) {
            if (isStagingName(name) || name == locations_.staging.filename().string())
                left.insert(name);
        }
        return left;
    }

    // An installer archive of the given version, opened.
    ZipArchive archive(const std::string& version) {
        const fs::path zip = temp_.path() / ("archive-" + version + ".zip");
        test::writeInstallerArchive(zip, version, record_);
        return openZipArchive(zip);
    }

    test::TempFolder temp_;
    fs::path data_ = temp_.makeFolder("data");
    fs::path record_ = temp_.path() / "record.txt";
    InstallerLocations locations_;
    test::LogCapture log_;
};

TEST_F(InstallerSwapTest, ArchiveReplacesInstalledCopyWhichIsMovedAside) {
    test::writeInstallerBundle(locations_.installed, "1.0.0", record_);
    const ZipArchive zip = archive("2.0.0");

    std::unique_ptr<StagedInstaller> staged = stageArchive(zip, locations_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->putInPlace(locations_.findInstalledCopy()));
    staged.reset();

    EXPECT_EQ(versionAt(locations_.installed), 0x020000u);
    EXPECT_EQ(versionAt(locations_.old), 0x010000u);
    EXPECT_TRUE(stagingLeft().empty());
    // Code from the archive carries no group or other write bit.
    EXPECT_EQ(test::fileMode(locations_.installed / "Contents/MacOS" / test::kFixtureExecutable), 0755u);
    EXPECT_EQ(log_.texts(),
              (std::vector<std::wstring>{L"Moving old version aside...", L"Copying new version..."}));
}

// The two names are two folders here: a legacy copy is moved aside and the new one goes under the
// new name; without any installed copy there is nothing to move aside or roll back.
TEST_F(InstallerSwapTest, LegacyCopyIsMovedAsideAndNewCopyTakesTheNewName) {
    test::writeInstallerBundle(locations_.legacy, "1.0.0", record_);
    ASSERT_EQ(locations_.findInstalledCopy(), locations_.legacy);
    const ZipArchive zip = archive("2.0.0");

    const std::unique_ptr<StagedInstaller> staged = stageArchive(zip, locations_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->putInPlace(locations_.findInstalledCopy()));

    EXPECT_FALSE(fs::exists(locations_.legacy));
    EXPECT_EQ(versionAt(locations_.old), 0x010000u);
    EXPECT_EQ(versionAt(locations_.installed), 0x020000u);
    EXPECT_EQ(locations_.findInstalledCopy(), locations_.installed);
}

TEST_F(InstallerSwapTest, NoInstalledCopyNothingMovedAside) {
    ASSERT_EQ(locations_.findInstalledCopy(), std::nullopt);
    const fs::path source = temp_.path() / "Source.app";
    test::writeInstallerBundle(source, "1.2.3", record_);

    const std::unique_ptr<StagedInstaller> staged = stageBundleCopy(source, locations_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->putInPlace(std::nullopt));

    EXPECT_EQ(versionAt(locations_.installed), 0x010203u);
    EXPECT_FALSE(fs::exists(locations_.old));
    EXPECT_EQ(log_.texts(), std::vector<std::wstring>{L"Copying new version..."});
}

TEST_F(InstallerSwapTest, NewNameWinsOverLegacyWhenBothExist) {
    test::writeInstallerBundle(locations_.legacy, "1.0.0", record_);
    test::writeInstallerBundle(locations_.installed, "1.1.0", record_);
    EXPECT_EQ(locations_.findInstalledCopy(), locations_.installed);
    // A link counts as something there; it is never followed.
    fs::remove_all(locations_.installed);
    fs::create_symlink(locations_.legacy, locations_.installed);
    EXPECT_EQ(locations_.findInstalledCopy(), locations_.installed);
}

TEST_F(InstallerSwapTest, CopyOfRunningBundleKeepsLinksAndDropsGroupAndOtherWrite) {
    const fs::path source = temp_.path() / "Source.app";
    test::writeInstallerBundle(source, "1.0.0", record_);
    test::writeFileWithMode(source / "Contents/Resources/shared.txt", "x", 0666);
    ::chmod((source / "Contents/Resources").c_str(), 0777);
    fs::create_symlink("../Info.plist", source / "Contents/Resources/plist-link");

    const std::unique_ptr<StagedInstaller> staged = stageBundleCopy(source, locations_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->putInPlace(std::nullopt));

    EXPECT_EQ(test::fileMode(locations_.installed / "Contents/Resources/shared.txt"), 0644u);
    EXPECT_EQ(test::fileMode(locations_.installed / "Contents/Resources"), 0755u);
    EXPECT_EQ(test::fileMode(locations_.installed), 0755u);
    EXPECT_TRUE(fs::is_symlink(locations_.installed / "Contents/Resources/plist-link"));
    EXPECT_EQ(fs::read_symlink(locations_.installed / "Contents/Resources/plist-link"), "../Info.plist");
}

// The installer copy is 0755 whatever the umask, and a data folder shared through its group
// (set-group-ID) gives it only the group: no set-group-ID bit on any folder of the copy.
TEST_F(InstallerSwapTest, CopyIsOpenToAllAndWritableByRootAloneWhateverTheUmaskAndDataFolder) {
    const fs::path source = temp_.path() / "Source.app";
    test::writeInstallerBundle(source, "1.0.0", record_);
    const ZipArchive zip = archive("2.0.0");
    for (const mode_t dataMode : {0755, 02777}) {
        for (const mode_t mask : {0000, 0022, 0077}) {
            for (const bool fromArchive : {true, false}) {
                SCOPED_TRACE(::testing::Message() << std::oct << "data folder " << dataMode << ", umask "
                                                  << mask << (fromArchive ? ", archive" : ", copy"));
                ASSERT_EQ(::chmod(data_.c_str(), dataMode), 0);
                {
                    const test::ScopedUmask umask(mask);
                    const std::unique_ptr<StagedInstaller> staged =
                        fromArchive ? stageArchive(zip, locations_) : stageBundleCopy(source, locations_);
                    ASSERT_TRUE(staged);
                    ASSERT_TRUE(staged->putInPlace(std::nullopt));
                }
                for (const fs::path& folder : {locations_.installed, locations_.installed / "Contents",
                                               locations_.installed / "Contents/MacOS"})
                    EXPECT_EQ(test::fileMode(folder), 0755u) << folder;
                EXPECT_EQ(test::fileMode(locations_.installed / "Contents/MacOS" / test::kFixtureExecutable),
                          0755u);
                fs::remove_all(locations_.installed);
            }
        }
    }
}

TEST_F(InstallerSwapTest, DamagedArchiveLeavesNoStagingAndInstalledCopyUntouched) {
    test::writeInstallerBundle(locations_.installed, "1.0.0", record_);
    const fs::path zip = temp_.path() / "damaged.zip";
    test::ZipBuilder(zip)
        .file("Contents/Info.plist", test::installerPlist("2.0.0"))
        .file("Contents/MacOS/payload", "0123456789-DAMAGED-CONTENT-0123456789", 0755, true)
        .close();
    test::corruptStoredData(zip, "DAMAGED-CONTENT");
    const ZipArchive archive = openZipArchive(zip);

    EXPECT_FALSE(stageArchive(archive, locations_));

    EXPECT_TRUE(stagingLeft().empty());
    EXPECT_EQ(versionAt(locations_.installed), 0x010000u);
    EXPECT_FALSE(fs::exists(locations_.old));
    EXPECT_EQ(log_.countContaining(L"The installer archive is damaged"), 1);
}

TEST_F(InstallerSwapTest, LinkAtTheOldStagingNameIsNeverFollowed) {
    const fs::path outside = temp_.makeFolder("outside");
    test::writeFileWithMode(outside / "keep.txt", "keep", 0644);
    fs::create_symlink(outside, locations_.staging);
    const ZipArchive zip = archive("2.0.0");

    const std::unique_ptr<StagedInstaller> staged = stageArchive(zip, locations_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->putInPlace(std::nullopt));

    EXPECT_EQ(versionAt(locations_.installed), 0x020000u);
    EXPECT_EQ(test::readFileText(outside / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "Contents"));
    EXPECT_EQ(test::fileMode(outside), 0755u);
}

// The move into place fails (the file system refuses the exchange) while the copy found was the
// legacy one: the legacy copy goes back where it was and the staged copy is dropped.
TEST_F(InstallerSwapTest, FailedMoveIntoPlacePutsOldCopyBack) {
    test::writeInstallerBundle(locations_.legacy, "1.0.0", record_);
    const ZipArchive zip = archive("2.0.0");
    const std::unique_ptr<StagedInstaller> staged = stageArchive(zip, locations_);
    ASSERT_TRUE(staged);
    setStagingHook([](StagingStep step, int) { return step == StagingStep::Exchange ? EIO : 0; });

    EXPECT_FALSE(staged->putInPlace(locations_.legacy));

    setStagingHook({});
    EXPECT_EQ(versionAt(locations_.legacy), 0x010000u);
    EXPECT_FALSE(existsNoFollow(locations_.installed));
    EXPECT_FALSE(existsNoFollow(locations_.old));
    EXPECT_EQ(
        log_.countContaining(L"Could not put the new copy at '" + utf8ToWide(locations_.installed.string())),
        1);
}

TEST_F(InstallerSwapTest, FailedMoveAsideDropsStagedCopy) {
    const ZipArchive zip = archive("2.0.0");
    std::unique_ptr<StagedInstaller> staged = stageArchive(zip, locations_);
    ASSERT_TRUE(staged);

    // The copy that was found is gone by the time it is moved.
    EXPECT_FALSE(staged->putInPlace(locations_.installed));
    staged.reset();

    EXPECT_FALSE(fs::exists(locations_.installed));
    EXPECT_TRUE(stagingLeft().empty());
    EXPECT_EQ(log_.countContaining(L"Could not move '" + utf8ToWide(locations_.installed.string())), 1);
}

TEST_F(InstallerSwapTest, LeftoverIsRemovedWithoutFollowingLinks) {
    const fs::path outside = temp_.makeFolder("outside");
    test::writeFileWithMode(outside / "keep.txt", "keep", 0644);
    test::writeInstallerBundle(locations_.old, "1.0.0", record_);
    fs::create_symlink(outside, locations_.old / "Contents" / "linked");

    removeLeftover(locations_.old, L"Found old installer, removing...");
    removeLeftover(locations_.staging, L"Found staging, removing...");

    EXPECT_FALSE(existsNoFollow(locations_.old));
    EXPECT_EQ(test::readFileText(outside / "keep.txt"), "keep");
    EXPECT_EQ(log_.countContaining(L"Found old installer, removing..."), 1);
    EXPECT_EQ(log_.countContaining(L"Found staging, removing..."), 0);  // nothing was there
}

// Another account that can write the data folder races root's copy of the running bundle: whatever
// it leaves at the staging folder's old name ("installer.staging") is never followed, so no mode of
// anything outside the data folder changes. A link stands there, and the account renames any folder
// that comes there away and puts the link back. It leads to a root tree with a 1777 folder and 0666
// files, or to the account's own folder whose 0777 files it keeps exchanging with links to a 0600
// file of root's.
class StagingNameAttackTest : public InstallerSwapTest {
  protected:
    static constexpr int kRuns = 20;
    static constexpr int kBaitFiles = 32;

    // Modes of every entry below folder that is no link, by path.
    static std::map<std::string, mode_t> modesBelow(const fs::path& folder) {
        std::map<std::string, mode_t> modes;
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            struct stat info {};
            if (::lstat(it->path().c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
                modes[it->path().string()] = info.st_mode & 07777;
        }
        return modes;
    }

    // One copy of the running bundle put in place, as a start from another place makes it.
    bool copyInPlace(const fs::path& source) {
        const std::unique_ptr<StagedInstaller> staged = stageBundleCopy(source, locations_);
        return staged && staged->putInPlace(locations_.findInstalledCopy());
    }
};

TEST_F(StagingNameAttackTest, LinkAtTheStagingNameChangesNoModeOutsideTheDataFolder) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path source = temp_.path() / "Source.app";
    test::writeInstallerBundle(source, "1.0.0", record_);
    for (int i = 0; i < kBaitFiles; ++i)
        test::writeFileWithMode(source / "Contents/Resources" / ("r" + std::to_string(i)), "x", 0644);
    // A root tree others may write.
    const fs::path tree = temp_.makeFolder("tree");
    const fs::path open = temp_.makeFolder("tree/open", 01777);
    test::writeFileWithMode(tree / "shared.txt", "x", 0666);
    test::writeFileWithMode(open / "shared.txt", "x", 0666);
    // A file of root's only root may read, and the other account's own folder.
    const fs::path secret = temp_.path() / "secret";
    test::writeFileWithMode(secret, "secret", 0600);
    const fs::path own = temp_.makeFolder("own", 0777);
    ASSERT_EQ(::chown(own.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    ASSERT_EQ(::chmod(data_.c_str(), 0777), 0);

    for (const fs::path& target : {tree, own}) {
        SCOPED_TRACE(target.string());
        const std::map<std::string, mode_t> before = modesBelow(tree);
        test::SyncPipe started;
        test::ForkedChild other = test::forkChild([&] {
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(test::kUnprivilegedGid, test::kUnprivilegedGid, test::kUnprivilegedGid) != 0 ||
                ::setresuid(test::kUnprivilegedUid, test::kUnprivilegedUid, test::kUnprivilegedUid) != 0)
                return 2;
            for (int i = 0; target == own && i < kBaitFiles; ++i) {
                const fs::path file = own / ("f" + std::to_string(i));
                const UniqueFd made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777));
                if (!made || ::fchmod(made.get(), 0777) != 0 ||
                    ::symlink(secret.c_str(), (own / ("l" + std::to_string(i))).c_str()) != 0)
                    return 3;
            }
            started.signal();
            const std::string staging = locations_.staging.string();
            for (long moved = 0;;) {
                struct stat info {};
                if (::lstat(staging.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                    ::rename(staging.c_str(), (data_ / ("moved-" + std::to_string(moved++))).c_str()) == 0)
                    ::symlink(target.c_str(), staging.c_str());
                for (int i = 0; target == own && i < kBaitFiles; ++i)
                    ::renameat2(AT_FDCWD, (own / ("f" + std::to_string(i))).c_str(), AT_FDCWD,
                                (own / ("l" + std::to_string(i))).c_str(), RENAME_EXCHANGE);
            }
        });
        ASSERT_TRUE(started.wait());

        for (int run = 0; run < kRuns; ++run) {
            // The link is there from the start too, as the other account left it.
            if (!existsNoFollow(locations_.staging)) {
                fs::create_symlink(target, locations_.staging);
                ASSERT_EQ(
                    ::lchown(locations_.staging.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
            }
            copyInPlace(source);
            fs::remove_all(locations_.installed);
            fs::remove_all(locations_.old);
        }

        other.kill();
        EXPECT_EQ(modesBelow(tree), before);
        EXPECT_EQ(test::fileMode(secret), 0600u);
        EXPECT_EQ(test::fileMode(own), 0777u);
        for (int i = 0; target == own && i < kBaitFiles; ++i) {
            for (const char* name : {"f", "l"}) {
                struct stat info {};
                const fs::path bait = own / (name + std::to_string(i));
                ASSERT_EQ(::lstat(bait.c_str(), &info), 0);
                if (S_ISREG(info.st_mode)) {
                    EXPECT_EQ(info.st_mode & 07777, 0777u) << bait;
                }
            }
        }
        for (const fs::path& entry : fs::directory_iterator(data_))
            fs::remove_all(entry);
    }
}

}  // namespace
}  // namespace qm

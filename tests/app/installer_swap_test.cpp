#include "app/installer_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <boost/filesystem/operations.hpp>

#include "engine/zip_archive.h"
#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/app/installer_bundle_fixture.h"
#include "tests/support/log_capture.h"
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

    ASSERT_TRUE(stageArchive(zip, locations_));
    ASSERT_TRUE(putStagedCopyInPlace(locations_, locations_.findInstalledCopy()));

    EXPECT_EQ(versionAt(locations_.installed), 0x020000u);
    EXPECT_EQ(versionAt(locations_.old), 0x010000u);
    EXPECT_FALSE(fs::exists(locations_.staging));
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

    ASSERT_TRUE(stageArchive(zip, locations_));
    ASSERT_TRUE(putStagedCopyInPlace(locations_, locations_.findInstalledCopy()));

    EXPECT_FALSE(fs::exists(locations_.legacy));
    EXPECT_EQ(versionAt(locations_.old), 0x010000u);
    EXPECT_EQ(versionAt(locations_.installed), 0x020000u);
    EXPECT_EQ(locations_.findInstalledCopy(), locations_.installed);
}

TEST_F(InstallerSwapTest, NoInstalledCopyNothingMovedAside) {
    ASSERT_EQ(locations_.findInstalledCopy(), std::nullopt);
    const fs::path source = temp_.path() / "Source.app";
    test::writeInstallerBundle(source, "1.2.3", record_);

    ASSERT_TRUE(stageBundleCopy(source, locations_));
    ASSERT_TRUE(putStagedCopyInPlace(locations_, std::nullopt));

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

    ASSERT_TRUE(stageBundleCopy(source, locations_));
    ASSERT_TRUE(putStagedCopyInPlace(locations_, std::nullopt));

    EXPECT_EQ(test::fileMode(locations_.installed / "Contents/Resources/shared.txt"), 0644u);
    EXPECT_EQ(test::fileMode(locations_.installed / "Contents/Resources"), 0755u);
    EXPECT_EQ(test::fileMode(locations_.installed), 0755u);
    EXPECT_TRUE(fs::is_symlink(locations_.installed / "Contents/Resources/plist-link"));
    EXPECT_EQ(fs::read_symlink(locations_.installed / "Contents/Resources/plist-link"), "../Info.plist");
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

    EXPECT_FALSE(fs::exists(locations_.staging));
    EXPECT_EQ(versionAt(locations_.installed), 0x010000u);
    EXPECT_FALSE(fs::exists(locations_.old));
    EXPECT_EQ(log_.countContaining(L"The installer archive is damaged"), 1);
}

TEST_F(InstallerSwapTest, StagingReplacesLeftoverStagingWithoutFollowingLinks) {
    const fs::path outside = temp_.makeFolder("outside");
    test::writeFileWithMode(outside / "keep.txt", "keep", 0644);
    fs::create_symlink(outside, locations_.staging);
    const ZipArchive zip = archive("2.0.0");

    ASSERT_TRUE(stageArchive(zip, locations_));

    EXPECT_FALSE(fs::is_symlink(locations_.staging));
    EXPECT_EQ(versionAt(locations_.staging), 0x020000u);
    EXPECT_EQ(test::readFileText(outside / "keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "Contents"));
}

// The rename into place fails (a folder that is not empty holds the new name while the copy found
// was the legacy one): the legacy copy goes back where it was and the staged copy is dropped.
TEST_F(InstallerSwapTest, FailedRenameIntoPlacePutsOldCopyBack) {
    test::writeInstallerBundle(locations_.legacy, "1.0.0", record_);
    const fs::path blocker = locations_.installed / "blocker";
    test::writeFileWithMode(blocker, "x", 0644);
    const ZipArchive zip = archive("2.0.0");
    ASSERT_TRUE(stageArchive(zip, locations_));

    EXPECT_FALSE(putStagedCopyInPlace(locations_, locations_.legacy));

    EXPECT_EQ(versionAt(locations_.legacy), 0x010000u);
    EXPECT_FALSE(fs::exists(locations_.old));
    EXPECT_FALSE(fs::exists(locations_.staging));
    EXPECT_TRUE(fs::exists(blocker));
    EXPECT_EQ(log_.countContaining(L"Could not move '" + utf8ToWide(locations_.staging.string())), 1);
}

TEST_F(InstallerSwapTest, FailedMoveAsideDropsStagedCopy) {
    const ZipArchive zip = archive("2.0.0");
    ASSERT_TRUE(stageArchive(zip, locations_));

    // The copy that was found is gone by the time it is moved.
    EXPECT_FALSE(putStagedCopyInPlace(locations_, locations_.installed));

    EXPECT_FALSE(fs::exists(locations_.installed));
    EXPECT_FALSE(fs::exists(locations_.staging));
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

}  // namespace
}  // namespace qm

/*
 * Puts installer archives and their meta file into a temporary data folder and checks how
 * UpdateArchive judges them. Each test writes its files first and only then constructs an
 * UpdateArchive, whose trust verdict, version and leftover files it compares with what was
 * written. Trust and version are separate results: an archive can be trusted while its version
 * reads as 0.
 */
#include "app/update_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "app/installer_locations.h"
#include "sdk/src/common/util/paths.h"
#include "tests/app/installer_bundle_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

Paths pathsIn(const fs::path& dataFolder) {
    Paths paths;
    paths.dataFolder = dataFolder;
    return paths;
}

class UpdateArchiveTest : public ::testing::Test {
  protected:
    // Leaves both files at mode 0644, writable by their owner alone, so a case that spoils one
    // thing afterwards has just that reason to be refused.
    void writeArchive(const std::string& version) {
        test::writeInstallerArchive(locations_.update, version, temp_.path() / "record.txt");
        ::chmod(locations_.update.c_str(), 0644);
        test::writeFileWithMode(locations_.updateMeta, "Mon, 01 Jan 2024 00:00:00 GMT\n\"etag\"\n", 0644);
    }

    // Must stay declared before locations_, whose initializer makes the data folder inside it;
    // members are initialized in declaration order.
    test::TempFolder temp_;
    InstallerLocations locations_{pathsIn(temp_.makeFolder("data", 0777))};
    test::LogCapture log_;
};

TEST_F(UpdateArchiveTest, TrustedArchiveGivesItsVersion) {
    writeArchive("3.2.1");
    const UpdateArchive archive(locations_);
    EXPECT_TRUE(archive.trusted());
    // One byte per version part: 3.2.1 is 3 << 16 | 2 << 8 | 1.
    EXPECT_EQ(archive.bundleVersion(), 0x030201);
}

// The nested helper's 4.0.0 is stored first, so it wins over the 3.0.0 of the outer
// Contents/Info.plist.
TEST_F(UpdateArchiveTest, FirstInfoPlistInArchiveOrderIsTheVersion) {
    test::ZipBuilder(locations_.update)
        .file("Contents/Resources/Helper.app/Contents/Info.plist", test::installerPlist("4.0.0"))
        .file("Contents/Info.plist", test::installerPlist("3.0.0"))
        .close();
    EXPECT_EQ(UpdateArchive(locations_).bundleVersion(), 0x040000);
}

TEST_F(UpdateArchiveTest, UnreadableVersionIsZero) {
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"no Info.plist", [&] { test::ZipBuilder(locations_.update).file("Contents/MacOS/x", "x").close(); }},
        {"folder named Info.plist",
         [&] { test::ZipBuilder(locations_.update).folder("Contents/Info.plist/").close(); }},
        {"Info.plist above the cap",
         [&] {
             // The plist itself is valid and says 3.0.0; the 2 MiB of trailing spaces (2 << 20
             // bytes) are what turn the result into 0.
             test::ZipBuilder(locations_.update)
                 .file("Contents/Info.plist", test::installerPlist("3.0.0") + std::string(2 << 20, ' '))
                 .close();
         }},
        {"not a zip archive", [&] { test::writeFileWithMode(locations_.update, "not a zip", 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(locations_.update);
        c.write();
        const UpdateArchive archive(locations_);
        EXPECT_TRUE(archive.trusted());
        EXPECT_EQ(archive.bundleVersion(), 0);
    }
}

// The download counts as failed and both files go when either could have been planted or changed.
TEST_F(UpdateArchiveTest, UntrustedFilesAreDeleted) {
    const fs::path elsewhere = temp_.path() / "elsewhere.zip";
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"archive writable by others", [&] { ::chmod(locations_.update.c_str(), 0666); }},
        {"meta writable by group", [&] { ::chmod(locations_.updateMeta.c_str(), 0664); }},
        {"archive is a link",
         [&] {
             // The rename replaces the 9.0.0 archive at elsewhere with the good 3.0.0 one, so the
             // link leads to an acceptable file and being a link is the sole reason for refusal.
             fs::rename(locations_.update, elsewhere);
             fs::create_symlink(elsewhere, locations_.update);
         }},
        {"meta is a link",
         [&] {
             fs::remove(locations_.updateMeta);
             fs::create_symlink(elsewhere, locations_.updateMeta);
         }},
        {"archive is missing", [&] { fs::remove(locations_.update); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because the previous one ended with both files deleted and
        // may have replaced elsewhere.
        writeArchive("3.0.0");
        test::writeInstallerArchive(elsewhere, "9.0.0", temp_.path() / "record.txt");
        c.spoil();
        const UpdateArchive archive(locations_);
        EXPECT_FALSE(archive.trusted());
        EXPECT_EQ(archive.get(), nullptr);
        EXPECT_FALSE(existsNoFollow(locations_.update));
        EXPECT_FALSE(existsNoFollow(locations_.updateMeta));
        EXPECT_TRUE(fs::exists(elsewhere));  // a link is removed, never what it points to
    }
    // One message per case, even though two files are removed; the count has to grow with the
    // table.
    EXPECT_EQ(log_.countContaining(L"Not using the downloaded installer: "), 5);
}

// Unlike a missing archive, which is refused above, an absent meta file leaves the archive usable.
TEST_F(UpdateArchiveTest, MissingMetaIsNoProblem) {
    writeArchive("3.0.0");
    fs::remove(locations_.updateMeta);
    EXPECT_TRUE(UpdateArchive(locations_).trusted());
}

TEST_F(UpdateArchiveTest, ArchiveOwnedByAnotherUserIsDeleted) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // Planted for real by the other user in the shared data folder.
    const fs::path planted = temp_.path() / "planted.zip";
    test::writeInstallerArchive(planted, "9.0.0", temp_.path() / "record.txt");
    ::chmod(planted.c_str(), 0644);
    // The copy belongs to the user who runs cp, and the data folder's 0777 mode is what lets that
    // user create it.
    const test::RunResult result = test::runAsUser({"/bin/cp", planted.string(), locations_.update.string()});
    ASSERT_TRUE(result.exitedWith(0)) << result.output;
    struct stat info {};
    ASSERT_EQ(::lstat(locations_.update.c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, test::kUnprivilegedUid);
    // With no write bit for group or others (0644 & 022 is 0), ownership remains the only ground
    // for refusal.
    ASSERT_EQ(info.st_mode & 022, 0u);

    const UpdateArchive archive(locations_);

    EXPECT_FALSE(archive.trusted());
    EXPECT_FALSE(existsNoFollow(locations_.update));
    EXPECT_EQ(log_.countContaining(L"is not owned by root or the current user"), 1);
}

}  // namespace
}  // namespace qm

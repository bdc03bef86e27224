/*
 * Tests the check that decides whether an installed copy of the installer may be trusted and which
 * version it has. Each test writes a bundle with the fixture helper, and most then alter it in the
 * temporary folder before checking it again. A refused copy reports version 0 along with a problem
 * text, so a caller cannot mistake it for a usable version.
 */
#include "app/installed_copy_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <string>

#include "tests/app/installer_bundle_fixture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

class InstalledCopyCheckTest : public ::testing::Test {
  protected:
    // temp_ has to stay first, because the initialisers of the two paths below read it.
    test::TempFolder temp_;
    fs::path bundle_ = temp_.path() / "Quillmarsh Installer.app";
    fs::path record_ = temp_.path() / "record.txt";
};

TEST_F(InstalledCopyCheckTest, TrustedCopyGivesItsVersion) {
    test::writeInstallerBundle(bundle_, "2.1.3", record_);
    const InstalledCopyCheck check = checkInstalledCopy(bundle_);
    EXPECT_TRUE(check.trusted()) << std::string(check.problem.begin(), check.problem.end());
    // Each part of the version takes one byte: 2.1.3 becomes 0x02, 0x01, 0x03.
    EXPECT_EQ(check.version, 0x020103);
}

TEST_F(InstalledCopyCheckTest, MissingCopyIsNotTrusted) {
    EXPECT_FALSE(checkInstalledCopy(bundle_).trusted());
}

// Anything another user could have planted or changed counts as absent, and a special file in
// place of the Info.plist never blocks the check.
TEST_F(InstalledCopyCheckTest, CopiesOthersCouldChangeAreNotTrusted) {
    const fs::path plist = bundle_ / "Contents" / "Info.plist";
    const fs::path executable = bundle_ / "Contents" / "MacOS" / test::kFixtureExecutable;
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    // Each case makes one change to a good bundle. The link cases move the real item aside and
    // point to it, so the content stays intact and the link itself is the reason for refusal.
    const Case cases[] = {
        {"bundle is a link",
         [&] {
             const fs::path real = temp_.path() / "real.app";
             fs::rename(bundle_, real);
             fs::create_symlink(real, bundle_);
         }},
        {"Contents writable by others", [&] { ::chmod((bundle_ / "Contents").c_str(), 0777); }},
        {"bundle writable by group", [&] { ::chmod(bundle_.c_str(), 0775); }},
        {"Info.plist is a link",
         [&] {
             fs::rename(plist, temp_.path() / "Info.plist");
             fs::create_symlink(temp_.path() / "Info.plist", plist);
         }},
        {"Info.plist is a fifo",
         [&] {
             // A plain open of a fifo for reading waits for a writer, and none ever comes here.
             fs::remove(plist);
             ::mkfifo(plist.c_str(), 0644);
         }},
        {"Info.plist too large",
         [&] {
             // Adds 2 << 20 blanks, which is 2 MiB, after a valid plist, so size is the only thing
             // wrong with it.
             test::writeFileWithMode(plist, test::installerPlist("2.0.0") + std::string(2 << 20, ' '), 0644);
         }},
        {"executable writable by others", [&] { ::chmod(executable.c_str(), 0777); }},
        {"MacOS folder is a link",
         [&] {
             fs::rename(bundle_ / "Contents" / "MacOS", temp_.path() / "MacOS");
             fs::create_symlink(temp_.path() / "MacOS", bundle_ / "Contents" / "MacOS");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the bundle does not follow links, so the items that earlier cases moved aside
        // are removed separately; a leftover folder would make a later rename fail.
        fs::remove_all(bundle_);
        fs::remove_all(temp_.path() / "real.app");
        fs::remove_all(temp_.path() / "MacOS");
        fs::remove(temp_.path() / "Info.plist");
        test::writeInstallerBundle(bundle_, "2.0.0", record_);
        // Proves the fresh bundle is accepted, so the refusal below comes from the change alone.
        ASSERT_TRUE(checkInstalledCopy(bundle_).trusted());
        c.spoil();
        const InstalledCopyCheck check = checkInstalledCopy(bundle_);
        EXPECT_FALSE(check.trusted());
        EXPECT_EQ(check.version, 0);
    }
}

TEST_F(InstalledCopyCheckTest, CopyOwnedByAnotherUserIsNotTrusted) {
    // Giving files to another user needs root, hence the requirement.
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::writeInstallerBundle(bundle_, "2.0.0", record_);
    for (const fs::path& path : {bundle_, bundle_ / "Contents", bundle_ / "Contents" / "Info.plist"}) {
        SCOPED_TRACE(path.string());
        ASSERT_EQ(::lchown(path.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
        const InstalledCopyCheck check = checkInstalledCopy(bundle_);
        EXPECT_FALSE(check.trusted());
        EXPECT_NE(check.problem.find(L"is not owned by root or the current user"), std::wstring::npos);
        // Ownership goes back to root before the next path is tried, so each round has a single
        // foreign-owned item.
        ASSERT_EQ(::lchown(path.c_str(), 0, 0), 0);
    }
    // Trust returns once ownership is restored, since nothing about the check is remembered in the
    // bundle.
    EXPECT_TRUE(checkInstalledCopy(bundle_).trusted());
}

}  // namespace
}  // namespace qm

/*
 * Tests how the name of a mounted disk image is turned into argument words for the installer. The
 * bundle's parent folder is compared with the mount points; if none matches, the mounted images
 * are logged and searched for one exact special-edition name. The chosen image's file name is then
 * split into words, and words that look like options are dropped. The images come from a callable
 * passed in, so no real mounts are needed, and the captured log shows which route was taken.
 */
#include "app/disk_image_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using Words = std::vector<std::wstring>;

// The list is copied into the callable, so it stays valid after the argument is gone and gives the
// same answer on each call.
MountedDiskImageSource imagesOf(std::vector<MountedDiskImage> images) {
    return [images] { return std::optional<std::vector<MountedDiskImage>>(images); };
}

class DiskImageArgumentsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }
    test::LogCapture log;
};

TEST_F(DiskImageArgumentsTest, BundleAtTheRootOfAMountedImageGetsTheWordsOfItsName) {
    // The matching image has two mount points and the bundle lies in the second, so all mount
    // points of an image have to be considered.
    const auto images = imagesOf({
        {"/images/unrelated.img", {"/mnt/unrelated"}},
        {"/home/u/Quillmarsh Installer (vq).dmg", {"/media/u/QM", "/media/u/Quillmarsh Installer"}},
    });
    EXPECT_EQ(addDiskImageArguments("/media/u/Quillmarsh Installer/Quillmarsh Installer.app", images),
              (Words{L"Quillmarsh", L"Installer", L"(vq)"}));
    EXPECT_EQ(log.countContaining(L"Module path: /media/u/Quillmarsh Installer/Quillmarsh Installer.app"), 1);
    EXPECT_EQ(log.countContaining(L"Mount point: /media/u/Quillmarsh Installer"), 1);
    EXPECT_EQ(log.countContaining(L"Installer not run from a mount"), 0);
}

TEST_F(DiskImageArgumentsTest, MountPointsCompareByElements) {
    // The doubled and trailing slashes vanish when paths are compared element by element.
    // "/media/xy" shares the leading text "/media/x" but has a different last element, so a plain
    // prefix comparison would wrongly match it.
    const auto images = imagesOf({{"/i/Setup [abcd] (aff).img", {"/media//x/"}}});
    EXPECT_EQ(findMountedDiskImage("/media/x", images), fs::path("/i/Setup [abcd] (aff).img"));
    EXPECT_EQ(findMountedDiskImage("/media/x/.", images), fs::path("/i/Setup [abcd] (aff).img"));
    EXPECT_TRUE(findMountedDiskImage("/media/xy", images).empty());
}

TEST_F(DiskImageArgumentsTest, CopiedOutBundleFindsTheSpecialEditionImageByItsExactName) {
    // The first image differs from the wanted name in letter case only and is passed over. The
    // search stops at the second, so later.img does not appear in the log.
    const auto images = imagesOf({
        {"/images/quillmarsh installer (vq).dmg", {"/media/a"}},
        {"/images/Quillmarsh Installer (vq).dmg", {"/media/b"}},
        {"/images/later.img", {"/media/c"}},
    });
    EXPECT_EQ(addDiskImageArguments("/Applications/Quillmarsh Installer.app", images),
              (Words{L"Quillmarsh", L"Installer", L"(vq)"}));
    const std::vector<std::wstring> texts = log.texts();
    const std::vector<std::wstring> expectedTail = {
        L"Installer not run from a mount from what we can tell.",
        L"\"/images/quillmarsh installer (vq).dmg\"",
        L"\"/images/Quillmarsh Installer (vq).dmg\"",
        L"Found mounted VQ DMG. Assuming we run from it.",
    };
    // Stops the test when too few lines were logged; otherwise the subtraction below would step
    // before the start of the vector.
    ASSERT_GE(texts.size(), expectedTail.size());
    EXPECT_EQ(std::vector<std::wstring>(texts.end() - static_cast<std::ptrdiff_t>(expectedTail.size()),
                                        texts.end()),
              expectedTail);
}

TEST_F(DiskImageArgumentsTest, BundleRunFromElsewhereGetsNoWords) {
    EXPECT_TRUE(addDiskImageArguments("/opt/Quillmarsh Installer.app", imagesOf({{"/i/other.img", {"/mnt"}}}))
                    .empty());
    EXPECT_EQ(log.countContaining(L"Installer not run from a mount from what we can tell."), 1);
    EXPECT_EQ(log.countContaining(L"\"/i/other.img\""), 1);
}

// An install identifier in an image's name is a credential, whether or not the installer runs from
// that image.
TEST_F(DiskImageArgumentsTest, ImagePathsAreLoggedWithoutTheirInstallId) {
    const auto images =
        imagesOf({{"/i/Setup [abcd] (aff).img", {"/mnt/a"}}, {"/i/Other [ef01].img", {"/media/u/[ef01]"}}});
    EXPECT_TRUE(addDiskImageArguments("/opt/Quillmarsh Installer.app", images).empty());
    // Redaction concerns the log alone: the returned words still carry the identifier.
    EXPECT_EQ(addDiskImageArguments("/media/u/[ef01]/Quillmarsh Installer.app", images),
              (Words{L"Other", L"[ef01]"}));

    EXPECT_EQ(log.countContaining(L"\"/i/Setup <redacted> (aff).img\""), 1);
    EXPECT_EQ(log.countContaining(L"\"/i/Other <redacted>.img\""), 1);
    EXPECT_EQ(log.countContaining(L"Module path: /media/u/<redacted>/Quillmarsh Installer.app"), 1);
    // Goes through all captured lines, so an identifier leaking into a message not named above
    // also fails the test.
    for (const std::wstring& line : log.texts()) {
        EXPECT_EQ(line.find(L"abcd"), std::wstring::npos) << line;
        EXPECT_EQ(line.find(L"ef01"), std::wstring::npos) << line;
    }
}

TEST_F(DiskImageArgumentsTest, UnlistableImagesGiveNoWords) {
    // An empty optional means the images could not be listed, which differs from an empty list. In
    // that case nothing is said about where the installer runs from.
    const MountedDiskImageSource unreadable = [] { return std::optional<std::vector<MountedDiskImage>>(); };
    EXPECT_TRUE(addDiskImageArguments("/media/x/Quillmarsh Installer.app", unreadable).empty());
    EXPECT_EQ(log.countContaining(L"Installer not run from a mount"), 0);
}

TEST_F(DiskImageArgumentsTest, WordsAreTheStemSplitAtBlanksWithoutOptions) {
    struct Case {
        std::string image;
        Words words;
    };
    // The last extension alone is removed, so Setup.v2.img gives "Setup.v2". Runs of blanks count
    // as one separator, and words starting with a dash are dropped: " -.iso" has the stem " -" and
    // yields nothing, while "uninstall" stays because it has no dash.
    const Case cases[] = {
        {"/i/Quillmarsh Installer (vq).dmg", {L"Quillmarsh", L"Installer", L"(vq)"}},
        {"/i/Quillmarsh  Installer   [ab12].dmg", {L"Quillmarsh", L"Installer", L"[ab12]"}},
        {"/i/Setup.v2.img", {L"Setup.v2"}},
        {"/i/Setup --quiet uninstall --logInfo -x.img", {L"Setup", L"uninstall"}},
        {"/i/ -.iso", {}},
        {"/i/Caf\xc3\xa9 (\xc3\xa9t\xc3\xa9).dmg", {L"Caf\u00e9", L"(\u00e9t\u00e9)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diskImageWords(c.image), c.words) << c.image;
    EXPECT_EQ(
        log.countContaining(L"Ignoring a word of the disk image name that looks like an option: \"--quiet\""),
        1);
    EXPECT_EQ(log.countContaining(L"\"--logInfo\""), 1);
}

}  // namespace
}  // namespace qm

/*
 * Builds a small sysfs tree out of plain folders and links, and a mount table as a text file, to
 * check how mounts are traced back to the disk image files behind them. A mount's device number
 * picks a link below the block device folder, the link leads to the device's folder, and the
 * backing file recorded there names the image. The fixture's tree is ready before each test body
 * runs; the final test reads the running process's real mount table instead.
 */
#include "app/mounted_disk_images.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "app/loop_backing_file.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// A sysfs look-alike: whole loop devices, a partition of one (linked into its parent's folder as the
// kernel does) and a disk that is no loop device.
class MountedDiskImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();  // the log file goes into the sandbox
        loopDevice("7:0", "loop0", "/images/Quillmarsh Installer (vq).dmg\n");
        loopDevice("7:1", "loop1", "/images/other.img\n");
        // The partition's folder holds no loop/backing_file of its own, so 259:4 resolves to
        // /images/other.img through its parent, loop1.
        folder.writeFile("sys/devices/virtual/block/loop1/loop1p2/partition", "2\n");
        fs::create_directory_symlink("../../devices/virtual/block/loop1/loop1p2", devBlock() / "259:4");
        folder.makeFolder("sys/devices/pci/block/sda/sda1");
        folder.writeFile("sys/devices/pci/block/sda/sda1/partition", "1\n");
        fs::create_directory_symlink("../../devices/pci/block/sda/sda1", devBlock() / "8:1");
        folder.makeFolder("sys/devices/virtual/block/loop5");  // an unused loop device: no backing file
        fs::create_directory_symlink("../../devices/virtual/block/loop5", devBlock() / "7:5");
    }

    void loopDevice(const std::string& number, const std::string& name, const std::string& backing) {
        folder.writeFile("sys/devices/virtual/block/" + name + "/loop/backing_file", backing);
        // Link creation does not make missing parent folders, so this comes first; the links SetUp
        // makes itself also rely on it.
        fs::create_directories(devBlock());
        // The target is relative to the folder holding the link: two steps up from sys/dev/block
        // is sys, which keeps the tree independent of where the temporary folder lies.
        fs::create_directory_symlink("../../devices/virtual/block/" + name, devBlock() / number);
    }

    fs::path devBlock() const { return folder.path() / "sys/dev/block"; }

    test::TempFolder folder;
};

TEST_F(MountedDiskImagesTest, FindsTheBackingFileOfLoopDevicesAndTheirPartitions) {
    // The line feed that ends the backing_file text is not part of the path.
    EXPECT_EQ(loopBackingFile(devBlock(), 7, 0), fs::path("/images/Quillmarsh Installer (vq).dmg"));
    EXPECT_EQ(loopBackingFile(devBlock(), 259, 4), fs::path("/images/other.img"));
    EXPECT_FALSE(loopBackingFile(devBlock(), 8, 1));   // a disk partition
    EXPECT_FALSE(loopBackingFile(devBlock(), 7, 5));   // a loop device serving nothing
    EXPECT_FALSE(loopBackingFile(devBlock(), 0, 45));  // no block device at all
}

TEST_F(MountedDiskImagesTest, GroupsTheMountsOfEachImageInMountTableOrder) {
    const fs::path mountInfo =
        folder.writeFile("mountinfo",
                         "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         "30 22 259:4 / /mnt/other rw - ext4 /dev/loop1p2 rw\n"
                         "31 22 7:0 / /media/Quillmarsh\\040Installer rw - hfsplus /dev/loop0 ro\n"
                         "32 22 0:45 / /tmp rw - tmpfs tmpfs rw\n"
                         "33 22 7:0 / /media/again rw - hfsplus /dev/loop0 ro\n"
                         "34 22 7:5 / /media/none rw - ext4 /dev/loop5 ro\n");
    const auto images = readMountedDiskImages(mountInfo, devBlock());
    ASSERT_TRUE(images);
    // Six mounts give two images: 8:1, 0:45 and 7:5 have no backing file, and the two mounts of
    // 7:0 share one entry. other.img leads because its mount comes first in the table, although
    // loop0 was set up earlier.
    ASSERT_EQ(images->size(), 2u);
    EXPECT_EQ((*images)[0].imagePath, "/images/other.img");
    EXPECT_EQ((*images)[0].mountPoints, std::vector<fs::path>{"/mnt/other"});
    EXPECT_EQ((*images)[1].imagePath, "/images/Quillmarsh Installer (vq).dmg");
    EXPECT_EQ((*images)[1].mountPoints,
              (std::vector<fs::path>{"/media/Quillmarsh Installer", "/media/again"}));
}

TEST_F(MountedDiskImagesTest, UnreadableMountTableGivesOneWarningAndNothing) {
    test::LogCapture log;
    EXPECT_FALSE(readMountedDiskImages(folder.path() / "missing", devBlock()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].warning);
    EXPECT_EQ(log.countContaining(L"Could not read the mount table '"), 1);
}

TEST(SystemMountedDiskImagesTest, ReadsThisProcessMountTable) {
    test::processSandboxRoot();
    // Whatever is mounted here, the table of a running process is readable.
    EXPECT_TRUE(systemMountedDiskImages()());
}

}  // namespace
}  // namespace qm

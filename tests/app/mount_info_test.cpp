/*
 * Feeds the mount table parser with text held in memory, so no result depends on what the machine
 * has mounted. Single fields go through the octal decoder first; whole tables then go through the
 * stream reader, which decodes the mount point itself, drops lines it cannot use and carries on
 * with the next.
 */
#include "app/mount_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qm {
namespace {

TEST(MountInfoTest, DecodesOctalEscapes) {
    struct Case {
        std::string field;
        std::string decoded;
    };
    const Case cases[] = {
        {"/media/Quillmarsh\\040Installer\\040(vq)", "/media/Quillmarsh Installer (vq)"},
        {"/a\\011b\\012c\\134d", "/a\tb\nc\\d"},
        {"/plain", "/plain"},
        {"/utf8\\303\\251", "/utf8\xc3\xa9"},
        {"/short\\04", "/short\\04"},      // too few digits: kept as it is
        {"/eight\\048x", "/eight\\048x"},  // 8 is no octal digit
        {"/end\\", "/end\\"},
        {"\\040\\040", "  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeMountInfoEscapes(c.field), c.decoded) << c.field;
}

TEST(MountInfoTest, ReadsDeviceAndDecodedMountPointOfEachLine) {
    std::istringstream in(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "\n"
        "garbage\n"
        "98 22 7:3 / /media/Quillmarsh\\040Installer rw,nosuid - iso9660 /dev/loop3 ro\n"
        "99 22 259:1 /sub /mnt/part rw master:7 - ext4 /dev/loop1p1 rw\n"
        "100 22 x:1 / /bad rw - ext4 /dev/x rw\n"
        "101 22 0:45 / /tmp rw - tmpfs tmpfs rw");  // no final line feed
    const std::vector<MountInfoEntry> entries = readMountInfo(in);
    // Seven lines give four entries: the empty line, "garbage" and the line with device "x:1" are
    // dropped. The size is asserted because the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].major, 8u);
    EXPECT_EQ(entries[0].minor, 1u);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[1].major, 7u);
    EXPECT_EQ(entries[1].minor, 3u);
    EXPECT_EQ(entries[1].mountPoint, "/media/Quillmarsh Installer");
    EXPECT_EQ(entries[2].major, 259u);
    EXPECT_EQ(entries[2].mountPoint, "/mnt/part");
    EXPECT_EQ(entries[3].mountPoint, "/tmp");
}

TEST(MountInfoTest, SkipsAnOverlongLineAndReadsOn) {
    // With the x's alone ten over the limit, the line is too long however its other fields count.
    const std::string huge(kMaxMountInfoLine + 10, 'x');
    std::istringstream in("1 0 7:0 / /huge" + huge + " rw - ext4 /dev/loop0 rw\n" +
                          "2 0 7:1 / /after rw - ext4 /dev/loop1 rw\n");
    const std::vector<MountInfoEntry> entries = readMountInfo(in);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mountPoint, "/after");
}

}  // namespace
}  // namespace qm

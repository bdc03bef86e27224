#include "engine/zip_header_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/buffered_zip_source.h"
#include "engine/zip_archive.h"
#include "engine/zip_entry_reader.h"
#include "tests/engine/zip_builder.h"
#include "tests/engine/zip_layout.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// An archive file of the given size made of pieces at offsets and zeros between, as a sparse file
// reads, that counts what is read from it. Reads beyond `budget` bytes in all fail, so that a reader
// that would read a file many times over stops early.
class PiecedArchive final : public ArchiveFile {
  public:
    PiecedArchive(std::uint64_t size, std::uint64_t budget) : size_(size), budget_(budget) {}

    void put(std::uint64_t at, std::string bytes) { pieces_[at] = std::move(bytes); }

    zip_int64_t readAt(zip_uint64_t offset, char* data, zip_uint64_t length) override {
        largestRead_ = std::max(largestRead_, length);
        const zip_uint64_t count = std::min<zip_uint64_t>(length, size_ - std::min(offset, size_));
        bytesRead_ += count;
        if (bytesRead_ > budget_) {
            errno = EIO;
            return -1;
        }
        std::memset(data, 0, count);
        for (const auto& [at, bytes] : pieces_) {
            const std::uint64_t from = std::max<std::uint64_t>(at, offset);
            const std::uint64_t to = std::min<std::uint64_t>(at + bytes.size(), offset + count);
            if (from < to) {
                std::memcpy(data + (from - offset), bytes.data() + (from - at), to - from);
            }
        }
        return static_cast<zip_int64_t>(count);
    }
    zip_int64_t readScatteredAt(zip_uint64_t offset, char* data, zip_uint64_t length) override {
        return readAt(offset, data, length);
    }
    zip_uint64_t size() const noexcept override { return size_; }
    int readError() const noexcept override { return 0; }
    void showLibzipOnlyEndRecord(zip_uint64_t) noexcept override {}

    std::uint64_t bytesRead() const noexcept { return bytesRead_; }
    std::uint64_t largestRead() const noexcept { return largestRead_; }

  private:
    std::uint64_t size_;
    std::uint64_t budget_;
    std::map<std::uint64_t, std::string> pieces_;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t largestRead_ = 0;
};

constexpr std::uint64_t kBudget = 64 << 20;
// A tail of end records, a window of directory records and the local headers: well below this.
constexpr std::uint64_t kFewReads = 1 << 20;

void put32(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A stored entry's local header and directory record that give its data `size` zero bytes (checksum
// 0 as both say; the check reads no data).
struct LargeEntry {
    std::string local;
    std::string record;
};
LargeEntry largeEntry(const std::string& name, std::uint64_t size, std::uint32_t offset) {
    LargeEntry entry{test::localHeaderBytes(name, ""), test::centralRecordBytes(name, "", offset)};
    put32(entry.local, 18, size);
    put32(entry.local, 22, size);
    put32(entry.record, 20, size);
    put32(entry.record, 24, size);
    return entry;
}

// A 16 MiB package whose end record's comment is full of end records (2,978 of them), each naming as
// its directory either everything before it or the real directory's start and everything up to it.
// The last of them, which other readers take, makes the package damage; that is found by reading the
// tail and the directory about once, not a directory's worth of bytes for each end record or a read for
// each record.
TEST(ZipHeaderCheckTest, EndRecordsFillingTheCommentCostOneReadingOfTheTail) {
    constexpr std::uint32_t kSmall = 2000;
    std::string front;
    std::string directory;
    for (std::uint32_t i = 0; i < kSmall; ++i) {
        const std::string name = "Foo.vst3/Contents/Resources/" + std::to_string(10000 + i);
        directory += test::centralRecordBytes(name, "", static_cast<std::uint32_t>(front.size()));
        front += test::localHeaderBytes(name, "");
    }
    const LargeEntry entry =
        largeEntry("Foo.vst3/Contents/MacOS/Foo", 16 << 20, static_cast<std::uint32_t>(front.size()));
    front += entry.local;
    directory += entry.record;
    const std::uint64_t directoryAt = front.size() + (16 << 20);
    const std::uint64_t endAt = directoryAt + directory.size();
    constexpr std::uint16_t kFakes = 2978;
    std::string tail = test::endRecordBytes(kSmall + 1, static_cast<std::uint32_t>(directory.size()),
                                            static_cast<std::uint32_t>(directoryAt), kFakes * 22);
    for (std::uint16_t i = 0; i < kFakes; ++i) {
        const std::uint64_t at = endAt + tail.size();
        const std::uint64_t from = i % 2 == 0 ? directoryAt : 0;
        tail +=
            test::endRecordBytes(1, static_cast<std::uint32_t>(at - from), static_cast<std::uint32_t>(from));
    }
    const auto file = std::make_shared<PiecedArchive>(endAt + tail.size(), kBudget);
    file->put(0, front);
    file->put(directoryAt, directory);
    file->put(endAt, tail);

    ZipHeaderCheck check(file);
    EXPECT_EQ(check.checkArchive(kSmall + 1), ZipHeaderCheck::Result::Differs);
    EXPECT_STREQ(check.damage(), kZipTwoDirectories);
    EXPECT_LE(file->bytesRead(), kFewReads);
    RecordProperty("bytesRead", std::to_string(file->bytesRead()));
}

// An end record that claims a 3 GiB directory over a sparse file is refused from what is there: one
// record and then zeros. Nothing near the claimed size is read or asked for.
TEST(ZipHeaderCheckTest, AClaimedDirectoryIsReadOnlyAsFarAsItsRecordsGo) {
    constexpr std::uint64_t kClaim = std::uint64_t{3} << 30;
    const std::string local = test::localHeaderBytes("a", "x") + "x";
    const std::string record = test::centralRecordBytes("a", "x", 0);
    const std::uint64_t endAt = local.size() + kClaim;
    const auto file = std::make_shared<PiecedArchive>(endAt + 22, kBudget);
    file->put(0, local);
    file->put(local.size(), record);
    file->put(endAt, test::endRecordBytes(1, static_cast<std::uint32_t>(kClaim),
                                          static_cast<std::uint32_t>(local.size())));

    ZipHeaderCheck check(file);
    EXPECT_EQ(check.checkArchive(1), ZipHeaderCheck::Result::Differs);
    EXPECT_STREQ(check.damage(), "its directory entry cannot be read");
    EXPECT_LE(file->bytesRead(), kFewReads);
    EXPECT_LE(file->largestRead(), kFewReads);
}

// The directory found here must be the one libzip unpacks from: an entry libzip reads with another name,
// checksum, size or method (here: libzip reads a copy of the archive changed in one field) is damage
// at that entry, and the same archive agrees.
TEST(ZipHeaderCheckTest, TheDirectoryFoundIsTheOneLibzipReads) {
    const test::TempFolder temp;
    const fs::path original = temp.path() / "original.zip";
    const std::string code = "Foo.vst3/Contents/MacOS/Foo";
    test::writeRawZip(original, {{"Foo.vst3/Contents/Info.plist", "plist"}, {code, "the code"}});
    const struct {
        const char* change;
        std::size_t at;  // in the code's directory record
        std::uint32_t value;
        int width;
    } changes[] = {
        {"another name", 46 + 20, 'X', 1},
        {"another checksum", 16, 0x12345678, 4},
        {"another size", 24, 9, 4},
        {"another compressed size", 20, 9, 4},
        {"another method", 10, ZIP_CM_DEFLATE, 2},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const fs::path changed = temp.path() / (std::string(c.change) + ".zip");
        fs::copy_file(original, changed, fs::copy_options::overwrite_existing);
        test::changeCentralField(changed, code, c.at, c.width == 1 ? 2 : c.width, [&](std::uint32_t old) {
            return c.width == 1 ? (old & 0xFF00) | c.value : c.value;
        });
        const ZipArchive checked = openZipArchive(original);
        const ZipArchive unpacked = openZipArchive(changed);
        ZipHeaderCheck check(checked.get_deleter().file);
        ASSERT_EQ(check.checkArchive(2), ZipHeaderCheck::Result::Agrees);
        EXPECT_EQ(check.checkReader(unpacked.get()), ZipHeaderCheck::Result::Differs);
        EXPECT_EQ(check.failedEntry(), 1u);
        EXPECT_STREQ(check.damage(), "the archive's directory reads two ways");
    }
    const ZipArchive archive = openZipArchive(original);
    ZipHeaderCheck check(archive.get_deleter().file);
    ASSERT_EQ(check.checkArchive(2), ZipHeaderCheck::Result::Agrees);
    EXPECT_EQ(check.checkReader(archive.get()), ZipHeaderCheck::Result::Agrees);
}

// libzip weighs every end record of the tail against the others, reading each one's directory: a
// comment full of end records that each name the real directory's start (and read up to the real end
// record, where they fail) made it read the directory once for every one of them. libzip is shown the
// real end record alone; the archive, whose last end record other readers take, is damage.
TEST(ZipHeaderCheckTest, EndRecordsInTheCommentAreNotWeighedByLibzip) {
    const test::TempFolder temp;
    const fs::path package = temp.path() / "comment.zip";
    constexpr std::uint32_t kEntries = 20000;
    constexpr std::uint16_t kFakes = 300;
    std::string bytes;
    std::string directory;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::string name = "Foo.vst3/Contents/Resources/r" + std::to_string(100000 + i);
        directory += test::centralRecordBytes(name, "", static_cast<std::uint32_t>(bytes.size()));
        bytes += test::localHeaderBytes(name, "");
    }
    const std::uint64_t directoryAt = bytes.size();
    bytes += directory;
    const std::uint64_t endAt = bytes.size();
    bytes += test::endRecordBytes(static_cast<std::uint16_t>(kEntries),
                                  static_cast<std::uint32_t>(directory.size()),
                                  static_cast<std::uint32_t>(directoryAt), kFakes * 22);
    for (std::uint16_t i = 0; i < kFakes; ++i) {
        bytes += test::endRecordBytes(static_cast<std::uint16_t>(kEntries + 1),
                                      static_cast<std::uint32_t>(bytes.size() - directoryAt),
                                      static_cast<std::uint32_t>(directoryAt));
    }
    test::writeArchiveBytes(package, bytes);

    std::size_t directoryReads = 0;
    setArchiveReadHook([&](zip_uint64_t offset) {
        directoryReads += offset >= directoryAt && offset < endAt ? 1 : 0;
        return 0;
    });
    const ZipArchive archive = openZipArchive(package);
    setArchiveReadHook({});
    // The check's walk and load and libzip's one reading: a few dozen reads, not one per end record.
    EXPECT_LT(directoryReads, kFakes / 3u);
    EXPECT_EQ(zip_get_num_entries(archive.get(), 0), kEntries);
    ZipEntryReader reader(archive);
    EXPECT_FALSE(reader.checkArchive());
    EXPECT_EQ(reader.damage(), kZipTwoDirectories);
}

// End records in the comment of the directory's last record, before the real end record, each naming
// the directory's start, its count and everything up to itself: libzip read the directory for each one
// it found in the tail. It is shown the real end record alone, and reads the directory it gives.
TEST(ZipHeaderCheckTest, EndRecordsInTheLastRecordsCommentAreNotWeighedByLibzip) {
    const test::TempFolder temp;
    const fs::path package = temp.path() / "records.zip";
    constexpr std::uint32_t kEntries = 5000;
    constexpr std::uint16_t kFakes = 300;
    std::string bytes;
    std::string directory;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::string name = "Foo.vst3/Contents/Resources/r" + std::to_string(100000 + i);
        std::string record = test::centralRecordBytes(name, "", static_cast<std::uint32_t>(bytes.size()));
        if (i + 1 == kEntries) {
            record[32] = static_cast<char>((kFakes * 22) & 0xFF);
            record[33] = static_cast<char>((kFakes * 22) >> 8);
        }
        directory += record;
        bytes += test::localHeaderBytes(name, "");
    }
    const std::uint64_t directoryAt = bytes.size();
    for (std::uint16_t i = 0; i < kFakes; ++i) {
        const std::uint64_t at = directoryAt + directory.size();
        directory += test::endRecordBytes(static_cast<std::uint16_t>(kEntries),
                                          static_cast<std::uint32_t>(at - directoryAt),
                                          static_cast<std::uint32_t>(directoryAt));
    }
    bytes += directory;
    const std::uint64_t endAt = bytes.size();
    bytes += test::endRecordBytes(static_cast<std::uint16_t>(kEntries),
                                  static_cast<std::uint32_t>(directory.size()),
                                  static_cast<std::uint32_t>(directoryAt));
    test::writeArchiveBytes(package, bytes);

    std::size_t directoryReads = 0;
    setArchiveReadHook([&](zip_uint64_t offset) {
        directoryReads += offset >= directoryAt && offset < endAt ? 1 : 0;
        return 0;
    });
    const ZipArchive archive = openZipArchive(package);
    setArchiveReadHook({});
    EXPECT_LT(directoryReads, kFakes / 3u);
    RecordProperty("directoryReads", std::to_string(directoryReads));
    EXPECT_EQ(zip_get_num_entries(archive.get(), 0), kEntries);
    ZipEntryReader reader(archive);
    EXPECT_TRUE(reader.checkArchive()) << reader.damage();
    zip_stat_t last;
    zip_stat_init(&last);
    ASSERT_EQ(zip_stat_index(archive.get(), kEntries - 1, ZIP_FL_ENC_RAW, &last), 0);
    EXPECT_STREQ(last.name,
                 ("Foo.vst3/Contents/Resources/r" + std::to_string(100000 + kEntries - 1)).c_str());
}

// Half a million entries, counted by a Zip64 end record, read as one directory that libzip reads too.
TEST(ZipHeaderCheckTest, HalfAMillionEntriesReadAsOneDirectory) {
    const test::TempFolder temp;
    const fs::path package = temp.path() / "many.zip";
    constexpr std::uint32_t kEntries = 500000;
    std::string bytes;
    std::string directory;
    bytes.reserve(kEntries * 66 + 200);
    directory.reserve(kEntries * 82);
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::string name = "Foo.vst3/Contents/Resources/" + std::to_string(1000000 + i);
        directory += test::centralRecordBytes(name, "", static_cast<std::uint32_t>(bytes.size()));
        bytes += test::localHeaderBytes(name, "");
    }
    const std::uint64_t directoryAt = bytes.size();
    bytes += directory;
    bytes += test::zip64EndBytes(directoryAt + directory.size(), kEntries, directory.size(), directoryAt);
    test::writeArchiveBytes(package, bytes);

    const ZipArchive archive = openZipArchive(package);
    ZipEntryReader reader(archive);
    EXPECT_TRUE(reader.checkArchive()) << reader.damage();
}

// Without a Zip64 end record a count above 65,535 is given modulo 65,536, as Info-ZIP once wrote it:
// 65,537 records under a count of 1 fill the directory, and libzip reads them all too.
TEST(ZipHeaderCheckTest, ACountBeyondSixteenBitsReadsModuloTheirRange) {
    const test::TempFolder temp;
    const fs::path package = temp.path() / "wrapped.zip";
    constexpr std::uint32_t kEntries = 0x10001;
    std::string bytes;
    std::string directory;
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const std::string name = "f" + std::to_string(100000 + i);
        directory += test::centralRecordBytes(name, "", static_cast<std::uint32_t>(bytes.size()));
        bytes += test::localHeaderBytes(name, "");
    }
    const auto directoryAt = static_cast<std::uint32_t>(bytes.size());
    bytes += directory;
    bytes +=
        test::endRecordBytes(kEntries & 0xFFFF, static_cast<std::uint32_t>(directory.size()), directoryAt);
    test::writeArchiveBytes(package, bytes);

    const ZipArchive archive = openZipArchive(package);
    ZipEntryReader reader(archive);
    EXPECT_TRUE(reader.checkArchive()) << reader.damage();
}

}  // namespace
}  // namespace qm

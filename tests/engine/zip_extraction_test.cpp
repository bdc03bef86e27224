#include "engine/zip_extraction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/buffered_zip_source.h"
#include "engine/package_check.h"
#include "engine/zip_archive.h"
#include "engine/zip_library.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/package_problem_at.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/engine/zip_layout.h"
#include "tests/support/allocation_count.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/loop_file_system.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::fileMode;
using test::readFileText;
using test::ZipBuilder;

// Sets the archive read hook for its life.
class ArchiveReadHookScope {
  public:
    explicit ArchiveReadHookScope(ArchiveReadHook hook) { setArchiveReadHook(std::move(hook)); }
    ~ArchiveReadHookScope() { setArchiveReadHook({}); }
    ArchiveReadHookScope(const ArchiveReadHookScope&) = delete;
    ArchiveReadHookScope& operator=(const ArchiveReadHookScope&) = delete;
};

// The free space of the file system at root.
std::uint64_t freeBytes(const fs::path& root) {
    struct statvfs info {};
    EXPECT_EQ(::statvfs(root.c_str(), &info), 0);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// While it lives, the least free space of the file system at root seen at any read of an archive
// made while `file` exists, and how many such reads there were.
class FreeSpaceWatch {
  public:
    FreeSpaceWatch(const fs::path& root, const fs::path& file)
        : least_(freeBytes(root)), hook_([this, root, file](zip_uint64_t) {
              if (fs::exists(file)) {
                  ++reads_;
                  least_ = std::min(least_, freeBytes(root));
              }
              return 0;
          }) {}

    std::uint64_t least() const noexcept { return least_; }
    int reads() const noexcept { return reads_; }

  private:
    std::uint64_t least_;
    int reads_ = 0;
    ArchiveReadHookScope hook_;
};

// Unpacks zip, whose entry at `file` below root / "data" claims more than its data holds, while a
// FreeSpaceWatch looks on; the unpack must end as damage with `message`. Gives the watch's findings.
std::pair<std::uint64_t, int> unpackDamagedClaim(const fs::path& zip, const fs::path& root,
                                                 const fs::path& file, const std::string& message) {
    const FreeSpaceWatch watch(root, file);
    try {
        extractZip(zip, L"", root / "data", false);
        ADD_FAILURE() << "no exception";
    } catch (const DamagedArchiveError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    return {watch.least(), watch.reads()};
}

// Bytes this process has read with read calls so far, from the page cache or a disk alike.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

class ZipExtractionTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }  // warnings go to the sandbox's log

    fs::path zipPath(const std::string& name = "package.zip") const { return temp_.path() / name; }
    fs::path dest(const std::string& name = "dest") const { return temp_.path() / name; }

    // The check before an install and the unpack both find the package damaged, with this detail
    // ("<entry>: <what>"), before anything is written.
    static void expectDamaged(const fs::path& zip, std::wstring_view prefix, const fs::path& destination,
                              const std::string& detail) {
        const std::string message = "The package '" + zip.string() + "' is damaged (" + detail + ")";
        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, prefix);
        EXPECT_TRUE(problem && problem->kind == PackageProblem::Kind::Damaged &&
                    problem->error.userDescription().message == utf8ToWide(message))
            << (problem ? wideToUtf8(problem->error.describe()) : std::string("no problem"));
        try {
            extractZip(zip, prefix, destination, false);
            ADD_FAILURE() << "unpacked";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not as damage: " << e.what();
        }
    }

    // Every path below the temp folder, relative to it, links not followed.
    std::set<std::string> tree() const {
        std::set<std::string> result;
        for (fs::recursive_directory_iterator it(temp_.path()), end; it != end; ++it) {
            result.insert(it->path().lexically_relative(temp_.path()).string());
        }
        return result;
    }

    test::TempFolder temp_;
};

TEST_F(ZipExtractionTest, PrefixSelectsOnlyItsOwnBundle) {
    ZipBuilder zip(zipPath());
    zip.folder("Foo.vst/")
        .file("Foo.vst/Contents/Info.plist", "vst2 plist")
        .file("Foo.vst/Contents/MacOS/Foo", "vst2 binary", 0755)
        .folder("Foo.vst3/")
        .folder("Foo.vst3/Contents/Resources/Empty/")
        .folder("Foo.vst3/Contents/DosFolder", 0755, true)
        .file("Foo.vst3/Contents/Info.plist", "vst3 plist")
        .file("Foo.vstExtra/a.txt", "neither")
        .file("Foo.vst3x", "a file beside the bundle")
        .file("Other.vst/Contents/Info.plist", "other");
    zip.close();

    extractZip(zipPath(), L"Foo.vst", dest("vst2/Foo.vst"), false);
    extractZip(zipPath(), L"Foo.vst3", dest("vst3/Foo.vst3"), false);

    EXPECT_EQ(readFileText(dest("vst2/Foo.vst/Contents/Info.plist")), "vst2 plist");
    EXPECT_EQ(readFileText(dest("vst2/Foo.vst/Contents/MacOS/Foo")), "vst2 binary");
    EXPECT_EQ(readFileText(dest("vst3/Foo.vst3/Contents/Info.plist")), "vst3 plist");
    const std::set<std::string> expected = {
        "package.zip",
        "vst2",
        "vst2/Foo.vst",
        "vst2/Foo.vst/Contents",
        "vst2/Foo.vst/Contents/Info.plist",
        "vst2/Foo.vst/Contents/MacOS",
        "vst2/Foo.vst/Contents/MacOS/Foo",
        // folder entries create nothing: no Resources/Empty, no DosFolder
        "vst3",
        "vst3/Foo.vst3",
        "vst3/Foo.vst3/Contents",
        "vst3/Foo.vst3/Contents/Info.plist",
    };
    EXPECT_EQ(tree(), expected);
}

// A file or link named like the bundle itself ("Foo.vst3", as `zip -y` stores a linked bundle, or
// "Foo.vst3/." holding data) is not the bundle's content and cannot be installed whole: the package is
// damaged, and nothing is put where the bundle's folder goes. Without a prefix, so is a file named
// like the folder the unpack writes into.
TEST_F(ZipExtractionTest, EntryNamedLikeTheBundleIsDamage) {
    const std::string bundleItself = "it names the bundle itself, not a file inside it";
    const struct {
        const char* shape;
        std::function<void(ZipBuilder&)> add;
        std::wstring prefix;
        const char* entry;
        std::string what;
    } cases[] = {
        {"a file", [](ZipBuilder& z) { z.file("Foo.vst3", "single file", 0755); }, L"Foo.vst3", "Foo.vst3",
         bundleItself},
        {"a link", [](ZipBuilder& z) { z.link("Foo.vst3", "../Shared/Foo.vst3"); }, L"Foo.vst3", "Foo.vst3",
         bundleItself},
        {"data under its \".\"", [](ZipBuilder& z) { z.file("Foo.vst3/.", "data"); }, L"Foo.vst3",
         "Foo.vst3/.", bundleItself},
        {"a spelling of it", [](ZipBuilder& z) { z.file("./Foo.vst3//", "data", 0644); }, L"Foo.vst3",
         "./Foo.vst3//", "it is a folder entry that holds data"},
        {"data under the top's \".\"", [](ZipBuilder& z) { z.file("./.", "data"); }, L"", "./.",
         "it names the folder it is unpacked into, not a file inside it"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        ZipBuilder builder(zip);
        c.add(builder);
        builder.file("Foo.vst3box/x", "another bundle's").close();

        expectDamaged(zip, c.prefix, bundle, std::string(c.entry) + ": " + c.what);
        EXPECT_FALSE(fs::exists(fs::symlink_status(bundle)));
    }
}

TEST_F(ZipExtractionTest, NothingUnderThePrefixCreatesNothing) {
    ZipBuilder zip(zipPath());
    zip.file("Bar.vst3/Contents/Info.plist", "x").folder("Foo.vst3/");
    zip.close();

    EXPECT_TRUE(extractZip(zipPath(), L"Foo.vst3", dest("Foo.vst3"), false));
    EXPECT_FALSE(fs::exists(dest("Foo.vst3")));
}

TEST_F(ZipExtractionTest, ModesAreMaskedAndSpecialBitsNeverSurvive) {
    struct Case {
        unsigned archiveMode;
        unsigned dataMode;  // empty prefix
        unsigned codeMode;  // bundle prefix
    };
    const Case cases[] = {
        {0, 0666, 0644},  // no mode in the archive
        {0644, 0644, 0644},  {0755, 0755, 0755},  {0600, 0600, 0600},
        {0777, 0777, 0755},  {0666, 0666, 0644},  {04755, 0755, 0755},
        {02775, 0775, 0755}, {01777, 0777, 0755}, {06777, 0777, 0755},
    };
    ZipBuilder zip(zipPath());
    for (const Case& c : cases) {
        // Appended: `"f" + std::string` trips g++ 12's false -Wstringop-overflow at -O3.
        const std::string name = std::string("f").append(std::to_string(c.archiveMode));
        zip.file(name, "data", c.archiveMode).file("B.bundle/" + name, "code", c.archiveMode);
    }
    zip.close();

    extractZip(zipPath(), L"", dest("data"), false);
    extractZip(zipPath(), L"B.bundle", dest("code/B.bundle"), false);

    for (const Case& c : cases) {
        // Appended: `"f" + std::string` trips g++ 12's false -Wstringop-overflow at -O3.
        const std::string name = std::string("f").append(std::to_string(c.archiveMode));
        EXPECT_EQ(fileMode(dest("data") / name), c.dataMode) << name;
        EXPECT_EQ(fileMode(dest("code/B.bundle") / name), c.codeMode) << name;
    }
}

// The folders an unpack makes, the destination among them, get the mode meant for their content
// whatever the process's umask: data open to every account, code readable by all.
TEST_F(ZipExtractionTest, FoldersGetTheirModeWhateverTheUmask) {
    ZipBuilder zip(zipPath());
    zip.file("a/b/f", "data", 0644).file("B.bundle/Contents/MacOS/B", "code", 0755).close();
    const mode_t saved = ::umask(077);
    extractZip(zipPath(), L"", dest("data"), false);
    extractZip(zipPath(), L"B.bundle", dest("code"), false);
    ::umask(saved);

    for (const char* folder : {"data", "data/a", "data/a/b"})
        EXPECT_EQ(fileMode(dest(folder)), 0777u) << folder;
    for (const char* folder : {"code", "code/Contents", "code/Contents/MacOS"})
        EXPECT_EQ(fileMode(dest(folder)), 0755u) << folder;
    EXPECT_EQ(fileMode(dest("data/a/b/f")), 0644u);
}

TEST_F(ZipExtractionTest, ExtractingAgainReplacesFilesButNeverWritesThroughWhatWasThere) {
    ZipBuilder zip(zipPath());
    zip.file("a.txt", "new a").file("b.txt", "new b").file("c.txt", "new c");
    zip.close();
    const fs::path outside = temp_.writeFile("outside.txt", "keep", 0644);
    const fs::path hardLinked = temp_.writeFile("hard.txt", "old c", 0644);
    fs::create_directories(dest());
    temp_.writeFile("dest/a.txt", "old a, longer than the new content", 0666);
    fs::create_symlink(outside, dest() / "b.txt");
    fs::create_hard_link(hardLinked, dest() / "c.txt");

    extractZip(zipPath(), L"", dest(), false);

    EXPECT_EQ(readFileText(dest() / "a.txt"), "new a");
    EXPECT_EQ(readFileText(dest() / "b.txt"), "new b");
    EXPECT_FALSE(fs::is_symlink(dest() / "b.txt"));
    EXPECT_EQ(readFileText(dest() / "c.txt"), "new c");
    EXPECT_EQ(readFileText(outside), "keep");
    EXPECT_EQ(readFileText(hardLinked), "old c");
}

TEST_F(ZipExtractionTest, SecondExtractionFailsAtAnExistingLink) {
    ZipBuilder zip(zipPath());
    zip.file("Versions/A/lib", "x").link("Versions/Current", "A");
    zip.close();

    extractZip(zipPath(), L"", dest(), false);
    EXPECT_EQ(fs::read_symlink(dest() / "Versions/Current"), fs::path("A"));
    EXPECT_EQ(readFileText(dest() / "Versions/Current/lib"), "x");
    EXPECT_THROW(extractZip(zipPath(), L"", dest(), false), fs::filesystem_error);
}

TEST_F(ZipExtractionTest, RemoveMetaDeletesTheCacheMetadataBesideEachWrittenFile) {
    ZipBuilder zip(zipPath());
    zip.file("a.bin", "payload a").file("sub/b.bin", "payload b");
    zip.close();
    temp_.writeFile("with/a.bin.meta", "Last-Modified: x\n");
    temp_.writeFile("with/sub/b.bin.meta", "ETag: y\n");
    temp_.writeFile("with/other.meta", "unrelated\n");
    temp_.writeFile("without/a.bin.meta", "Last-Modified: x\n");

    extractZip(zipPath(), L"", dest("with"), true);
    extractZip(zipPath(), L"", dest("without"), false);

    EXPECT_FALSE(fs::exists(dest("with/a.bin.meta")));
    EXPECT_FALSE(fs::exists(dest("with/sub/b.bin.meta")));
    EXPECT_TRUE(fs::exists(dest("with/other.meta")));
    EXPECT_TRUE(fs::exists(dest("without/a.bin.meta")));
    EXPECT_EQ(readFileText(dest("with/sub/b.bin")), "payload b");
}

// Sizes around the pieces the extraction writes in and the archive is read in, empty and all-zero
// entries, stored and deflated, in an archive larger than one read of it: every byte lands in place.
TEST_F(ZipExtractionTest, EntriesOfEverySizeAreWrittenWhole) {
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto noise = [&state](std::size_t size) {
        std::string data(size, '\0');
        for (char& c : data) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            c = static_cast<char>(state >> 56);
        }
        return data;
    };
    const struct {
        const char* name;
        std::string content;
    } entries[] = {
        {"empty", ""},
        {"one", "x"},
        {"below-a-piece", noise((64 << 10) - 1)},
        {"a-piece", noise(64 << 10)},
        {"above-a-piece", noise((64 << 10) + 1)},
        {"zeros", std::string((3 << 20) + 5, '\0')},
        {"beyond-a-read-of-the-archive", noise((1 << 20) * 2 + 4097)},
    };
    ZipBuilder zip(zipPath());
    for (const auto& entry : entries) {
        zip.file(std::string("deflated/") + entry.name, entry.content);
        zip.file(std::string("stored/") + entry.name, entry.content, 0644, true);
    }
    zip.close();

    extractZip(zipPath(), L"", dest(), false);

    for (const char* folder : {"deflated/", "stored/"}) {
        for (const auto& entry : entries) {
            const fs::path file = dest() / (std::string(folder) + entry.name);
            EXPECT_EQ(fs::file_size(file), entry.content.size()) << file;
            EXPECT_TRUE(readFileText(file) == entry.content) << file;
        }
    }
}

TEST_F(ZipExtractionTest, DamagedEntryStopsWithItsTextAndKeepsWhatCameBefore) {
    ZipBuilder zip(zipPath());
    zip.file("first.txt", "first")
        .file("damaged.bin", "0123456789-DAMAGED-CONTENT-0123456789", 0644, true)
        .file("last.txt", "last");
    zip.close();
    test::corruptStoredData(zipPath(), "DAMAGED-CONTENT");

    try {
        extractZip(zipPath(), L"", dest(), false);
        FAIL() << "no exception";
    } catch (const DamagedArchiveError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The package '" + zipPath().string() +
                      "' is damaged (damaged.bin: its checksum does not match its data)");
    }
    EXPECT_EQ(readFileText(dest() / "first.txt"), "first");
    EXPECT_FALSE(fs::exists(dest() / "damaged.bin"));  // no half-written file is left
    EXPECT_FALSE(fs::exists(dest() / "last.txt"));
}

// A deflated entry whose data and headers do not agree is damaged, whether the reader inflates it
// with ISA-L or, when that cannot be loaded, libzip does: damaged, cut short, a wrong checksum, and
// more or less data than its size (other tools refuse a short one too, checksum right or not) fail the
// unpack as a damaged archive, with the entry and what is wrong. The check before an install reads no
// entry's data and passes them all.
TEST_F(ZipExtractionTest, DeflatedEntryThatDisagreesWithItsHeadersFailsTheUnpack) {
    // Compressible text, then incompressible bytes that take more than one read of the data.
    std::string content;
    while (content.size() < (200 << 10)) {
        content += "<param id=\"" + std::to_string(content.size() % 977) + "\"/>\n";
    }
    std::uint64_t state = 0x2545f4914f6cdd1du;
    for (std::size_t i = 0; i < (600 << 10); ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        content += static_cast<char>(state >> 56);
    }
    const auto change = [](test::EntryField field, std::function<std::uint32_t(std::uint32_t)> how) {
        return [field, how](const fs::path& zip) { test::changeEntryField(zip, "damaged.bin", field, how); };
    };
    const struct {
        const char* damage;
        std::function<void(const fs::path&)> apply;
        std::string what;  // with libzip inflating: what libzip reports
        std::string whatWithoutIsal;
    } cases[] = {
        {"a broken stream", [](const fs::path& zip) { test::overwriteEntryData(zip, "damaged.bin", '\xff'); },
         "its compressed data is damaged", "its compressed data is damaged"},
        {"a stream cut short",
         change(test::EntryField::CompressedSize, [](std::uint32_t size) { return size / 2; }),
         "its data is cut short", "its checksum does not match its data"},
        {"a wrong checksum", change(test::EntryField::Crc, [](std::uint32_t crc) { return crc ^ 1; }),
         "its checksum does not match its data", "its checksum does not match its data"},
        {"more data than its size",
         change(test::EntryField::Size, [](std::uint32_t size) { return size - 1; }),
         "its data is longer than its directory entry says",
         "its data is longer than its directory entry says"},
        {"less data than its size",
         change(test::EntryField::Size, [](std::uint32_t size) { return size + 1; }),
         "its data is shorter than its directory entry says",
         "its data is shorter than its directory entry says"},
    };
    for (const bool withIsal : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.damage) + (withIsal ? ", ISA-L" : ", libzip inflating"));
            std::optional<ZipLibraryOverride> noIsal;
            if (!withIsal) {
                noIsal.emplace("libzip.so.4", "libisal-absent.so.2");
                ASSERT_FALSE(zipLibrary().hasFastInflate());
            }
            const std::string name = std::string(c.damage) + (withIsal ? "" : " without ISA-L");
            const fs::path zip = zipPath(name + ".zip");
            const fs::path destination = dest(name);
            ZipBuilder(zip)
                .file("first.txt", "first")
                .file("damaged.bin", content)
                .file("last.txt", "last")
                .close();
            c.apply(zip);

            const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"");
            EXPECT_FALSE(problem) << problem->error.describe();
            try {
                extractZip(zip, L"", destination, false);
                ADD_FAILURE() << "no exception";
            } catch (const DamagedArchiveError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "The package '" + zip.string() +
                              "' is damaged (damaged.bin: " + (withIsal ? c.what : c.whatWithoutIsal) + ")");
            }
            EXPECT_EQ(readFileText(destination / "first.txt"), "first");
            EXPECT_FALSE(fs::exists(destination / "damaged.bin"));
        }
}

// An entry whose directory claims more than its data holds is damaged, and nothing of it stays. While
// it is unpacked, the file system never gives up more room than its data could fill: a stored entry's
// compressed size is its size. The free space is taken at every read of the archive made while the
// entry's file exists (a read hook), on a small file system of its own.
TEST_F(ZipExtractionTest, EntryClaimingMoreThanItsDataIsDamagedAndReservesNoMoreThanItsDataCouldFill) {
    const std::string content = test::incompressibleBytes(3 << 20);
    const struct {
        const char* claim;
        std::uint32_t size;  // the size the archive gives for the entry
    } cases[] = {
        {"a claim the file system could hold", 48u << 20},
        {"a claim of nearly 4 GiB", 0xFFFFFFFEu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim);
        const fs::path zip = zipPath(std::string(c.claim) + ".zip");
        ZipBuilder(zip).file("short.bin", content, 0644, true).close();
        test::changeEntryField(zip, "short.bin", test::EntryField::Size,
                               [&c](std::uint32_t) { return c.size; });
        const fs::path root = dest(c.claim);
        fs::create_directories(root);
        const test::SmallFileSystem small(root, 64u << 20);
        if (!small.mounted()) {
            GTEST_SKIP() << "a small file system cannot be mounted here: " << small.problem();
        }
        const std::uint64_t freeBefore = freeBytes(root);
        const fs::path file = root / "data/short.bin";
        const auto [leastFree, readsWhileWriting] =
            unpackDamagedClaim(zip, root, file,
                               "The package '" + zip.string() +
                                   "' is damaged (short.bin: its data does not match its directory entry)");

        ASSERT_GT(readsWhileWriting, 0);
        EXPECT_GE(leastFree + content.size() + (1u << 20), freeBefore);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(freeBytes(root), freeBefore);
    }
}

// A deflated entry of a few MiB claiming far more is damaged, and nothing of it stays. Until its data
// shows the claim wrong, the file system gives up no more room than the data takes: nothing is
// reserved ahead of it, neither on tmpfs nor on ext4, with room for the claim or without. The free
// space is taken at every read of the archive while the entry's file exists (a read hook, about every
// MiB of its data).
TEST_F(ZipExtractionTest, DeflatedEntryClaimingMoreTakesNoMoreRoomThanItsDataJustifies) {
    const struct {
        const char* what;
        bool ext4;
        std::uint64_t fileSystemSize;
        std::size_t dataSize;
        std::uint32_t claim;
    } cases[] = {
        {"a claim the tmpfs could hold", false, 64u << 20, 6u << 20, 48u << 20},
        {"a claim of nearly 4 GiB", true, 64u << 20, 6u << 20, 0xFFFFFFFEu},
        {"a claim the file system cannot hold", true, 26u << 20, 20u << 20, 0xFFFFFFFEu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content = test::incompressibleBytes(c.dataSize);
        const fs::path zip = zipPath(std::string(c.what) + ".zip");
        ZipBuilder(zip).file("claim.bin", content).close();
        test::changeEntryField(
            zip, "claim.bin", test::EntryField::Size, [&c](std::uint32_t) { return c.claim; },
            test::EntryHeader::Both);
        const fs::path root = dest(c.what);
        fs::create_directories(root);
        std::optional<test::SmallFileSystem> tmpfs;
        std::optional<test::LoopFileSystem> ext4;
        if (c.ext4) {
            ext4.emplace(root, c.fileSystemSize);
            if (!ext4->mounted()) {
                GTEST_SKIP() << "an ext4 file system cannot be mounted here: " << ext4->problem();
            }
        } else {
            tmpfs.emplace(root, c.fileSystemSize);
            if (!tmpfs->mounted()) {
                GTEST_SKIP() << "a small file system cannot be mounted here: " << tmpfs->problem();
            }
        }
        // The folder's own block, on ext4, is not the entry's.
        fs::create_directory(root / "data");
        const std::uint64_t freeBefore = freeBytes(root);
        const fs::path file = root / "data/claim.bin";
        const auto [leastFree, readsWhileWriting] = unpackDamagedClaim(
            zip, root, file,
            "The package '" + zip.string() +
                "' is damaged (claim.bin: its data is shorter than its directory entry says)");

        ASSERT_GT(readsWhileWriting, 2);
        // A MiB more for what the file system keeps about the file.
        EXPECT_LE(freeBefore - leastFree, content.size() + (1u << 20));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(freeBytes(root), freeBefore);
    }
}

// The same small files listed in the order they lie and in a shuffled order unpack alike. Written in
// file order, the shuffled listing reads the archive in a few large reads, as one in order does;
// written in the listing's order (removeMeta keeps that order), it reads little more than one in
// order: each jump reads about its entry, not a large read ahead.
TEST_F(ZipExtractionTest, ADirectoryOutOfFileOrderReadsLittleMoreThanOneInOrder) {
    const fs::path ordered = zipPath("ordered.zip");
    const fs::path shuffled = zipPath("shuffled.zip");
    {
        ZipBuilder zip(ordered);
        for (int i = 0; i < 600; ++i) {
            zip.file("bank" + std::to_string(i / 50) + "/preset" + std::to_string(i),
                     test::incompressibleBytes(2048 + 7 * static_cast<std::size_t>(i)), 0644, true);
        }
        zip.close();
    }
    test::shuffleCentralDirectory(ordered, shuffled, 0x0dd);
    const struct {
        const fs::path& package;
        bool removeMeta;
    } cases[] = {{ordered, false}, {shuffled, false}, {shuffled, true}};
    std::uint64_t read[3] = {};
    int reads[3] = {};
    for (int i = 0; i < 3; ++i) {
        const ArchiveReadHookScope hook([&reads, i](zip_uint64_t) {
            ++reads[i];
            return 0;
        });
        const std::uint64_t before = bytesReadSoFar();
        EXPECT_EQ(extractZip(cases[i].package, L"", dest(std::to_string(i)), cases[i].removeMeta), true);
        read[i] = bytesReadSoFar() - before;
        EXPECT_EQ(test::treeDigest(dest(std::to_string(i))), test::treeDigest(dest("0")));
    }
    EXPECT_GT(read[0], fs::file_size(ordered));
    EXPECT_LT(reads[0], 60);
    EXPECT_LT(reads[1], 60);
    EXPECT_LE(read[2], read[0] + read[0] / 2) << "in order: " << read[0];
}

// Which order the entries are written in is decided from what the pass over their names found, not by
// walking the names again: a directory listed out of file order, with entries outside the prefix 32,700
// folders deep, costs what the same listed in order does. Counted as the bytes allocated during the
// unpack (the earlier decision built every folder of every name, about 1 GiB a name).
TEST_F(ZipExtractionTest, DeepNamesListedOutOfFileOrderCostWhatTheyDoInOrder) {
    const fs::path ordered = zipPath("deep-ordered.zip");
    const fs::path shuffled = zipPath("deep-shuffled.zip");
    {
        std::string deep;
        for (int i = 0; i < 32700; ++i) {
            deep += "d/";
        }
        ZipBuilder zip(ordered);
        for (int i = 0; i < 20; ++i) {
            zip.file("Other/" + deep + std::to_string(i) + ".txt", "elsewhere", 0644, true)
                .file("Foo.vst3/Contents/Resources/r" + std::to_string(i), "resource " + std::to_string(i),
                      0644, true);
        }
        zip.close();
    }
    test::shuffleCentralDirectory(ordered, shuffled, 0xdee9);
    std::uint64_t allocated[2] = {};
    for (int i = 0; i < 2; ++i) {
        const fs::path bundle = dest(std::to_string(i)) / "Foo.vst3";
        const test::AllocationCount count;
        EXPECT_EQ(extractZip(i == 0 ? ordered : shuffled, L"Foo.vst3", bundle, false), true);
        allocated[i] = count.bytes();
        EXPECT_EQ(test::treeDigest(bundle), test::treeDigest(dest("0") / "Foo.vst3"));
        EXPECT_EQ(readFileText(bundle / "Contents/Resources/r19"), "resource 19");
    }
    if (!test::AllocationCount::counted()) {
        GTEST_SKIP() << "this build does not count allocations";
    }
    // The directory alone holds 1.3 MB of names.
    EXPECT_GT(allocated[0], 1300000u);
    EXPECT_LE(allocated[1], allocated[0] + allocated[0] / 2) << "in order: " << allocated[0];
}

// Links are judged together, whatever order the directory lists them in, by the check and the unpack
// alike: a chain of 42 links (l00 -> l01 -> ... -> l41 -> Contents) listed head first, where each link
// is made before the one it points to, is refused as when listed tail first (then l01 is the first
// listed that heads a chain of more than 40); so is a loop, whichever of its links comes first, and a
// link into one. Links listed before the refused one are made; the refused one never is.
TEST_F(ZipExtractionTest, LinksAreJudgedTogetherWhateverTheirOrder) {
    const auto chain = [](ZipBuilder& zip, bool headFirst) {
        for (int n = 0; n < 42; ++n) {
            const int i = headFirst ? n : 41 - n;
            char name[8];
            std::snprintf(name, sizeof name, "l%02d", i);
            char next[8];
            std::snprintf(next, sizeof next, "l%02d", i + 1);
            zip.link(std::string("P.vst3/") + name, i == 41 ? "Contents" : next);
        }
    };
    const struct {
        const char* shape;
        std::function<void(ZipBuilder&)> add;
        const char* refused;
        std::vector<const char*> made;
    } cases[] = {
        {"a chain of 42 listed head first", [&](ZipBuilder& z) { chain(z, true); }, "l00", {}},
        {"a chain of 42 listed tail first", [&](ZipBuilder& z) { chain(z, false); }, "l01", {"l41", "l02"}},
        {"a loop", [](ZipBuilder& z) { z.link("P.vst3/a", "b").link("P.vst3/b", "a"); }, "a", {}},
        {"a loop through a folder",
         [](ZipBuilder& z) { z.link("P.vst3/a", "Contents/b").link("P.vst3/Contents/b", "../a"); },
         "a",
         {}},
        {"a link into a loop",
         [](ZipBuilder& z) { z.link("P.vst3/into", "a").link("P.vst3/a", "b").link("P.vst3/b", "a"); },
         "into",
         {}},
        {"a link to itself",
         [](ZipBuilder& z) { z.link("P.vst3/ok", "Contents").link("P.vst3/self", "./self"); },
         "self",
         {"ok"}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "P.vst3";
        ZipBuilder builder(zip);
        builder.file("P.vst3/Contents/Info.plist", "plist");
        c.add(builder);
        builder.close();

        expectDamaged(
            zip, L"P.vst3", bundle,
            std::string("P.vst3/") + c.refused + ": its link target makes a chain of more than 40 links");
        EXPECT_FALSE(fs::exists(fs::symlink_status(bundle / c.refused)));
        EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "plist");
        for (const char* made : c.made) {
            EXPECT_TRUE(fs::is_symlink(bundle / made)) << made;
        }
    }
}

// A directory listed in another order than the entries lie in unpacks as that listing says, whatever
// order the entries are written in: of two damaged entries, the one listed first is named and what is
// listed before it is written; a link listed before an entry below it turns that entry away, and a
// file one below it stops the unpack; links are judged with all the others made; with removeMeta, an
// entry "x.meta" listed after "x" stays. Each package lists its entries last first.
TEST_F(ZipExtractionTest, ADirectoryOutOfFileOrderUnpacksAsItsListingSays) {
    const auto reversed = [this](const std::string& name, const std::function<void(ZipBuilder&)>& add) {
        const fs::path laid = zipPath(name + "-laid.zip");
        ZipBuilder zip(laid);
        add(zip);
        zip.close();
        const fs::path listed = zipPath(name + ".zip");
        test::reverseCentralDirectory(laid, listed);
        return listed;
    };

    const fs::path damaged = reversed("damaged", [](ZipBuilder& zip) {
        zip.file("first.txt", "first", 0644, true)
            .file("damagedA.bin", "AAAAAAAAAAAAAAAA", 0644, true)
            .file("middle.txt", "middle", 0644, true)
            .file("damagedB.bin", "BBBBBBBBBBBBBBBB", 0644, true)
            .file("last.txt", "last", 0644, true);
    });
    test::corruptStoredData(damaged, "AAAAAAAAAAAAAAAA");
    test::corruptStoredData(damaged, "BBBBBBBBBBBBBBBB");
    try {
        extractZip(damaged, L"", dest("damaged"), false);
        ADD_FAILURE() << "no exception";
    } catch (const DamagedArchiveError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The package '" + damaged.string() +
                      "' is damaged (damagedB.bin: its checksum does not match its data)");
    }
    EXPECT_EQ(readFileText(dest("damaged") / "last.txt"), "last");

    const fs::path linked = reversed("linked", [](ZipBuilder& zip) {
        zip.file("folder/below.txt", "below a link").file("sub/kept.txt", "kept").link("folder", "sub");
    });
    // A path through an archive's own link, and a file below a file, are damage in either listing:
    // found before anything is written, whatever order the writing would take.
    EXPECT_THROW(extractZip(linked, L"", dest("linked"), false), DamagedArchiveError);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest("linked") / "folder")));
    EXPECT_FALSE(fs::exists(dest("linked") / "sub"));

    // Listed l0 (to l1) first and l40 (to t) last: each is made before the link it points to, and l0
    // still heads a chain of 41 once all are made, as it would made the other way. A chain of 40 is made.
    for (const int links : {41, 40}) {
        const fs::path chain = reversed("chain" + std::to_string(links), [links](ZipBuilder& zip) {
            zip.file("t", "end");
            for (int i = links - 1; i >= 0; --i) {
                zip.link("l" + std::to_string(i), i == links - 1 ? "t" : "l" + std::to_string(i + 1));
            }
        });
        const fs::path unpacked = dest("chain" + std::to_string(links));
        if (links == 41) {
            EXPECT_THROW(extractZip(chain, L"", unpacked, false), DamagedArchiveError);
            EXPECT_FALSE(fs::exists(fs::symlink_status(unpacked / "l0")));
        } else {
            EXPECT_EQ(extractZip(chain, L"", unpacked, false), true);
            EXPECT_EQ(readFileText(unpacked / "l0"), "end");
        }
    }

    const fs::path fileAbove =
        reversed("file", [](ZipBuilder& zip) { zip.file("a/b", "below a file").file("a", "file"); });
    EXPECT_THROW(extractZip(fileAbove, L"", dest("file"), false), DamagedArchiveError);
    EXPECT_FALSE(fs::exists(dest("file") / "a"));

    const fs::path meta = reversed("meta", [](ZipBuilder& zip) {
        zip.file("a.bin.meta", "listed last").file("a.bin", "listed first").file("b.bin", "b");
    });
    EXPECT_EQ(extractZip(meta, L"", dest("meta"), true), true);
    EXPECT_EQ(readFileText(dest("meta") / "a.bin.meta"), "listed last");
    EXPECT_EQ(readFileText(dest("meta") / "a.bin"), "listed first");
}

// A large entry's file takes blocks only as its data comes, never ahead of it: ext4 lays out a file
// written in one go by itself, and a reservation ahead cost more system time than it saved. Seen at
// every read of the stored entry's data (a read hook): the blocks the file holds against the bytes read
// so far, which bound what can have been written.
TEST_F(ZipExtractionTest, ALargeEntryTakesNoBlocksAheadOfItsData) {
    constexpr std::uint64_t kMiB = 1u << 20;
    const std::string content = test::incompressibleBytes(16 * kMiB);
    ZipBuilder(zipPath()).file("big.bin", content, 0644, true).close();
    const fs::path root = dest("reserve");
    fs::create_directories(root);
    const test::SmallFileSystem small(root, 64 * kMiB);
    if (!small.mounted()) {
        GTEST_SKIP() << "a small file system cannot be mounted here: " << small.problem();
    }
    fs::create_directory(root / "data");

    const fs::path file = root / "data/big.bin";
    int readsWhileWriting = 0;
    int ahead = 0;
    {
        const ArchiveReadHookScope hook([&](zip_uint64_t offset) {
            struct stat info {};
            if (::stat(file.c_str(), &info) != 0) {
                return 0;
            }
            ++readsWhileWriting;
            // The entry's data begins a few bytes into the archive: no more than `offset` was read.
            ahead += static_cast<std::uint64_t>(info.st_blocks) * 512 > offset + 64 * 1024 ? 1 : 0;
            return 0;
        });
        EXPECT_EQ(extractZip(zipPath(), L"", root / "data", false), true);
    }
    ASSERT_GT(readsWhileWriting, 8);
    EXPECT_EQ(ahead, 0) << "blocks were taken ahead of the data";
    EXPECT_TRUE(readFileText(file) == content);
}

// An entry whose local header says something else than its directory entry (another name, checksum,
// size, compression method or encryption bit, as a damaged download can leave it) is damage: other
// tools would unpack another name or other bytes. A local header that defers its checksum and sizes
// to a data descriptor may leave them at zero, but gives no others. So is an entry whose data is longer or
// shorter than its size, stored or deflated, one without data bytes whose directory gives it a size or a
// checksum of data, and one whose method number no maker uses. Each fails the unpack as a damaged archive
// with the entry and what is wrong, and nothing of the entry is written. Headers that disagree are found
// before anything is written; damaged data when the entry is reached, and what came before stays.
TEST_F(ZipExtractionTest, EntriesWhoseHeadersOrDataDisagreeAreDamage) {
    using test::EntryField;
    using test::EntryHeader;
    const auto local = [](EntryField field, std::uint32_t delta) {
        return [field, delta](const fs::path& zip) {
            test::changeEntryField(
                zip, "Foo.vst3/Contents/Info.plist", field, [delta](std::uint32_t v) { return v + delta; },
                EntryHeader::Local);
        };
    };
    const auto both = [](EntryField field, std::uint32_t value) {
        return [field, value](const fs::path& zip) {
            test::changeEntryField(
                zip, "Foo.vst3/Contents/Info.plist", field, [value](std::uint32_t) { return value; },
                EntryHeader::Both);
        };
    };
    const auto sized = [](std::int32_t delta) {
        return [delta](const fs::path& zip) {
            test::changeEntryField(
                zip, "Foo.vst3/Contents/Info.plist", EntryField::Size,
                [delta](std::uint32_t v) { return v + static_cast<std::uint32_t>(delta); });
        };
    };
    const auto localField = [](std::size_t at, std::function<std::uint16_t(std::uint16_t)> change) {
        return [at, change](const fs::path& zip) {
            test::changeLocalField16(zip, "Foo.vst3/Contents/Info.plist", at, change);
        };
    };
    // The local header alone defers the field to a data descriptor (flag bit 3), yet gives it: not zero,
    // and not the directory's.
    const auto deferred = [&](EntryField field, std::uint32_t delta) {
        return [&, field, delta](const fs::path& zip) {
            localField(6,
                       [](std::uint16_t flags) { return static_cast<std::uint16_t>(flags | 0x0008); })(zip);
            local(field, delta)(zip);
        };
    };
    const auto zeroed = [](EntryField field) {
        return [field](const fs::path& zip) {
            test::changeEntryField(
                zip, "Foo.vst3/Contents/Info.plist", field, [](std::uint32_t) { return 0u; },
                EntryHeader::Local);
        };
    };
    const std::string differs = "its local header differs from its directory entry";
    const std::string longer = "its data is longer than its directory entry says";
    // libzip's reading of a stored entry finds it short.
    const std::string mismatch = "its data does not match its directory entry";
    const std::string noData = "it holds no data, but its directory gives it a size or a checksum";
    const struct {
        const char* damage;
        bool empty;  // the entry holds no data bytes
        bool stored;
        std::function<void(const fs::path&)> apply;
        std::string what;
    } cases[] = {
        {"a name that differs in the local header", false, false,
         [](const fs::path& zip) { test::changeLocalName(zip, "Foo.vst3/Contents/Info.plist", 9, 'B'); },
         "its local header names another file"},
        {"a local checksum that differs", false, false, local(EntryField::Crc, 1), differs},
        {"a local size that differs", false, false, local(EntryField::Size, 1), differs},
        {"a local compressed size that differs", false, false, local(EntryField::CompressedSize, 1), differs},
        {"a stored entry with a local checksum that differs", false, true, local(EntryField::Crc, 1),
         differs},
        {"a local method that differs", false, false,
         localField(8,
                    [](std::uint16_t method) { return static_cast<std::uint16_t>(method ^ ZIP_CM_DEFLATE); }),
         "its local header gives another compression method"},
        {"a local encryption bit the directory lacks", false, false,
         localField(6, [](std::uint16_t flags) { return static_cast<std::uint16_t>(flags | 1); }),
         "its local header and its directory entry disagree on its encryption"},
        {"a local strong-encryption bit the directory lacks", false, false,
         localField(6, [](std::uint16_t flags) { return static_cast<std::uint16_t>(flags | 0x40); }),
         "its local header and its directory entry disagree on its encryption"},
        {"a deferred local size that differs", false, false, deferred(EntryField::Size, 86), differs},
        {"a deferred local compressed size that differs", false, false,
         deferred(EntryField::CompressedSize, 1), differs},
        {"a deferred local checksum that differs", false, true, deferred(EntryField::Crc, 1), differs},
        // Zero stands for "in the descriptor" only where the flag says there is one.
        {"a local size of zero without a descriptor", false, false, zeroed(EntryField::Size), differs},
        {"a local checksum of zero without a descriptor", false, true, zeroed(EntryField::Crc), differs},
        {"a method number no maker uses", false, false,
         [](const fs::path& zip) { test::changeEntryMethod(zip, "Foo.vst3/Contents/Info.plist", 4104); },
         "uses compression method 4104, which does not exist"},
        // Deflated ones: DeflatedEntryThatDisagreesWithItsHeadersFailsTheUnpack.
        {"a stored entry longer than its size", false, true, sized(-1), longer},
        {"a stored entry shorter than its size", false, true, sized(1), mismatch},
        {"an empty stored entry with a local checksum", true, true, local(EntryField::Crc, 0x1234), differs},
        {"an empty stored entry claiming a checksum", true, true, both(EntryField::Crc, 0x1234), noData},
        {"an empty stored entry claiming a size", true, true, both(EntryField::Size, 5), noData},
        {"an empty deflated entry claiming a size", true, false,
         [&](const fs::path& zip) {
             test::changeEntryMethod(zip, "Foo.vst3/Contents/Info.plist", ZIP_CM_DEFLATE);
             both(EntryField::Size, 5)(zip);
         },
         noData},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        ZipBuilder(zip)
            .file("Foo.vst3/first.txt", "first")
            .file("Foo.vst3/Contents/Info.plist", c.empty ? "" : "the bundle's plist", 0644, c.stored)
            .file("Foo.vst3/last.txt", "last")
            .close();
        c.apply(zip);

        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
            ADD_FAILURE() << "no exception";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), "The package '" + zip.string() +
                                                 "' is damaged (Foo.vst3/Contents/Info.plist: " + c.what +
                                                 ")");
        }
        const bool headersDisagree = c.what.starts_with("its local header");
        if (headersDisagree) {
            EXPECT_FALSE(fs::exists(bundle / "first.txt"));
        } else {
            EXPECT_EQ(readFileText(bundle / "first.txt"), "first");
        }
        EXPECT_FALSE(fs::exists(bundle / "Contents/Info.plist"));
        EXPECT_FALSE(fs::exists(bundle / "Bontents"));
        EXPECT_FALSE(fs::exists(bundle / "last.txt"));
    }
}

// Where an entry goes and how it reads is what both its headers say, for every entry, under the prefix
// or not: a directory whose name (stored, or in a Unicode Path field that applies), compression
// method, encryption bit or size (a deferring local header's Zip64 field too) is not its local
// header's makes the package damaged. The check before an
// install refuses it, and the unpack refuses it before writing anything: never a bundle without the
// file its local header places in it, never "cannot unpack" for a method only the directory gives.
TEST_F(ZipExtractionTest, ADirectoryThatDisagreesWithALocalHeaderIsDamageBeforeAnythingIsWritten) {
    const std::string file = "Foo.vst3/Contents/MacOS/Foo";
    const auto build = [&](const fs::path& zip) {
        ZipBuilder(zip)
            .file("Foo.vst3/first.txt", "first")
            .file("Goo.vst3/other.txt", "another bundle's")
            .file(file, "the bundle's code", 0755)
            .close();
    };
    // A raw archive whose bundle file carries Unicode Path fields: the directory's, and the local
    // header's (none when empty).
    const auto unicode = [&](const std::string& central, const std::optional<std::string>& local) {
        return [=](const fs::path& zip) {
            test::RawZipEntry entry{"Foo.vst3/Contents/MacOS/F\x94\x94", "the bundle's code"};
            entry.centralExtra = central;
            entry.localExtra = local;
            test::writeRawZip(zip, {{"Foo.vst3/first.txt", "first"}, entry});
        };
    };
    const std::string stored = "Foo.vst3/Contents/MacOS/F\x94\x94";
    const std::string inBundle = test::unicodePathField("Foo.vst3/Contents/MacOS/Foo", stored);
    const std::string elsewhere = test::unicodePathField("Foo.vsT3/Contents/MacOS/Foo", stored);
    const std::string otherName = "its local header names another file";
    const auto utf8InLocalOnly = [](const std::string& name) {
        return [name](const fs::path& zip) {
            test::writeRawZip(zip, {{"Foo.vst3/first.txt", "first"}, {name, "the bundle's code", 0x800}});
            test::changeCentralField(zip, name, 8, 2, [](std::uint32_t flags) { return flags & ~0x800u; });
        };
    };
    // The bundle file written as to a pipe, its local Zip64 field giving a size of 100 bytes.
    const auto streamedZip64 = [&](bool zeroSizes) {
        return [=](const fs::path& zip) {
            test::RawZipEntry entry{file, "the bundle's code"};
            entry.descriptor = test::dataDescriptor(entry.content, true, true);
            entry.localZip64 = std::pair{100, 0};
            test::writeRawZip(zip, {{"Foo.vst3/first.txt", "first"}, entry});
            for (const test::EntryField field : {test::EntryField::CompressedSize, test::EntryField::Size}) {
                test::changeEntryField(
                    zip, file, field, [zeroSizes](std::uint32_t v) { return zeroSizes ? 0u : v; },
                    test::EntryHeader::Local);
            }
        };
    };
    struct Case {
        std::string damage;
        std::function<void(const fs::path&)> make;
        std::string entry;  // as the message names it: the directory's name
        std::string what;
    };
    std::vector<Case> cases{
        {"a directory name that moves the file out of the bundle",
         [&](const fs::path& zip) {
             build(zip);
             test::changeCentralName(zip, file, 6, 'T');
         },
         "Foo.vsT3/Contents/MacOS/Foo", otherName},
        {"a directory name that moves another bundle's file into it",
         [&](const fs::path& zip) {
             build(zip);
             test::changeCentralName(zip, "Goo.vst3/other.txt", 0, 'F');
         },
         "Foo.vst3/other.txt", otherName},
        {"a Unicode Path field in the directory only", unicode(elsewhere, ""), "Foo.vsT3/Contents/MacOS/Foo",
         otherName},
        {"Unicode Path fields that name other files", unicode(elsewhere, inBundle),
         "Foo.vsT3/Contents/MacOS/Foo", otherName},
        {"an encryption bit in the directory only",
         [&](const fs::path& zip) {
             build(zip);
             test::changeCentralField(zip, file, 8, 2, [](std::uint32_t flags) { return flags | 1; });
         },
         file, "its local header and its directory entry disagree on its encryption"},
        // Flagged, the local name is no UTF-8 another reader could take; the directory's reads "Föö".
        {"a UTF-8 flag in the local header only, on a name beyond ASCII", utf8InLocalOnly(stored),
         "Foo.vst3/Contents/MacOS/F\xc3\xb6\xc3\xb6", otherName},
        {"a UTF-8 flag in the local header only, on a name holding 0x80",
         utf8InLocalOnly("Foo.vst3/Contents/MacOS/F\x80"), "Foo.vst3/Contents/MacOS/F\xc3\x87", otherName},
        {"a deferred local Zip64 size that differs", streamedZip64(false), file,
         "its local header differs from its directory entry"},
        {"a deferred local Zip64 size that differs, the local sizes zero", streamedZip64(true), file,
         "its local header differs from its directory entry"},
        // Readers that take the field see one name, readers that do not see two.
        {"stored names that differ under Unicode Path fields that agree",
         [&](const fs::path& zip) {
             const std::string a = "Foo.vst3/Contents/MacOS/A";
             test::RawZipEntry entry{a, "the bundle's code"};
             entry.centralExtra = test::unicodePathField(file, a);
             entry.localExtra = test::unicodePathField(file, "Foo.vst3/Contents/MacOS/B");
             test::writeRawZip(zip, {{"Foo.vst3/first.txt", "first"}, entry});
             test::changeLocalName(zip, a, a.size() - 1, 'B');
         },
         file, otherName},
    };
    // Methods other tools write (Implode, bzip2, LZMA, zstd, PPMd...), given by the directory alone.
    for (const std::uint32_t method : {1, 6, 9, 12, 14, 93, 98}) {
        cases.push_back({"method " + std::to_string(method) + " in the directory only",
                         [&, method](const fs::path& zip) {
                             build(zip);
                             test::changeCentralField(zip, file, 10, 2,
                                                      [method](std::uint32_t) { return method; });
                         },
                         file, "its local header gives another compression method"});
    }
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        c.make(zip);
        const std::string message =
            "The package '" + zip.string() + "' is damaged (" + c.entry + ": " + c.what + ")";

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_TRUE(problem && problem->kind == PackageProblem::Kind::Damaged &&
                    problem->error.userDescription().message == utf8ToWide(message))
            << (problem ? problem->error.describe() : std::wstring(L"no problem"));
        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
            ADD_FAILURE() << "no exception";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not as damage: " << e.what();
        }
        EXPECT_FALSE(fs::exists(bundle / "first.txt"));
    }
    // Fields that agree name the file in the bundle.
    const fs::path zip = zipPath("agreeing.zip");
    unicode(inBundle, std::nullopt)(zip);
    EXPECT_FALSE(test::packageProblemAt(zip, L"Foo.vst3"));
    extractZip(zip, L"Foo.vst3", dest("agreeing") / "Foo.vst3", false);
    EXPECT_EQ(readFileText(dest("agreeing") / "Foo.vst3/Contents/MacOS/Foo"), "the bundle's code");
    // So do local extra fields longer than the directory's (padding some makers add).
    const fs::path padded = zipPath("padded.zip");
    test::RawZipEntry last{"Foo.vst3/last.txt", "last"};
    last.localExtra = std::string("\xfe\xca\xe8\x03", 4) + std::string(1000, '\0');
    test::writeRawZip(padded, {{"Foo.vst3/first.txt", "first"}, last});
    EXPECT_FALSE(test::packageProblemAt(padded, L"Foo.vst3"));
    extractZip(padded, L"Foo.vst3", dest("padded") / "Foo.vst3", false);
    EXPECT_EQ(readFileText(dest("padded") / "Foo.vst3/first.txt"), "first");
    EXPECT_EQ(readFileText(dest("padded") / "Foo.vst3/last.txt"), "last");
}

// Entries whose bytes are another's, or the directory's, are damage, found before anything is
// written: an entry whose local header and data lie inside another entry's data (each header agreeing
// with its record), an offset two records name, data that runs on into the directory, an offset at
// the directory, and a data descriptor (its signature, checksum and sizes: 8 bytes each for Zip64)
// that the next header or the directory cuts short.
TEST_F(ZipExtractionTest, EntriesThatShareTheirBytesAreDamage) {
    const std::string inner = "Foo.vst3/inner.txt";
    // The inner entry's local header and data, as an archive of it alone begins.
    const fs::path alone = zipPath("inner alone.zip");
    test::writeRawZip(alone, {{inner, "inside another entry"}});
    const std::string innerBytes = test::readArchiveBytes(alone).substr(0, 30 + inner.size() + 20);
    // An entry written as to a pipe followed by these descriptor bytes, then the inner entry unless
    // the streamed one is the last.
    const std::string streamedName = "Foo.vst3/streamed.bin";
    const std::string descriptor = test::dataDescriptor("streamed", true, false);
    const auto streamed = [&](const std::string& bytes, bool last,
                              std::optional<std::pair<std::uint64_t, std::uint64_t>> zip64) {
        return [=](const fs::path& zip) {
            test::RawZipEntry entry{streamedName, "streamed"};
            entry.descriptor = bytes;
            entry.localZip64 = zip64;
            std::vector<test::RawZipEntry> entries{{"Foo.vst3/first.txt", "first"}, entry};
            if (!last) {
                entries.push_back({inner, "after it"});
            }
            test::writeRawZip(zip, entries);
        };
    };
    const struct {
        const char* damage;
        std::function<void(const fs::path&)> make;
        std::string entry;
        std::string what;
    } cases[] = {
        {"an entry inside another's data",
         [&](const fs::path& zip) {
             const std::string outer = "Foo.vst3/outer.bin";
             test::writeRawZip(zip, {{"Foo.vst3/first.txt", "first"}, {outer, innerBytes}, {inner, "x"}});
             // The inner record now names the copy of its header within the outer entry's data.
             const std::size_t outerData =
                 test::findEntryHeaders(test::readArchiveBytes(zip), outer).local + 30 + outer.size();
             test::changeCentralField(zip, inner, 42, 4,
                                      [&](std::uint32_t) { return static_cast<std::uint32_t>(outerData); });
         },
         inner, "its data overlaps another entry's"},
        {"an offset named twice",
         [&](const fs::path& zip) {
             ZipBuilder(zip).file("Foo.vst3/first.txt", "first").file(inner, "named twice").close();
             test::repeatCentralRecord(zip, inner, 1);
         },
         inner, "its data overlaps another entry's"},
        {"data that runs into the directory",
         [&](const fs::path& zip) {
             ZipBuilder(zip)
                 .file("Foo.vst3/first.txt", "first")
                 .file(inner, "the last data", 0644, true)
                 .close();
             for (const test::EntryField field : {test::EntryField::CompressedSize, test::EntryField::Size}) {
                 test::changeEntryField(zip, inner, field, [](std::uint32_t size) { return size + 16; });
             }
         },
         inner, "its data overlaps the archive's directory"},
        {"an offset at the directory itself",
         [&](const fs::path& zip) {
             ZipBuilder(zip).file("Foo.vst3/first.txt", "first").file(inner, "the last data").close();
             const std::string bytes = test::readArchiveBytes(zip);
             const std::uint32_t directory = test::littleEndian32(bytes, bytes.size() - 22 + 16);
             test::changeCentralField(zip, inner, 42, 4, [directory](std::uint32_t) { return directory; });
         },
         inner, "its data overlaps the archive's directory"},
        // An entry's data descriptor is its own: the next header or the directory begins after it.
        {"a header where the descriptor should be", streamed("", false, std::nullopt), inner,
         "its data overlaps another entry's"},
        {"a header inside the descriptor's sizes", streamed(descriptor.substr(0, 12), false, std::nullopt),
         inner, "its data overlaps another entry's"},
        {"a header inside a Zip64 descriptor's sizes", streamed(descriptor, false, std::pair{0, 0}), inner,
         "its data overlaps another entry's"},
        {"the directory where the last descriptor should be", streamed("", true, std::nullopt), streamedName,
         "its data overlaps the archive's directory"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path destination = dest(std::to_string(number));
        c.make(zip);
        const std::string message =
            "The package '" + zip.string() + "' is damaged (" + c.entry + ": " + c.what + ")";

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_TRUE(problem && problem->kind == PackageProblem::Kind::Damaged &&
                    problem->error.userDescription().message == utf8ToWide(message))
            << (problem ? problem->error.describe() : std::wstring(L"no problem"));
        try {
            extractZip(zip, L"", destination, false);
            ADD_FAILURE() << "no exception";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not as damage: " << e.what();
        }
        EXPECT_FALSE(fs::exists(destination / "Foo.vst3/first.txt"));
    }
}

// A deflated entry that 65,535 directory records name, all at its one offset, is refused as damaged
// before it is inflated even once; unpacked record by record, it would be inflated and written over
// itself 65,535 times.
TEST_F(ZipExtractionTest, ManyRecordsOfOneEntryAreRefusedBeforeItIsInflated) {
    const std::string name = "Foo.vst3/Contents/MacOS/Foo";
    std::string code;
    while (code.size() < (16 << 10)) {
        code += "instruction " + std::to_string(code.size() % 1009) + "\n";
    }
    ZipBuilder(zipPath()).file(name, code, 0755).close();
    test::repeatCentralRecord(zipPath(), name, 65534);
    const std::string message = "The package '" + zipPath().string() + "' is damaged (" + name +
                                ": its data overlaps another entry's)";

    const std::optional<PackageProblem> problem = test::packageProblemAt(zipPath(), L"Foo.vst3");
    EXPECT_TRUE(problem && problem->kind == PackageProblem::Kind::Damaged &&
                problem->error.userDescription().message == utf8ToWide(message))
        << (problem ? problem->error.describe() : std::wstring(L"no problem"));
    try {
        extractZip(zipPath(), L"Foo.vst3", dest() / "Foo.vst3", false);
        ADD_FAILURE() << "no exception";
    } catch (const DamagedArchiveError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not as damage: " << e.what();
    }
    EXPECT_FALSE(fs::exists(dest() / "Foo.vst3/Contents/MacOS/Foo"));
}

// An archive reads one way only: of the end records in its tail exactly one gives a directory whose
// records fill it, and that directory ends where its end record (or Zip64 end record) begins and holds
// the records it says, and its end record is the last signature in the file, which other readers take
// whatever its fields say. A second one lets the unpack take one directory while the check, or another
// tool, takes the other: damage, found before anything is written.
TEST_F(ZipExtractionTest, AnArchiveThatReadsMoreThanOneWayIsDamage) {
    const std::string plist = "Foo.vst3/Contents/Info.plist";
    const std::string code = "Foo.vst3/Contents/MacOS/Foo";
    // Two products of one size and checksum: each directory's record holds for either.
    const std::string productA = "product A....";
    const std::string productB =
        "product B" + test::checksumSuffix("product B", test::rawZipChecksum(productA));
    // The first directory, followed by an end record whose comment holds a second directory and its
    // end record; the first names product A under codeInFirst's local header, the second product B.
    const auto twoDirectories = [&](const std::string& codeInFirst) {
        return [=](const fs::path& zip) {
            std::string bytes = test::localHeaderBytes(plist, "plist") + "plist";
            const auto atA = static_cast<std::uint32_t>(bytes.size());
            bytes += test::localHeaderBytes(codeInFirst, productA) + productA;
            const auto atB = static_cast<std::uint32_t>(bytes.size());
            bytes += test::localHeaderBytes(code, productB) + productB;
            const std::string first =
                test::centralRecordBytes(plist, "plist", 0) + test::centralRecordBytes(code, productA, atA);
            const std::string second =
                test::centralRecordBytes(plist, "plist", 0) + test::centralRecordBytes(code, productB, atB);
            const auto firstAt = static_cast<std::uint32_t>(bytes.size());
            const auto secondAt = static_cast<std::uint32_t>(firstAt + first.size() + 22);
            bytes += first + test::endRecordBytes(2, static_cast<std::uint32_t>(first.size()), firstAt,
                                                  static_cast<std::uint16_t>(second.size() + 22));
            bytes += second + test::endRecordBytes(2, static_cast<std::uint32_t>(second.size()), secondAt);
            test::writeArchiveBytes(zip, bytes);
        };
    };
    const auto build = [&](const fs::path& zip) {
        ZipBuilder(zip).file(plist, "plist").file(code, "the bundle's code", 0755).close();
    };
    const auto changeEnd = [](const fs::path& zip,
                              const std::function<void(std::string&, std::size_t)>& change) {
        std::string bytes = test::readArchiveBytes(zip);
        change(bytes, bytes.size() - 22);
        test::writeArchiveBytes(zip, bytes);
    };
    const auto put16 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    const std::string twoWays = "the archive holds more than one directory";
    // The entries and their directory, then an end record whose comment is `comment`.
    const auto commented = [&](const std::string& comment) {
        return [=](const fs::path& zip) {
            build(zip);
            changeEnd(zip, [&](std::string& bytes, std::size_t end) {
                put16(bytes, end + 20, static_cast<std::uint32_t>(comment.size()));
                bytes += comment;
            });
        };
    };
    // An empty directory's end record with one field that libzip and bsdtar look at changed (the byte
    // at `at` to `value`): bsdtar, unzip and Python's zipfile still take it, being the last, or read
    // the local headers from the start.
    const auto notForLibzip = [](std::size_t at, char value) {
        std::string bytes = test::endRecordBytes(0, 0, 0);
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* damage;
        std::function<void(const fs::path&)> make;
        std::string what;
    } cases[] = {
        {"an end record's signature in the comment", commented("Made by hand; PK\x05\x06 is only text here."),
         twoWays},
        {"an end record in the comment whose own comment runs past the file", commented(notForLibzip(20, 1)),
         twoWays},
        {"an end record in the comment on another disk", commented(notForLibzip(4, 1)), twoWays},
        {"an end record in the comment whose directory begins on another disk", commented(notForLibzip(6, 1)),
         twoWays},
        {"an end record in the comment counting entries on this disk apart from the total",
         commented(notForLibzip(8, 1)), twoWays},
        {"a signature in the file's last 21 bytes", commented(std::string("PK\x05\x06", 4) + "cut short"),
         twoWays},
        {"a second directory in the end record's comment", twoDirectories(code), twoWays},
        {"a second directory, and a local header naming another file in the first",
         twoDirectories("Foo.vst3/Contents/MacOS/Fox"), twoWays},
        {"an empty end record in the comment",
         [&](const fs::path& zip) {
             build(zip);
             changeEnd(zip, [&](std::string& bytes, std::size_t end) {
                 put16(bytes, end + 20, 22);
                 bytes += test::endRecordBytes(0, 0, 0);
             });
         },
         twoWays},
        // An empty directory's end record counts as data only inside an entry's data.
        {"an empty end record in the comment of the directory's last record",
         [&](const fs::path& zip) {
             std::string bytes = test::localHeaderBytes(plist, "plist") + "plist";
             std::string directory =
                 test::centralRecordBytes(plist, "plist", 0) + test::endRecordBytes(0, 0, 0);
             put16(directory, 32, 22);
             const auto directoryAt = static_cast<std::uint32_t>(bytes.size());
             bytes += directory +
                      test::endRecordBytes(1, static_cast<std::uint32_t>(directory.size()), directoryAt);
             test::writeArchiveBytes(zip, bytes);
         },
         twoWays},
        {"an empty end record across the end of an entry's data",
         [&](const fs::path& zip) {
             const std::string data = "plist" + test::endRecordBytes(0, 0, 0).substr(0, 12);
             std::string bytes =
                 test::localHeaderBytes(plist, data) + data + test::endRecordBytes(0, 0, 0).substr(12);
             const std::string directory = test::centralRecordBytes(plist, data, 0);
             const auto directoryAt = static_cast<std::uint32_t>(bytes.size());
             bytes += directory +
                      test::endRecordBytes(1, static_cast<std::uint32_t>(directory.size()), directoryAt);
             test::writeArchiveBytes(zip, bytes);
         },
         twoWays},
        {"an end record whose counts and size leave out the last record",
         [&](const fs::path& zip) {
             build(zip);
             const std::size_t record = test::findEntryHeaders(test::readArchiveBytes(zip), code).central;
             changeEnd(zip, [&](std::string& bytes, std::size_t end) {
                 put16(bytes, end + 8, 1);
                 put16(bytes, end + 10, 1);
                 const auto size = static_cast<std::uint32_t>(record - test::littleEndian32(bytes, end + 16));
                 put16(bytes, end + 12, size);
                 put16(bytes, end + 14, 0);
             });
         },
         "the archive's directory does not end where its end record begins"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        c.make(zip);
        expectDamaged(zip, L"Foo.vst3", bundle, plist + ": " + c.what);
        EXPECT_FALSE(fs::exists(bundle));
    }

    // The only end record is one some reader takes otherwise, or does not find: with a Zip64 end
    // record (changed by `change`: the record at 0, its locator at 56, the plain end record at 76)
    // that Python's zipfile does not find right before the locator, that bsdtar passes over for the
    // plain one, or whose plain end record gives another value that unzip takes; or an end record
    // further from the file's end than bsdtar looks.
    const auto zip64 = [&](const std::function<void(std::string&)>& change) {
        std::string bytes = test::localHeaderBytes(plist, "plist") + "plist";
        const std::string directory = test::centralRecordBytes(plist, "plist", 0);
        const std::size_t directoryAt = bytes.size();
        bytes += directory;
        std::string end = test::zip64EndBytes(bytes.size(), 1, directory.size(), directoryAt);
        change(end);
        return bytes + end;
    };
    const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    const fs::path far = zipPath("far.zip");
    build(far);
    changeEnd(far, [&](std::string& bytes, std::size_t end) {
        put16(bytes, end + 20, 16384);
        bytes += std::string(16384, 'x');
    });
    const struct {
        const char* layout;
        std::string bytes;
    } unread[] = {
        {"a Zip64 end record with extensible data", zip64([&](std::string& end) {
             end.insert(56, "more");
             put32(end, 4, 48);
         })},
        {"a Zip64 end record whose size field is not its length",
         zip64([&](std::string& end) { put32(end, 4, 45); })},
        {"a Zip64 locator counting no disks", zip64([&](std::string& end) { put32(end, 56 + 16, 0); })},
        {"a plain end record giving the directory's offset otherwise",
         zip64([&](std::string& end) { put32(end, 76 + 16, 1); })},
        {"a plain end record counting entries otherwise",
         zip64([&](std::string& end) { put16(end, 76 + 10, 2); })},
        {"an end record 16 KiB from the end", test::readArchiveBytes(far)},
    };
    for (const auto& c : unread) {
        SCOPED_TRACE(c.layout);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        test::writeArchiveBytes(zip, c.bytes);
        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_TRUE(problem && problem->kind == PackageProblem::Kind::Damaged)
            << (problem ? wideToUtf8(problem->error.describe()) : std::string("no problem"));
        EXPECT_THROW(extractZip(zip, L"Foo.vst3", bundle, false), DamagedArchiveError);
        EXPECT_FALSE(fs::exists(bundle));
    }
    // Just inside what bsdtar searches, it installs.
    const fs::path near = zipPath("near.zip");
    build(near);
    changeEnd(near, [&](std::string& bytes, std::size_t end) {
        put16(bytes, end + 20, 16384 - 23);
        bytes += std::string(16384 - 23, 'x');
    });
    EXPECT_FALSE(test::packageProblemAt(near, L"Foo.vst3"));
}

// bsdtar, unzip and Python's zipfile take the last end record in the file whatever its fields say
// (and read its directory where it would end at that record, whatever its offsets say); libzip takes
// one it can read. A package with an end record after the one its directory is read by reads two
// ways: two packages `zip -r` wrote, joined (either first, of unequal and of equal sizes), a second
// package appended with offsets from the file's start and its end record changed in one field
// libzip looks at, and a Zip64 package with a copy of its plain end record appended (which bsdtar and
// unzip cannot read at all). None is installed, from either directory.
TEST_F(ZipExtractionTest, AnEndRecordAfterTheOneReadIsDamage) {
    if (std::system("command -v zip > /dev/null") != 0) {
        FAIL() << "zip is not installed";
    }
    const auto written = [&](const std::string& name, const std::string& code, bool zip64) {
        const std::string folder = "source-" + name;
        temp_.writeFile(folder + "/Foo.vst3/Contents/Info.plist", "the bundle's plist");
        temp_.writeFile(folder + "/Foo.vst3/Contents/MacOS/Foo", code);
        const fs::path zip = zipPath(name + ".zip");
        const std::string command = "cd '" + (temp_.path() / folder).string() + "' && zip -q -r -X " +
                                    (zip64 ? "-fz '" : "'") + zip.string() + "' Foo.vst3";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return test::readArchiveBytes(zip);
    };
    const std::string a = written("a", "product A", false);
    const std::string b = written("b", "product B, a larger one", false);
    const std::string c = written("c", "product C", false);
    const std::string zip64 = written("zip64", "product Z", true);
    ASSERT_EQ(a.size(), c.size());
    ASSERT_NE(a.size(), b.size());
    const auto put = [](std::string& bytes, std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    // B after A, its offsets counted from the file's start; then change(B, where its end record is,
    // its count).
    const auto appended = [&](const std::function<void(std::string&, std::size_t, std::uint16_t)>& change) {
        std::string moved = b;
        const std::size_t end = moved.size() - 22;
        const std::uint16_t count = test::littleEndian16(moved, end + 10);
        std::size_t at = test::littleEndian32(moved, end + 16);
        for (std::uint16_t i = 0; i < count; ++i) {
            put(moved, at + 42, static_cast<std::uint32_t>(test::littleEndian32(moved, at + 42) + a.size()),
                4);
            at += 46u + test::littleEndian16(moved, at + 28) + test::littleEndian16(moved, at + 30) +
                  test::littleEndian16(moved, at + 32);
        }
        put(moved, end + 16, static_cast<std::uint32_t>(test::littleEndian32(moved, end + 16) + a.size()), 4);
        change(moved, end, count);
        return a + moved;
    };
    const struct {
        const char* layout;
        std::string bytes;
    } cases[] = {
        {"cat A B", a + b},
        {"cat B A", b + a},
        {"cat A C, of equal sizes", a + c},
        {"cat C A, of equal sizes", c + a},
        {"B appended, its end record's comment 5 bytes past the file's end",
         appended([&](std::string& bytes, std::size_t end, std::uint16_t) { put(bytes, end + 20, 5, 2); })},
        {"B appended, its end record counting one entry too few",
         appended([&](std::string& bytes, std::size_t end, std::uint16_t count) {
             put(bytes, end + 8, count - 1, 2);
             put(bytes, end + 10, count - 1, 2);
         })},
        {"B appended, its end record counting no entries on this disk",
         appended([&](std::string& bytes, std::size_t end, std::uint16_t) { put(bytes, end + 8, 0, 2); })},
        {"B appended, its end record placing its directory on disk 1",
         appended([&](std::string& bytes, std::size_t end, std::uint16_t) { put(bytes, end + 6, 1, 2); })},
        {"a Zip64 package with a copy of its end record appended", zip64 + zip64.substr(zip64.size() - 22)},
    };
    int number = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.layout);
        const fs::path zip = zipPath("joined-" + std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        test::writeArchiveBytes(zip, row.bytes);
        expectDamaged(zip, L"Foo.vst3", bundle, "Foo.vst3/: the archive holds more than one directory");
        EXPECT_FALSE(fs::exists(bundle));
    }
    // Each part alone installs.
    for (const std::string* alone : {&a, &b, &zip64}) {
        const fs::path zip = zipPath("alone.zip");
        test::writeArchiveBytes(zip, *alone);
        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_FALSE(problem) << problem->error.describe();
    }
}

// What readers take as one directory stays one: a comment after the end record (one without an end
// record's signature: readers take the last signature), records listed out of the order of their data, and a
// local header's offset and the directory's place given in Zip64 fields.
TEST_F(ZipExtractionTest, OneDirectoryReadsWhereverItsFieldsPlaceIt) {
    const std::string plist = "Foo.vst3/Contents/Info.plist";
    const std::string code = "Foo.vst3/Contents/MacOS/Foo";
    const std::string codeBytes = "the bundle's code";
    // Both entries' local headers and data, and where the code's begins.
    std::string entries = test::localHeaderBytes(plist, "plist") + "plist";
    const auto codeAt = static_cast<std::uint32_t>(entries.size());
    entries += test::localHeaderBytes(code, codeBytes) + codeBytes;
    const auto directoryAt = static_cast<std::uint32_t>(entries.size());
    const auto withEnd = [&](const std::string& directory, const std::string& comment) {
        return entries + directory +
               test::endRecordBytes(2, static_cast<std::uint32_t>(directory.size()), directoryAt,
                                    static_cast<std::uint16_t>(comment.size())) +
               comment;
    };
    const std::string inOrder =
        test::centralRecordBytes(plist, "plist", 0) + test::centralRecordBytes(code, codeBytes, codeAt);
    const std::string zip64Offset =
        test::centralRecordBytes(plist, "plist", 0) +
        test::centralRecordBytes(code, codeBytes, 0xFFFFFFFF, test::zip64OffsetField(codeAt));
    const struct {
        const char* layout;
        std::string bytes;
    } cases[] = {
        {"a comment after the end record", withEnd(inOrder, "Made by hand.")},
        {"records out of the order of their data", withEnd(test::centralRecordBytes(code, codeBytes, codeAt) +
                                                               test::centralRecordBytes(plist, "plist", 0),
                                                           "")},
        {"an offset in a Zip64 field, the directory in a Zip64 end record",
         entries + zip64Offset +
             test::zip64EndBytes(directoryAt + zip64Offset.size(), 2, zip64Offset.size(), directoryAt)},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        test::writeArchiveBytes(zip, c.bytes);

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_FALSE(problem) << problem->error.describe();
        extractZip(zip, L"Foo.vst3", bundle, false);
        EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "plist");
        EXPECT_EQ(readFileText(bundle / "Contents/MacOS/Foo"), codeBytes);
    }
}

// Archives as the tools that make packages write them unpack whole: Info-ZIP's zip as the sample
// catalogue and the installer archive are made (links kept) and with Zip64 fields forced, bsdtar
// deflating and storing (data descriptors after the data), both writing into a pipe, bsdtar writing to
// standard output (which pads what follows the end record), bsdtar given the bundle as "./Foo.vst3", and
// libzip. Each gives the same tree: contents, an executable's mode, an empty file and a link (but from
// Info-ZIP into a pipe, which cannot stream one).
TEST_F(ZipExtractionTest, ArchivesFromEveryWriterUnpack) {
    const fs::path source = temp_.makeFolder("source");
    std::string code;
    for (int i = 0; code.size() < (300 << 10); ++i) {
        code += "instruction " + std::to_string(i * 7919 % 1009) + "\n";
    }
    temp_.writeFile("source/Foo.vst3/Contents/Info.plist", "the bundle's plist");
    temp_.writeFile("source/Foo.vst3/Contents/MacOS/Foo", code, 0755);
    temp_.writeFile("source/Foo.vst3/Contents/Resources/empty.txt", "");
    fs::create_directory_symlink("MacOS", source / "Foo.vst3/Contents/Current");
    const std::string in = "cd '" + source.string() + "' && ";
    const struct {
        const char* writer;
        const char* tool;
        std::string command;  // %s: the archive
        bool link = true;
    } writers[] = {
        {"zip", "zip", in + "zip -q -r -X -y '%s' Foo.vst3"},
        {"zip with Zip64 fields", "zip", in + "zip -q -r -X -y -fz '%s' Foo.vst3"},
        {"bsdtar", "bsdtar", in + "bsdtar --format zip -cf '%s' Foo.vst3"},
        {"bsdtar given dot-slash", "bsdtar", in + "bsdtar --format zip -cf '%s' ./Foo.vst3"},
        {"bsdtar storing", "bsdtar",
         in + "bsdtar --format zip --options zip:compression=store -cf '%s' Foo.vst3"},
        // Into a pipe, where the sizes follow each entry's data in a descriptor.
        {"bsdtar into a pipe", "bsdtar", in + "bsdtar --format zip -cf - Foo.vst3 | cat > '%s'"},
        {"zip into a pipe", "zip", in + "zip -q -r -X - Foo.vst3 -x Foo.vst3/Contents/Current | cat > '%s'",
         false},
        {"bsdtar to a pipe, which pads what follows the end record", "bsdtar",
         in + "bsdtar --format zip -cf - Foo.vst3 > '%s'"},
        {"libzip", nullptr, {}},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        const fs::path zip = zipPath(std::string(w.writer) + ".zip");
        if (w.tool == nullptr) {
            ZipBuilder(zip)
                .file("Foo.vst3/Contents/Info.plist", "the bundle's plist")
                .file("Foo.vst3/Contents/MacOS/Foo", code, 0755)
                .file("Foo.vst3/Contents/Resources/empty.txt", "")
                .link("Foo.vst3/Contents/Current", "MacOS")
                .close();
        } else {
            if (std::system(("command -v " + std::string(w.tool) + " > /dev/null").c_str()) != 0) {
                ADD_FAILURE() << w.tool << " is not installed";
                continue;
            }
            char command[1024];
            std::snprintf(command, sizeof command, w.command.c_str(), zip.c_str());
            ASSERT_EQ(std::system(command), 0) << command;
        }
        const fs::path bundle = dest(w.writer) / "Foo.vst3";

        EXPECT_FALSE(test::packageProblemAt(zip, L"Foo.vst3"));
        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }

        EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "the bundle's plist");
        EXPECT_TRUE(readFileText(bundle / "Contents/MacOS/Foo") == code);
        EXPECT_EQ(fileMode(bundle / "Contents/MacOS/Foo"), 0755u);
        EXPECT_TRUE(fs::is_regular_file(bundle / "Contents/Resources/empty.txt"));
        EXPECT_EQ(fs::file_size(bundle / "Contents/Resources/empty.txt"), 0u);
        if (w.link) {
            EXPECT_EQ(fs::read_symlink(bundle / "Contents/Current"), "MacOS");
        }
    }
}

// An empty zip file is one end record: stored in a package (as every writer below stores it), or inside
// a stored text file, it lies in an entry's data before the package's own end record. Every reader
// takes the package's directory (those that search back from the end take the last end record, libzip
// the one whose entries span the most bytes): such a package installs, the empty zip as its bytes.
TEST_F(ZipExtractionTest, PackagesHoldingAnEmptyZipInstall) {
    const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    const std::string notes = "Notes.\n" + emptyZip + "\nThe end.\n";
    const fs::path source = temp_.makeFolder("source");
    temp_.writeFile("source/Foo.vst3/Contents/Info.plist", "the bundle's plist");
    temp_.writeFile("source/Foo.vst3/Contents/Resources/empty.zip", emptyZip);
    temp_.writeFile("source/Foo.vst3/Contents/Resources/notes.txt", notes);
    const std::string in = "cd '" + source.string() + "' && ";
    const std::string python =
        "import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for folder, _, names in sorted(os.walk('Foo.vst3')):\n"
        "        for name in sorted(names):\n"
        "            z.write(os.path.join(folder, name))\n";
    const struct {
        const char* writer;
        const char* tool;      // null: the test's own builder
        std::string command;   // %s: the archive
        bool required = true;  // a tool of the package list, not merely one this machine may have
    } writers[] = {
        {"Info-ZIP at its default level", "zip", in + "zip -q -r -X '%s' Foo.vst3"},
        {"Info-ZIP storing", "zip", in + "zip -q -r -X -0 '%s' Foo.vst3"},
        {"Python zipfile, storing by default", "python3", in + "python3 -c \"" + python + "\" '%s'"},
        {"jar storing", "jar", in + "jar cf0 '%s' Foo.vst3", false},
        {"7-Zip copying", "7z", in + "7z a -tzip -mm=Copy '%s' Foo.vst3 > /dev/null", false},
        {"libzip storing", nullptr, {}},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        const fs::path zip = zipPath(std::string(w.writer) + ".zip");
        if (w.tool == nullptr) {
            ZipBuilder(zip)
                .file("Foo.vst3/Contents/Info.plist", "the bundle's plist")
                .file("Foo.vst3/Contents/Resources/empty.zip", emptyZip, 0644, true)
                .file("Foo.vst3/Contents/Resources/notes.txt", notes, 0644, true)
                .close();
        } else {
            if (std::system(("command -v " + std::string(w.tool) + " > /dev/null").c_str()) != 0) {
                if (w.required) {
                    ADD_FAILURE() << w.tool << " is not installed";
                } else {
                    std::printf("[ SKIPPED  ] %s: %s is not installed\n", w.writer, w.tool);
                }
                continue;
            }
            char command[2048];
            std::snprintf(command, sizeof command, w.command.c_str(), zip.c_str());
            ASSERT_EQ(std::system(command), 0) << command;
        }
        // The empty zip lies in the package as it is, within the tail readers search.
        const std::string bytes = test::readArchiveBytes(zip);
        const std::size_t inside = bytes.find(emptyZip);
        ASSERT_NE(inside, std::string::npos);
        ASSERT_LT(bytes.size() - inside, 0x10000u);
        const fs::path bundle = dest(w.writer) / "Foo.vst3";

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_FALSE(problem) << problem->error.describe();
        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "the bundle's plist");
        EXPECT_TRUE(readFileText(bundle / "Contents/Resources/empty.zip") == emptyZip);
        EXPECT_TRUE(readFileText(bundle / "Contents/Resources/notes.txt") == notes);
    }
}

// Layouts that makers write and a reader meets rarely check and unpack whole: entries streamed with
// data descriptors (signed or not, Zip64 ones with 8-byte sizes, an empty one), a directory that
// does not list entries in the order of their data, a local header's offset given in a Zip64 field,
// and a local header whose extra fields are longer than its first read takes in.
TEST_F(ZipExtractionTest, LayoutsWritersUseCheckAndUnpack) {
    using test::RawZipEntry;
    const auto streamed = [](const std::string& name, const std::string& content, bool signature,
                             bool zip64) {
        RawZipEntry entry{name, content};
        entry.descriptor = test::dataDescriptor(content, signature, zip64);
        if (zip64) {
            entry.localZip64 = std::pair{0, 0};
        }
        return entry;
    };
    const std::string forged("checksum reads as a signature /\x1b\r\x1e", 34);
    ASSERT_EQ(test::rawZipChecksum(forged), 0x08074b50u);
    RawZipEntry farOffset{"Foo.vst3/Contents/Info.plist", "the bundle's plist"};
    farOffset.offsetInZip64 = true;
    // Read alone, as the data before the next header is long.
    RawZipEntry longExtra{"Foo.vst3/Contents/MacOS/Foo", std::string(16 << 10, 'c')};
    longExtra.localExtra = std::string("\xfe\xca\xe8\x03", 4) + std::string(1000, 'x');
    const struct {
        const char* layout;
        std::vector<RawZipEntry> entries;
        bool reversed = false;  // the directory lists them last to first
    } cases[] = {
        {"descriptors with and without a signature",
         {streamed("Foo.vst3/a.txt", "signed", true, false),
          streamed("Foo.vst3/b.txt", "unsigned", false, false),
          streamed("Foo.vst3/empty.txt", "", true, false),
          {"Foo.vst3/plain.txt", "plain"}}},
        {"Zip64 descriptors",
         {streamed("Foo.vst3/a.txt", "signed", true, true),
          streamed("Foo.vst3/b.txt", "unsigned", false, true),
          {"Foo.vst3/plain.txt", "plain"}}},
        // A descriptor without a signature then begins as one with a signature does.
        {"a checksum that reads as the descriptor's signature",
         {streamed("Foo.vst3/a.txt", forged, false, false),
          streamed("Foo.vst3/b.txt", forged, true, false),
          {"Foo.vst3/plain.txt", "plain"}}},
        {"a directory out of file order",
         {{"Foo.vst3/a.txt", "first"}, {"Foo.vst3/b.txt", "second"}, {"Foo.vst3/c.txt", "third"}},
         true},
        {"an offset in a Zip64 field", {{"Foo.vst3/first.txt", "first"}, farOffset}},
        {"1,004 bytes of local extra fields", {longExtra, {"Foo.vst3/last.txt", "last"}}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        test::writeRawZip(zip, c.entries);
        if (c.reversed) {
            test::reverseCentralRecords(zip);
        }
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_FALSE(problem) << problem->error.describe();
        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        for (const RawZipEntry& entry : c.entries) {
            EXPECT_TRUE(readFileText(bundle.parent_path() / entry.name) == entry.content) << entry.name;
        }
    }
}

TEST_F(ZipExtractionTest, UnreadableArchivesAreReportedWithTheirPath) {
    temp_.writeFile("not-a-zip.zip", "plain text, no archive");
    temp_.makeFolder("folder.zip");
    // Where a system call failed, its reason follows.
    const std::pair<const char*, std::string> cases[] = {
        {"not-a-zip.zip", ""}, {"folder.zip", ""}, {"missing.zip", ": No such file or directory"}};
    for (const auto& [name, reason] : cases) {
        try {
            extractZip(zipPath(name), L"", dest(), false);
            FAIL() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to read zip file: '" + zipPath(name).string() + "'" + reason);
        }
    }
    EXPECT_FALSE(fs::exists(dest()));
}

TEST_F(ZipExtractionTest, OpenArchiveCanBeExtractedByTheCaller) {
    ZipBuilder zip(zipPath());
    zip.file("Contents/Info.plist", "plist", 0666).file("Contents/MacOS/App", "app", 0777);
    zip.close();

    ZipArchive archive = openZipArchive(zipPath());
    extractZipEntries(archive, zipPath(), L"", dest("Installer.app"), false);

    EXPECT_EQ(zip_get_num_entries(archive.get(), 0), 2);  // still open
    EXPECT_EQ(fileMode(dest("Installer.app/Contents/MacOS/App")), 0755u);
    EXPECT_EQ(fileMode(dest("Installer.app/Contents/Info.plist")), 0644u);
    EXPECT_TRUE(closeZipArchive(std::move(archive)));
}

// Every folder on an entry's way is a folder: a file or link at such a place, before or after the
// entry whose path needs it, makes the package damaged before anything is written, anywhere in the
// archive, however the names are spelled.
TEST_F(ZipExtractionTest, AFileWhereAnotherEntrysPathNeedsAFolderIsDamage) {
    const std::string clash = "a file and a folder have the same name";
    const std::string inTheWay = "a file or link stands where its path needs a folder";
    const struct {
        const char* shape;
        std::function<void(ZipBuilder&)> add;
        std::string detail;
    } cases[] = {
        {"the file first",
         [](ZipBuilder& z) { z.file("Foo.vst3/Contents/a", "file").file("Foo.vst3/Contents/a/b", "below"); },
         "Foo.vst3/Contents/a/b: " + inTheWay},
        {"the file after",
         [](ZipBuilder& z) { z.file("Foo.vst3/Contents/a/b", "below").file("Foo.vst3/Contents/a", "file"); },
         "Foo.vst3/Contents/a: " + clash},
        {"a folder further up",
         [](ZipBuilder& z) {
             z.file("Foo.vst3/Contents/a/b/c/d", "deep").file("./Foo.vst3/Contents", "file");
         },
         "./Foo.vst3/Contents: " + clash},
        {"spelled apart",
         [](ZipBuilder& z) {
             z.file("Foo.vst3//Contents/./a", "file").file("/Foo.vst3/Contents/a/b", "below");
         },
         "/Foo.vst3/Contents/a/b: " + inTheWay},
        {"a link first",
         [](ZipBuilder& z) { z.link("Foo.vst3/Contents/a", "b").file("Foo.vst3/Contents/a/c", "through"); },
         "Foo.vst3/Contents/a/c: " + inTheWay},
        {"a link after",
         [](ZipBuilder& z) { z.file("Foo.vst3/Contents/a/c", "below").link("Foo.vst3/Contents/a", "b"); },
         "Foo.vst3/Contents/a: " + clash},
        {"outside the prefix", [](ZipBuilder& z) { z.file("Other/a", "file").file("Other/a/b", "below"); },
         "Other/a/b: " + inTheWay},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path zip = zipPath(std::to_string(++number) + ".zip");
        const fs::path bundle = dest(std::to_string(number)) / "Foo.vst3";
        ZipBuilder builder(zip);
        builder.file("Foo.vst3/Contents/Info.plist", "plist");
        c.add(builder);
        builder.close();

        expectDamaged(zip, L"Foo.vst3", bundle, c.detail);
        EXPECT_FALSE(fs::exists(bundle));
    }
}

// Every spelling that other tools read as one place is that place: "./" before a name, "." and empty
// components, a leading "/". Entries so spelled beside plain ones are all written, each at its place.
TEST_F(ZipExtractionTest, EverySpellingOfAPlaceIsThatPlace) {
    const fs::path zip = zipPath();
    ZipBuilder(zip)
        .file("Foo.vst3/Contents/Info.plist", "plist")
        .file("./Foo.vst3/Contents/Resources/y", "y")
        .file("Foo.vst3/./Contents/./MacOS/Foo", "code", 0755)
        .file("Foo.vst3//Contents//Resources//z", "z")
        .file("/Foo.vst3/Contents/Resources/top", "top")
        .file("//Foo.vst3/Contents/Resources/twice", "twice")
        .folder("./Foo.vst3/./")
        .file("./Other/x", "not the bundle's")
        .close();
    const fs::path bundle = dest() / "Foo.vst3";

    EXPECT_FALSE(test::packageProblemAt(zip, L"Foo.vst3"));
    extractZip(zip, L"Foo.vst3", bundle, false);

    const std::set<std::string> expected = {
        "package.zip",
        "dest",
        "dest/Foo.vst3",
        "dest/Foo.vst3/Contents",
        "dest/Foo.vst3/Contents/Info.plist",
        "dest/Foo.vst3/Contents/MacOS",
        "dest/Foo.vst3/Contents/MacOS/Foo",
        "dest/Foo.vst3/Contents/Resources",
        "dest/Foo.vst3/Contents/Resources/top",
        "dest/Foo.vst3/Contents/Resources/twice",
        "dest/Foo.vst3/Contents/Resources/y",
        "dest/Foo.vst3/Contents/Resources/z",
    };
    EXPECT_EQ(tree(), expected);
    EXPECT_EQ(readFileText(bundle / "Contents/Resources/y"), "y");
    EXPECT_EQ(fileMode(bundle / "Contents/MacOS/Foo"), 0755u);
}

// A package whose names all begin with "./Foo.vst3/", as bsdtar writes `bsdtar -cf x.zip ./Foo.vst3`,
// holds the bundle: the check passes it and it unpacks whole.
TEST_F(ZipExtractionTest, APackageWhoseNamesBeginWithDotSlashHoldsTheBundle) {
    const fs::path zip = zipPath();
    ZipBuilder(zip)
        .folder("./Foo.vst3/")
        .folder("./Foo.vst3/Contents/")
        .file("./Foo.vst3/Contents/Info.plist", "plist")
        .folder("./Foo.vst3/Contents/MacOS/")
        .file("./Foo.vst3/Contents/MacOS/Foo", "code", 0755)
        .link("./Foo.vst3/Contents/Current", "MacOS")
        .close();
    const fs::path bundle = dest() / "Foo.vst3";

    const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
    EXPECT_FALSE(problem) << wideToUtf8(problem->error.describe());
    EXPECT_EQ(extractZipEntries(openZipArchive(zip), zip, L"Foo.vst3", bundle, false), 2u);

    EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "plist");
    EXPECT_EQ(readFileText(bundle / "Contents/MacOS/Foo"), "code");
    EXPECT_EQ(fs::read_symlink(bundle / "Contents/Current"), "MacOS");
}

// Hostile archives: whatever they hold, nothing appears outside the destination, no special mode
// bit exists afterwards and, for bundles, nothing is writable by group or others. The destination
// lies two levels below the temp folder, so that names climbing out with ".." would land in it.
class HostileArchiveTest : public ZipExtractionTest {
  protected:
    void SetUp() override {
        ZipExtractionTest::SetUp();
        sentinel_ = temp_.writeFile("outside/sentinel", "untouched");
    }

    void checkContained(const fs::path& destination, bool bundle) {
        for (const std::string& entry : tree()) {
            const fs::path path = temp_.path() / entry;
            const std::string relative = fs::relative(destination, temp_.path()).string();
            const bool inside = entry == relative || entry.starts_with(relative + "/");
            const std::set<std::string> expectedOutside = {"outside", "outside/sentinel", "target"};
            const bool archive = entry.ends_with(".zip") && entry.find('/') == std::string::npos;
            EXPECT_TRUE(inside || archive || expectedOutside.contains(entry)) << "created outside: " << entry;
            if (fs::is_symlink(path)) {
                const fs::path resolved = fs::weakly_canonical(path);
                EXPECT_TRUE(resolved.string().starts_with(fs::canonical(destination).string()))
                    << entry << " -> " << fs::read_symlink(path);
                continue;
            }
            const unsigned mode = fileMode(path);
            EXPECT_EQ(mode & 07000u, 0u) << entry;
            if (bundle && inside) {
                EXPECT_EQ(mode & 0022u, 0u) << entry;
            }
        }
        EXPECT_EQ(readFileText(sentinel_), "untouched");
    }

    fs::path sentinel_;
};

// What stays inside is written, modes masked; each hostile entry added to it makes the package
// damaged, and whatever was written before it stays inside: nothing appears outside, no link that
// leads out is made, nothing is written through a link.
TEST_F(HostileArchiveTest, CorpusStaysInsideTheDestination) {
    const auto inside = [](ZipBuilder& zip) {
        zip.file("B.bundle/ok/file", "fine", 06777)
            .link("B.bundle/l1", ".")
            .link("B.bundle/inner", "ok")  // fine: stays inside
            .file("B.bundle/setuid", "x", 04755);
    };
    ZipBuilder good(zipPath());
    inside(good);
    good.close();
    extractZip(zipPath(), L"B.bundle", dest("target/B.bundle"), false);
    checkContained(dest("target/B.bundle"), true);
    EXPECT_EQ(readFileText(dest("target/B.bundle/ok/file")), "fine");
    EXPECT_EQ(fileMode(dest("target/B.bundle/ok/file")), 0755u);
    EXPECT_EQ(fileMode(dest("target/B.bundle/setuid")), 0755u);
    EXPECT_EQ(fs::read_symlink(dest("target/B.bundle/inner")), fs::path("ok"));
    EXPECT_EQ(fs::read_symlink(dest("target/B.bundle/l1")), fs::path("."));

    const std::string dotDot = "its name has a \"..\" component";
    const std::string throughLink = "a file or link stands where its path needs a folder";
    const struct {
        const char* entry;
        std::function<void(ZipBuilder&)> add;
        std::string what;
    } hostile[] = {
        {"B.bundle/../../outside/dotdot", [](ZipBuilder& z) { z.file("B.bundle/../../outside/dotdot", "x"); },
         dotDot},
        {"B.bundle/a/../../../outside/dotdot2",
         [](ZipBuilder& z) { z.file("B.bundle/a/../../../outside/dotdot2", "x"); }, dotDot},
        {"B.bundle/up", [](ZipBuilder& z) { z.link("B.bundle/up", "../../outside"); },
         "its link target leaves the destination"},
        {"B.bundle/abs", [](ZipBuilder& z) { z.link("B.bundle/abs", "/tmp"); },
         "its link target leaves the destination"},
        {"B.bundle/up/through-refused-link",
         [](ZipBuilder& z) {
             z.link("B.bundle/up", "../../outside").file("B.bundle/up/through-refused-link", "x");
         },
         throughLink},
        {"B.bundle/l1/l2", [](ZipBuilder& z) { z.link("B.bundle/l1/l2", ".."); }, throughLink},
        {"B.bundle/later",
         [](ZipBuilder& z) { z.link("B.bundle/later", "b/c/../..").link("B.bundle/b", "."); },
         "its link target has \"..\" after a name"},
        {"B.bundle/inner/written-through-link",
         [](ZipBuilder& z) { z.file("B.bundle/inner/written-through-link", "x"); }, throughLink},
        {"B.bundle/chain", [](ZipBuilder& z) { z.link("B.bundle/chain", "inner/../.."); },
         "its link target has \"..\" after a name"},
    };
    int number = 0;
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.entry);
        fs::remove_all(dest("target"));  // links of other destinations lead out of this one
        const fs::path zip = zipPath("hostile-" + std::to_string(++number) + ".zip");
        const fs::path destination = dest("target/B.bundle");
        ZipBuilder builder(zip);
        inside(builder);
        h.add(builder);
        builder.close();

        expectDamaged(zip, L"B.bundle", destination, std::string(h.entry) + ": " + h.what);
        if (fs::exists(destination)) {
            checkContained(destination, true);
        }
        for (const char* refused :
             {"abs", "up", "l1/l2", "ok/l2", "later", "chain", "ok/written-through-link"}) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(destination / refused))) << refused;
        }
    }
}

TEST_F(HostileArchiveTest, AbsoluteNamesStayInsideTheDestination) {
    ZipBuilder zip(zipPath());
    zip.file("/outside/absolute", "inside after all").file("//twice", "x");
    zip.close();

    extractZip(zipPath(), L"", dest("target/dest"), false);

    checkContained(dest("target/dest"), false);
    EXPECT_EQ(readFileText(dest("target/dest/outside/absolute")), "inside after all");
    EXPECT_EQ(readFileText(dest("target/dest/twice")), "x");
}

// A file with no name, or one that names the top ("." or "/"), would stand where the destination is:
// damage, and the destination stays a folder.
TEST_F(HostileArchiveTest, NamelessFilesAreDamage) {
    int number = 0;
    for (const char* name : {"", ".", "/", "./"}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        const fs::path zip = zipPath("nameless-" + std::to_string(++number) + ".zip");
        const fs::path destination = dest("target/" + std::to_string(number));
        ZipBuilder(zip).file("first", "first").file(name, "no name").close();
        const bool folderByName = std::string(name).ends_with('/');

        expectDamaged(zip, L"", destination,
                      std::string(name) + ": " +
                          (folderByName ? "it is a folder entry that holds data"
                                        : "it names the folder it is unpacked into, not a file inside it"));
        EXPECT_FALSE(fs::exists(destination));
        checkContained(dest("target"), false);
    }
}

// A link that stood in the destination before the unpack is never written through, and an entry whose
// way passes it is not left out without a word: the unpack fails there.
TEST_F(HostileArchiveTest, ALinkAlreadyInTheDestinationStopsTheUnpack) {
    ZipBuilder(zipPath()).file("B.bundle/first", "first").file("B.bundle/sub/x", "x").close();
    fs::create_directories(dest("target/B.bundle"));
    fs::create_directory_symlink(temp_.path() / "outside", dest("target/B.bundle/sub"));

    try {
        extractZip(zipPath(), L"B.bundle", dest("target/B.bundle"), false);
        ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code().value(), ELOOP);
        EXPECT_EQ(e.path1(), dest("target/B.bundle/sub/x"));
    }
    EXPECT_EQ(readFileText(dest("target/B.bundle/first")), "first");
    EXPECT_FALSE(fs::exists(temp_.path() / "outside/x"));
    EXPECT_EQ(readFileText(sentinel_), "untouched");
}

TEST_F(HostileArchiveTest, DestinationThatIsALinkIsRefused) {
    ZipBuilder zip(zipPath());
    zip.file("B.bundle/file", "x");
    zip.close();
    temp_.makeFolder("target");
    fs::create_symlink(temp_.path() / "outside", dest("target/B.bundle"));

    EXPECT_THROW(extractZip(zipPath(), L"B.bundle", dest("target/B.bundle"), false), fs::filesystem_error);
    EXPECT_EQ(fs::directory_iterator(temp_.path() / "outside")->path(), sentinel_);
    EXPECT_EQ(++fs::directory_iterator(temp_.path() / "outside"), fs::directory_iterator());
}

// Archivers on MS-DOS and Windows file systems separate folders with "\": under those makers, and only
// in names without a "/", it is a separator (as bsdtar and unzip read it), with every rule on names
// applied to the parts. bsdtar reads it so in any maker's name without a "/", unzip and Python's
// zipfile keep another maker's "\" as part of the name: such a name is damage wherever bsdtar would
// put it under the prefix.
TEST_F(ZipExtractionTest, BackslashSeparatesFoldersOnlyInNamesFromWindowsMakers) {
    const std::string readTwoWays =
        ": its name holds a \"\\\", which readers take for a separator or a character";
    struct Case {
        const char* name;
        zip_uint8_t system;
        std::set<std::string> written;  // below the destination; none: refused
    };
    const Case cases[] = {
        {"MS-DOS",
         ZIP_OPSYS_DOS,
         {"Contents", "Contents/Info.plist", "Contents/MacOS", "Contents/MacOS/Foo"}},
        {"NTFS",
         ZIP_OPSYS_WINDOWS_NTFS,
         {"Contents", "Contents/Info.plist", "Contents/MacOS", "Contents/MacOS/Foo"}},
        {"VFAT", ZIP_OPSYS_VFAT, {"Contents", "Contents/Info.plist", "Contents/MacOS", "Contents/MacOS/Foo"}},
        {"Unix", ZIP_OPSYS_UNIX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path zip = zipPath(std::string(c.name) + ".zip");
        const fs::path destination = dest(c.name);
        const std::string first = "Foo.vst3\\Contents\\Info.plist";
        ZipBuilder(zip)
            .fileMadeBy(c.system, first, "plist")
            .fileMadeBy(c.system, "Foo.vst3\\Contents\\MacOS\\Foo", "code")
            .close();
        // A "..\\" that a Windows maker's separator (or bsdtar's reading) makes a component is damage.
        for (const char* climbing : {"Foo.vst3\\..\\..\\escaped", "..\\escaped"}) {
            const fs::path up = zipPath(std::string(c.name) + "-up.zip");
            ZipBuilder(up).fileMadeBy(c.system, first, "plist").fileMadeBy(c.system, climbing, "x").close();
            expectDamaged(up, L"Foo.vst3", destination,
                          c.written.empty() ? first + readTwoWays
                                            : std::string(climbing) + ": its name has a \"..\" component");
        }

        if (c.written.empty()) {
            expectDamaged(zip, L"Foo.vst3", destination, first + readTwoWays);
            EXPECT_FALSE(fs::exists(destination));
            continue;
        }
        // The check before an install reads the names as the unpacking does.
        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_FALSE(problem) << problem->error.describe();
        extractZip(zip, L"Foo.vst3", destination, false);

        std::set<std::string> written;
        for (fs::recursive_directory_iterator it(destination), end; it != end; ++it) {
            written.insert(fs::relative(it->path(), destination).string());
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(readFileText(destination / "Contents/MacOS/Foo"), "code");
        // Neither "..\" climbs out, in a prefix's bundle or at the top of the archive.
        EXPECT_FALSE(fs::exists(temp_.path() / "escaped"));
    }

    // A Unix maker's "\" beside a bundle that installs: bsdtar would install the file too.
    ZipBuilder(zipPath("beside.zip"))
        .fileMadeBy(ZIP_OPSYS_UNIX, "Foo.vst3/Contents/Info.plist", "plist")
        .fileMadeBy(ZIP_OPSYS_UNIX, "Foo.vst3\\Contents\\b.txt", "b")
        .close();
    expectDamaged(zipPath("beside.zip"), L"Foo.vst3", dest("beside"),
                  "Foo.vst3\\Contents\\b.txt" + readTwoWays);
    // Outside the prefix however read, it does not matter.
    ZipBuilder(zipPath("elsewhere.zip"))
        .fileMadeBy(ZIP_OPSYS_UNIX, "Foo.vst3/Contents/Info.plist", "plist")
        .fileMadeBy(ZIP_OPSYS_UNIX, "Bar.vst3\\Contents\\b.txt", "b")
        .close();
    EXPECT_FALSE(test::packageProblemAt(zipPath("elsewhere.zip"), L"Foo.vst3"));
    extractZip(zipPath("elsewhere.zip"), L"Foo.vst3", dest("elsewhere"), false);
    EXPECT_EQ(readFileText(dest("elsewhere") / "Contents/Info.plist"), "plist");

    // Without a prefix a Windows name with a "/" keeps its "\" for every reader, at its end as well (a
    // file, not a folder); a Unix name without one is read two ways.
    ZipBuilder(zipPath("kept.zip"))
        .fileMadeBy(ZIP_OPSYS_WINDOWS_NTFS, "dir/c\\d.txt", "mixed")
        .fileMadeBy(ZIP_OPSYS_WINDOWS_NTFS, "dir/e\\", "a file whose name ends with a backslash")
        .fileMadeBy(ZIP_OPSYS_UNIX, "dir/f\\g.txt", "unix")
        .close();
    extractZip(zipPath("kept.zip"), L"", dest("kept"), false);
    EXPECT_EQ(readFileText(dest("kept") / "dir/c\\d.txt"), "mixed");
    EXPECT_EQ(readFileText(dest("kept") / "dir/e\\"), "a file whose name ends with a backslash");
    EXPECT_EQ(readFileText(dest("kept") / "dir/f\\g.txt"), "unix");
    for (const char* name : {"a\\b.txt", "..\\kept"}) {
        SCOPED_TRACE(name);
        ZipBuilder(zipPath("unix.zip")).fileMadeBy(ZIP_OPSYS_UNIX, name, "unix").close();
        expectDamaged(zipPath("unix.zip"), L"", dest("unix"), name + readTwoWays);
    }
    EXPECT_FALSE(fs::exists(dest("unix")));
    EXPECT_FALSE(fs::exists(temp_.path() / "escaped"));
}

// What goes wrong while the archive's file is read is told apart: a read that fails (EIO from the read
// hook, at the local header of the entry after a large one) is this machine's, a std::system_error
// naming the entry; an archive cut short after it was opened (the hook cuts the file at the first
// read of the large entry's data past what is buffered) is damage.
TEST_F(ZipExtractionTest, AFailedReadIsThisMachinesAndAnArchiveCutShortIsDamage) {
    const std::string big = test::incompressibleBytes(3 << 20);
    const fs::path zip = zipPath();
    ZipBuilder(zip).file("big.bin", big, 0644, true).file("next.txt", "next").close();
    const std::string bytes = test::readArchiveBytes(zip);
    const std::size_t nextHeader = test::findEntryHeaders(bytes, "next.txt").local;
    bool unpacking = false;
    const std::size_t bigHeader = test::findEntryHeaders(bytes, "big.bin").local;
    const std::size_t bigData = bigHeader + 30 + test::littleEndian16(bytes, bigHeader + 26) +
                                test::littleEndian16(bytes, bigHeader + 28);
    const struct {
        const char* failure;
        std::function<int(zip_uint64_t)> hook;
        std::string entry;
        std::string damage;  // empty: the read's error number, EIO
    } cases[] = {
        {"a read of a local header fails", [&](zip_uint64_t at) { return at == nextHeader ? EIO : 0; },
         "next.txt", ""},
        {"the archive is cut short after it was opened",
         [&](zip_uint64_t at) {
             // Opening reads the end of the file; the unpack then begins at big.bin's header.
             unpacking = unpacking || at == 0;
             if (unpacking && at >= bigData + (1u << 20) && at < nextHeader && fs::file_size(zip) > at) {
                 fs::resize_file(zip, at);
             }
             return 0;
         },
         "big.bin", "its data is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        ZipBuilder(zip).file("big.bin", big, 0644, true).file("next.txt", "next").close();
        const fs::path destination = dest(c.failure);
        const ArchiveReadHookScope hook(c.hook);
        try {
            extractZip(zip, L"", destination, false);
            ADD_FAILURE() << "no exception";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The package '" + zip.string() + "' is damaged (" + c.entry + ": " + c.damage + ")");
            EXPECT_FALSE(c.damage.empty());
        } catch (const std::system_error& e) {
            EXPECT_TRUE(c.damage.empty()) << e.what();
            EXPECT_EQ(e.code().value(), EIO);
            EXPECT_EQ(std::string(e.what()), "Could not read '" + c.entry + "' from '" + zip.string() +
                                                 "': " + std::generic_category().message(EIO));
        }
        EXPECT_FALSE(fs::exists(destination / c.entry));
    }
}

// Whether an entry is a file, a folder or a link is read from its maker and attributes as other tools
// read them. Made on Unix, the Unix mode in the upper half decides (a file when there is none), whatever
// the DOS folder bit says; made on MS-DOS, the DOS folder bit; from any other maker the entry is a
// file. A folder by its attributes alone is a file to other tools, so one that holds data is damage; a
// link's mode from a maker that some tools read as Unix and others not is a link to some and a file to
// others: damage too. Damage is found before anything is written.
TEST_F(ZipExtractionTest, AnEntrysKindIsReadFromItsMakerAndAttributes) {
    constexpr zip_uint32_t kDosFolder = 0x10;
    constexpr zip_uint32_t kDosArchive = 0x20;
    constexpr zip_uint8_t kAtheOs = 30;
    enum Outcome { Written, Folder, Damaged, Linked, Disputed };
    const zip_uint32_t linkMode = (S_IFLNK | 0777u) << 16;
    const struct {
        const char* entry;
        zip_uint8_t madeBy;
        zip_uint32_t attributes;
        const char* content;
        Outcome outcome;
        bool sizeZero = false;  // both headers give the data's size as 0: the bytes are still data
    } cases[] = {
        {"a Unix file with the DOS folder bit", ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16 | kDosFolder, "plist",
         Written},
        {"a Unix folder mode on data", ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16, "plist", Damaged},
        {"a Unix folder mode and the DOS bit on data", ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16 | kDosFolder,
         "plist", Damaged},
        {"a Unix folder mode on data of no size", ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16, "plist", Damaged,
         true},
        {"a Unix folder mode without data", ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16, "", Folder},
        {"a Unix entry without a mode, on data", ZIP_OPSYS_UNIX, kDosFolder, "plist", Written},
        {"a Unix entry without a mode or data", ZIP_OPSYS_UNIX, kDosFolder, "", Written},
        {"a Unix link", ZIP_OPSYS_UNIX, linkMode, "MacOS/Foo", Linked},
        {"an MS-DOS entry on data", ZIP_OPSYS_DOS, kDosFolder, "plist", Damaged},
        {"an MS-DOS entry without data", ZIP_OPSYS_DOS, kDosFolder, "", Folder},
        {"an MS-DOS folder mode without the DOS bit", ZIP_OPSYS_DOS, (S_IFDIR | 0755u) << 16 | kDosArchive,
         "plist", Written},
        {"an MS-DOS link mode whose owner bits do not fit", ZIP_OPSYS_DOS, linkMode, "MacOS/Foo", Written},
        {"an MS-DOS link mode whose owner bits fit", ZIP_OPSYS_DOS, (S_IFLNK | 0644u) << 16, "MacOS/Foo",
         Disputed},
        {"an NTFS entry with the DOS folder bit", ZIP_OPSYS_WINDOWS_NTFS, kDosFolder, "plist", Written},
        {"a VFAT entry with the DOS folder bit", ZIP_OPSYS_VFAT, kDosFolder, "plist", Written},
        {"an NTFS link mode", ZIP_OPSYS_WINDOWS_NTFS, linkMode, "MacOS/Foo", Written},
        {"an OS X link mode", ZIP_OPSYS_OS_X, linkMode, "MacOS/Foo", Written},
        {"an OS X folder mode", ZIP_OPSYS_OS_X, (S_IFDIR | 0755u) << 16, "plist", Written},
        {"an OpenVMS link mode", ZIP_OPSYS_OPENVMS, linkMode, "MacOS/Foo", Disputed},
        {"an Atari link mode", ZIP_OPSYS_ATARI_ST, linkMode, "MacOS/Foo", Disputed},
        {"a BeOS link mode", ZIP_OPSYS_BEOS, linkMode, "MacOS/Foo", Disputed},
        {"an AtheOS link mode", kAtheOs, linkMode, "MacOS/Foo", Disputed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path zip = zipPath(std::string(c.entry) + ".zip");
        const fs::path bundle = dest(c.entry) / "Foo.vst3";
        ZipBuilder(zip)
            .file("Foo.vst3/Contents/MacOS/Foo", "code", 0755)
            .fileWithAttributes("Foo.vst3/Contents/Info.plist", c.content, c.madeBy, c.attributes)
            .close();
        if (c.sizeZero) {
            test::changeEntryField(zip, "Foo.vst3/Contents/Info.plist", test::EntryField::Size,
                                   [](std::uint32_t) { return 0u; });
        }

        if (c.outcome == Damaged || c.outcome == Disputed) {
            expectDamaged(zip, L"Foo.vst3", bundle,
                          std::string("Foo.vst3/Contents/Info.plist: ") +
                              (c.outcome == Damaged ? "it holds data but its attributes make it a folder"
                                                    : "some tools unpack it as a link and others as a file"));
            EXPECT_FALSE(fs::exists(bundle));
            continue;
        }
        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        EXPECT_FALSE(problem) << wideToUtf8(problem->error.describe());
        extractZip(zip, L"Foo.vst3", bundle, false);
        const fs::path plist = bundle / "Contents/Info.plist";
        EXPECT_EQ(readFileText(bundle / "Contents/MacOS/Foo"), "code");
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(plist)), c.outcome == Written);
        EXPECT_EQ(fs::is_symlink(plist), c.outcome == Linked);
        EXPECT_EQ(fs::exists(fs::symlink_status(plist)), c.outcome != Folder);
        if (c.outcome == Written) {
            EXPECT_EQ(readFileText(plist), c.content);
        }
        if (c.outcome == Linked) {
            EXPECT_EQ(fs::read_symlink(plist), c.content);
        }
    }
    EXPECT_EQ(fileMode(dest("a Unix file with the DOS folder bit") / "Foo.vst3/Contents/Info.plist"), 0644u);
}

// A file (or link) and a folder of one name, in either order and however the name is spelled, are
// damage before anything is written: whichever came second would otherwise be dropped without a word.
// A folder named twice, or named by its entry and by the files in it, is no clash.
TEST_F(ZipExtractionTest, AFileAndAFolderOfOneNameAreDamage) {
    const struct {
        const char* shape;
        std::function<void(ZipBuilder&)> add;
        const char* second;  // the entry found clashing; none when the package unpacks
        const char* what = "a file and a folder have the same name";
    } cases[] = {
        {"the file first",
         [](ZipBuilder& z) { z.file("Foo.vst3/Contents/a/b", "data").folder("Foo.vst3/Contents/a/b/"); },
         "Foo.vst3/Contents/a/b/"},
        {"the folder first",
         [](ZipBuilder& z) { z.folder("Foo.vst3/Contents/a/b/").file("Foo.vst3/Contents/a/b", "data"); },
         "Foo.vst3/Contents/a/b"},
        {"spelled apart",
         [](ZipBuilder& z) { z.folder("./Foo.vst3//Contents/a/b/").file("Foo.vst3/Contents/a/./b", "data"); },
         "Foo.vst3/Contents/a/./b"},
        {"a link and a folder",
         [](ZipBuilder& z) { z.link("Foo.vst3/Contents/a/b", "..").folder("Foo.vst3/Contents/a/b/"); },
         "Foo.vst3/Contents/a/b/"},
        {"outside the prefix", [](ZipBuilder& z) { z.file("Other/b", "data").folder("Other/b/"); },
         "Other/b/"},
        {"a file twice",
         [](ZipBuilder& z) { z.file("Foo.vst3/Contents/a", "one").file("Foo.vst3/./Contents/a", "two"); },
         "Foo.vst3/./Contents/a", "the archive holds another entry of this name"},
        {"a folder twice, with its files",
         [](ZipBuilder& z) {
             z.folder("Foo.vst3/Contents/a/")
                 .file("Foo.vst3/Contents/a/b", "data")
                 .folder("Foo.vst3/Contents/./a/");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path zip = zipPath(std::string(c.shape) + ".zip");
        const fs::path bundle = dest(c.shape) / "Foo.vst3";
        ZipBuilder builder(zip);
        builder.file("Foo.vst3/Contents/Info.plist", "plist");
        c.add(builder);
        builder.close();

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        if (c.second == nullptr) {
            EXPECT_FALSE(problem);
            extractZip(zip, L"Foo.vst3", bundle, false);
            EXPECT_EQ(readFileText(bundle / "Contents/a/b"), "data");
            continue;
        }
        const std::string damage =
            "The package '" + zip.string() + "' is damaged (" + c.second + ": " + c.what + ")";
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, PackageProblem::Kind::Damaged);
        EXPECT_EQ(wideToUtf8(problem->error.userDescription().message), damage);
        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
            ADD_FAILURE() << "unpacked";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), damage);
        }
        EXPECT_FALSE(fs::exists(bundle));
    }
}

// A folder entry (its name ends with "/") that holds data is damage; one without data is a folder.
TEST_F(ZipExtractionTest, AFolderEntryThatHoldsDataIsDamage) {
    const fs::path zip = zipPath();
    ZipBuilder(zip)
        .file("Foo.vst3/Contents/Info.plist", "plist")
        .folder("Foo.vst3/Contents/Resources/")
        .close();
    test::writeRawZip(zipPath("data.zip"),
                      {{"Foo.vst3/Contents/Info.plist", "plist"}, {"Foo.vst3/Contents/Resources/", "data"}});

    EXPECT_FALSE(test::packageProblemAt(zip, L"Foo.vst3"));
    const std::optional<PackageProblem> problem = test::packageProblemAt(zipPath("data.zip"), L"Foo.vst3");
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, PackageProblem::Kind::Damaged);
    EXPECT_THROW(extractZip(zipPath("data.zip"), L"Foo.vst3", dest() / "Foo.vst3", false),
                 DamagedArchiveError);
    EXPECT_FALSE(fs::exists(dest()));

    // Some writers deflate a folder's nothing into two bytes (an empty final block): a folder by its
    // name that holds no data, whatever its compressed bytes.
    const fs::path deflated = zipPath("deflated.zip");
    const std::string folder = "Foo.vst3/Contents/Resources/";
    test::writeRawZip(deflated,
                      {{"Foo.vst3/Contents/Info.plist", "plist"}, {folder, std::string("\x03\x00", 2)}});
    test::changeEntryMethod(deflated, folder, ZIP_CM_DEFLATE);
    for (const test::EntryField field : {test::EntryField::Size, test::EntryField::Crc}) {
        test::changeEntryField(deflated, folder, field, [](std::uint32_t) { return 0u; });
    }
    const std::optional<PackageProblem> empty = test::packageProblemAt(deflated, L"Foo.vst3");
    EXPECT_FALSE(empty) << wideToUtf8(empty->error.describe());
    extractZip(deflated, L"Foo.vst3", dest("deflated") / "Foo.vst3", false);
    EXPECT_EQ(readFileText(dest("deflated") / "Foo.vst3/Contents/Info.plist"), "plist");
    EXPECT_FALSE(fs::exists(dest("deflated") / "Foo.vst3/Contents/Resources"));
}

// An entry compressed with a method this build lacks, or encrypted, is whole: the check and the
// unpacking say which entry, of which archive, and why, and the check does not call it damaged.
TEST_F(ZipExtractionTest, EntriesThisBuildCannotUnpackAreNamedWithTheReason) {
    const std::string content = "an entry of a package that this build cannot read";
    struct Case {
        const char* kind;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    const auto withMethod = [&](std::uint16_t method) {
        return [&content, method](const fs::path& zip) {
            ZipBuilder(zip).file("first.txt", "first").file("x.bin", content, 0644, true).close();
            test::changeEntryMethod(zip, "x.bin", method);
        };
    };
    const auto encrypted = [&](zip_uint16_t method) {
        return [&content, method](const fs::path& zip) {
            ZipBuilder(zip).file("first.txt", "first").encryptedFile("x.bin", content, method).close();
        };
    };
    const std::string cannot = " compression, which this installer cannot unpack";
    const Case cases[] = {
        {"LZMA", withMethod(ZIP_CM_LZMA), "uses LZMA" + cannot},
        {"xz", withMethod(ZIP_CM_XZ), "uses xz" + cannot},
        {"zstd", withMethod(93), "uses zstd" + cannot},
        {"PPMd", withMethod(ZIP_CM_PPMD), "uses PPMd" + cannot},
        {"Deflate64", withMethod(ZIP_CM_DEFLATE64), "uses Deflate64" + cannot},
        {"unnamed", withMethod(19), "uses method 19" + cannot},
        {"AES", encrypted(ZIP_EM_AES_256), "is encrypted"},
        {"PKWARE", encrypted(ZIP_EM_TRAD_PKWARE), "is encrypted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path zip = zipPath(std::string(c.kind) + ".zip");
        const fs::path destination = dest(c.kind);
        c.make(zip);

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"");
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, PackageProblem::Kind::Unsupported);
        EXPECT_EQ(problem->error.userDescription().message, L"The package '" + utf8ToWide(zip.string()) +
                                                                L"' cannot be unpacked: the entry 'x.bin' " +
                                                                utf8ToWide(c.reason));
        try {
            extractZip(zip, L"", destination, false);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot unzip 'x.bin' from '" + zip.string() + "': it " + c.reason);
        }
        EXPECT_EQ(readFileText(destination / "first.txt"), "first");
        EXPECT_FALSE(fs::exists(destination / "x.bin"));
    }
}

// An empty file deflated by a tool that writes no bytes at all for it (not even an empty deflate
// block) reads as the empty file its size and checksum say; with a checksum of data it is damaged.
TEST_F(ZipExtractionTest, DeflatedEntryWithoutDataBytesIsAnEmptyFile) {
    for (const bool wrongChecksum : {false, true}) {
        SCOPED_TRACE(wrongChecksum ? "checksum of data" : "empty");
        const fs::path zip = zipPath(wrongChecksum ? "wrong.zip" : "empty.zip");
        const fs::path destination = dest(wrongChecksum ? "wrong" : "empty");
        ZipBuilder(zip).file("empty.txt", "", 0644, true).file("last.txt", "last").close();
        test::changeEntryMethod(zip, "empty.txt", ZIP_CM_DEFLATE);
        if (wrongChecksum) {
            test::changeEntryField(zip, "empty.txt", test::EntryField::Crc,
                                   [](std::uint32_t) { return 0x1234u; });
        }
        ZipArchive archive = openZipArchive(zip);
        zip_stat_t stat;
        ASSERT_EQ(zip_stat(archive.get(), "empty.txt", 0, &stat), 0);
        ASSERT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
        ASSERT_EQ(stat.comp_size, 0u);

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"");
        EXPECT_FALSE(problem) << problem->error.describe();  // the data is the unpack's to read
        if (!wrongChecksum) {
            extractZip(zip, L"", destination, false);
            EXPECT_TRUE(fs::is_regular_file(destination / "empty.txt"));
            EXPECT_EQ(fs::file_size(destination / "empty.txt"), 0u);
            EXPECT_EQ(readFileText(destination / "last.txt"), "last");
        } else {
            EXPECT_THROW(extractZip(zip, L"", destination, false), DamagedArchiveError);
            EXPECT_FALSE(fs::exists(destination / "empty.txt"));
        }
    }
}

std::string nested(std::size_t levels) {
    std::string name;
    for (std::size_t i = 0; i < levels; ++i) {
        name += "d/";
    }
    return name + "deep.txt";
}

// Names 256 folders and a file deep are written with their siblings; one level deeper makes the package
// damaged before anything is written, for the check and the unpack alike.
TEST_F(ZipExtractionTest, NamesDeeperThanTheCapAreDamage) {
    for (const std::size_t folders : {std::size_t{256}, std::size_t{257}}) {
        SCOPED_TRACE(std::to_string(folders) + " folders");
        const bool written = folders == 256;
        const fs::path zip = zipPath(std::to_string(folders) + ".zip");
        const fs::path bundle = dest(std::to_string(folders) + "/Foo.vst3");
        const std::string deep = std::string("Foo.vst3/").append(nested(folders));
        ZipBuilder(zip)
            .file("Foo.vst3/first.txt", "first")
            .file(deep, "deep")
            .file("Foo.vst3/last.txt", "last")
            .close();

        if (!written) {
            expectDamaged(zip, L"Foo.vst3", bundle, deep + ": its name is nested too deeply");
            EXPECT_FALSE(fs::exists(bundle));
            continue;
        }
        EXPECT_FALSE(test::packageProblemAt(zip, L"Foo.vst3"));
        extractZip(zip, L"Foo.vst3", bundle, false);
        EXPECT_EQ(readFileText(bundle / nested(folders)), "deep");
        EXPECT_EQ(readFileText(bundle / "first.txt"), "first");
        EXPECT_EQ(readFileText(bundle / "last.txt"), "last");
    }
    // A folder entry counts as the folders it names: the 256th folder below the bundle is one a file
    // may lie in, a 257th is too deep, however far beyond.
    for (const std::size_t folders :
         {std::size_t{256}, std::size_t{257}, std::size_t{258}, std::size_t{1000}, std::size_t{2040}}) {
        SCOPED_TRACE(std::to_string(folders) + " folders in a folder entry");
        const fs::path zip = zipPath("folder " + std::to_string(folders) + ".zip");
        const fs::path bundle = dest("folder " + std::to_string(folders)) / "Foo.vst3";
        std::string deep = "Foo.vst3/";
        for (std::size_t i = 0; i < folders; ++i) {
            deep += "d/";
        }
        ZipBuilder(zip).file("Foo.vst3/first.txt", "first").folder(deep).close();
        if (folders > 256) {
            expectDamaged(zip, L"Foo.vst3", bundle, deep + ": its name is nested too deeply");
            EXPECT_FALSE(fs::exists(bundle));
            continue;
        }
        EXPECT_FALSE(test::packageProblemAt(zip, L"Foo.vst3"));
        extractZip(zip, L"Foo.vst3", bundle, false);
        EXPECT_EQ(readFileText(bundle / "first.txt"), "first");
    }
}

// However deep the names the check accepts go, the unpack holds a few folders open, not one per
// level: a child process with a low open-file limit unpacks names as deep as the cap allows, and
// entries that climb back up from there.
TEST_F(ZipExtractionTest, DeepNamesUnpackUnderALowOpenFileLimit) {
    ZipBuilder(zipPath())
        .file(std::string("Foo.vst3/").append(nested(200)), "deep")
        .file(std::string("Foo.vst3/").append(nested(100)), "halfway")
        .file(std::string("Foo.vst3/").append(nested(256)), "deepest")
        .file("Foo.vst3/top.txt", "top")
        .close();
    ASSERT_FALSE(test::packageProblemAt(zipPath(), L"Foo.vst3"));
    const fs::path bundle = dest("Foo.vst3");

    test::ForkedChild child = test::forkChild([&] {
        int code = 1;
        try {
            // 48 descriptors free beside those the test program holds.
            const test::DescriptorLimit limit(test::limitLeaving(48));
            if (limit.ok()) {
                extractZip(zipPath(), L"Foo.vst3", bundle, false);
                code = 0;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 2;
        }
        std::fflush(stderr);
        return code;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(readFileText(bundle / nested(200)), "deep");
    EXPECT_EQ(readFileText(bundle / nested(100)), "halfway");
    EXPECT_EQ(readFileText(bundle / nested(256)), "deepest");
    EXPECT_EQ(readFileText(bundle / "top.txt"), "top");
}

// Entry names are read as the zip format says, and as other tools write them: UTF-8 when flagged, the
// Info-ZIP Unicode Path field when its checksum matches the stored name, IBM437 otherwise (0x94 is
// "ö"), except a name that is well-formed UTF-8 without the flag (control characters and all), which
// stays UTF-8. The check reads
// the names the same way: a bundle whose name is stored in IBM437 is found under its UTF-8 name.
TEST_F(ZipExtractionTest, EntryNamesAreReadAsTheFormatSays) {
    const std::string bundleCp437 = "F\x94\x94.vst3/";  // "Föö.vst3/" in IBM437
    const std::string bundleUtf8 = "F\xc3\xb6\xc3\xb6.vst3/";
    struct Row {
        test::RawZipEntry entry;
        const char* written;  // below the bundle, in UTF-8
    };
    const Row rows[] = {
        {{bundleCp437 + "File 1 - \x94.txt", "1"}, "File 1 - \xc3\xb6.txt"},
        {{bundleCp437 + "File 2 - \x94.txt", "2", 0, ZIP_OPSYS_DOS}, "File 2 - \xc3\xb6.txt"},
        {{bundleUtf8 + "File 3 - \xc3\xb6.txt", "3", 0x800}, "File 3 - \xc3\xb6.txt"},
        {{bundleCp437 + "File 4 - \x94.txt", "4", 0, ZIP_OPSYS_UNIX,
          test::unicodePathField(bundleUtf8 + "File 4 - \xe6\x97\xa5\xe6\x9c\xac.txt",
                                 bundleCp437 + "File 4 - \x94.txt")},
         "File 4 - \xe6\x97\xa5\xe6\x9c\xac.txt"},
        {{bundleCp437 + "File 5 - \x94.txt", "5", 0, ZIP_OPSYS_UNIX,
          test::unicodePathField(bundleUtf8 + "File 5 - \xe6\x97\xa5\xe6\x9c\xac.txt", "another name")},
         "File 5 - \xc3\xb6.txt"},
        {{bundleUtf8 + "File 6 - \xc3\xb6.txt", "6"}, "File 6 - \xc3\xb6.txt"},
        {{bundleUtf8 + "plain.txt", "7"}, "plain.txt"},
        // Well-formed UTF-8 holding a control character stays UTF-8, not read as IBM437.
        {{bundleUtf8 + "Gr\xc3\xbc\xc3\x9f"
                       "e\x01.txt",
          "8"},
         "Gr\xc3\xbc\xc3\x9f"
         "e\x01.txt"},
    };
    std::vector<test::RawZipEntry> entries;
    std::set<std::string> expected;
    for (const Row& row : rows) {
        entries.push_back(row.entry);
        expected.insert(row.written);
    }
    test::writeRawZip(zipPath(), entries);
    test::writeRawZip(zipPath("cp437-only.zip"), {rows[0].entry});
    const std::wstring prefix = utf8ToWide("F\xc3\xb6\xc3\xb6.vst3");
    const fs::path bundle = dest("F\xc3\xb6\xc3\xb6.vst3");

    EXPECT_FALSE(test::packageProblemAt(zipPath(), prefix));
    EXPECT_FALSE(test::packageProblemAt(zipPath("cp437-only.zip"), prefix));
    extractZip(zipPath(), prefix, bundle, false);

    std::set<std::string> written;
    for (fs::directory_iterator it(bundle), end; it != end; ++it) {
        written.insert(it->path().filename().string());
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(readFileText(bundle / "File 4 - \xe6\x97\xa5\xe6\x9c\xac.txt"), "4");
}

// A name the archive flags as UTF-8 (or gives in a Unicode Path field) that is not well-formed UTF-8 is
// damage, also where libzip takes it for UTF-8: overlong forms (C0 AF is an overlong "/"), surrogates,
// code points past U+10FFFF.
TEST_F(ZipExtractionTest, AFlaggedNameThatIsNotUtf8IsDamage) {
    const struct {
        const char* form;
        std::string bytes;
        bool unicodePath = false;  // given in a Unicode Path field for an unflagged IBM437 name
    } cases[] = {
        {"an overlong slash",
         "x\xc0\xaf"
         "y"},
        {"an overlong in three bytes", "x\xe0\x80\xaf"},
        {"a surrogate", "x\xed\xa0\x80"},
        {"past U+10FFFF", "x\xf4\x90\x80\x80"},
        {"an overlong slash in a Unicode Path field",
         "x\xc0\xaf"
         "y",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const fs::path zip = zipPath(std::string(c.form) + ".zip");
        const fs::path bundle = dest(c.form) / "Foo.vst3";
        const std::string stored = "Foo.vst3/Contents/x\x94";
        test::writeRawZip(
            zip,
            {{"Foo.vst3/Contents/Info.plist", "plist", 0x800},
             c.unicodePath ? test::RawZipEntry{stored, "data", 0, ZIP_OPSYS_UNIX,
                                               test::unicodePathField("Foo.vst3/Contents/" + c.bytes, stored)}
                           : test::RawZipEntry{"Foo.vst3/Contents/" + c.bytes, "data", 0x800}});

        const std::string damage = "The package '" + zip.string() +
                                   "' is damaged (entry 2: its name is not the UTF-8 the archive says it is)";
        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, PackageProblem::Kind::Damaged);
        EXPECT_EQ(wideToUtf8(problem->error.userDescription().message), damage);
        try {
            extractZip(zip, L"Foo.vst3", bundle, false);
            ADD_FAILURE() << "unpacked";
        } catch (const DamagedArchiveError& e) {
            EXPECT_EQ(std::string(e.what()), damage);
        }
        EXPECT_FALSE(fs::exists(bundle));
    }
}

// A Unicode Path field that applies (version 1, the stored name's checksum) names the entry for other
// readers. One whose name holds a NUL or bytes that are not UTF-8, which libzip passes over for the
// stored name, or any control character (tab, DEL and the C1 ones too), which unzip or Python's
// zipfile write otherwise than bsdtar, makes the archive read two ways: damage, found before anything
// is written.
TEST_F(ZipExtractionTest, AUnicodePathNameThatIsNotUtf8IsDamage) {
    const std::string stored = "Foo.vst3/Contents/stored.txt";
    const struct {
        const char* form;
        std::string name;
        bool libzipTakesIt = false;  // the damage then names the entry by it
    } cases[] = {
        {"a NUL", std::string("Foo.vst3/Contents/a\0b.txt", 25)},
        {"a byte that begins no UTF-8", "Foo.vst3/Contents/a\xff.txt"},
        {"a lone continuation byte", "Foo.vst3/Contents/a\x80.txt"},
        {"a sequence cut short", "Foo.vst3/Contents/a\xc3"},
        {"a control character", "Foo.vst3/Contents/a\x01.txt"},
        {"a tab", "Foo.vst3/Contents/a\tb.txt", true},
        {"DEL", "Foo.vst3/Contents/a\x7f.txt", true},
        {"U+0085, a C1 control character", "Foo.vst3/Contents/a\xc2\x85.txt", true},
        {"U+009F", "Foo.vst3/Contents/a\xc2\x9f.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const fs::path zip = zipPath(std::string(c.form) + ".zip");
        const fs::path bundle = dest(c.form) / "Foo.vst3";
        test::writeRawZip(zip, {{"Foo.vst3/Contents/Info.plist", "plist"},
                                {stored, "data", 0, ZIP_OPSYS_UNIX, test::unicodePathField(c.name, stored)}});
        expectDamaged(
            zip, L"Foo.vst3", bundle,
            (c.libzipTakesIt ? c.name : stored) +
                ": its Unicode Path field gives a name that is not UTF-8 or holds a control character");
        EXPECT_FALSE(fs::exists(bundle));
    }

    // bsdtar takes a field of version 2 (its checksum the stored name's) as it takes one of version 1;
    // unzip and libzip pass over it. Damage where it names another file; the same name installs.
    const fs::path zip = zipPath("version 2.zip");
    test::writeRawZip(zip, {{"Foo.vst3/Contents/Info.plist", "plist"},
                            {stored, "data", 0, ZIP_OPSYS_UNIX,
                             test::unicodePathField("Foo.vst3/Contents/other.txt", stored, 2)}});
    expectDamaged(zip, L"Foo.vst3", dest("version 2") / "Foo.vst3",
                  stored + ": its Unicode Path field, of another version than 1, names another file");
    EXPECT_FALSE(fs::exists(dest("version 2")));
    const fs::path same = zipPath("version 2, the same name.zip");
    test::writeRawZip(same, {{"Foo.vst3/Contents/Info.plist", "plist"},
                             {stored, "data", 0, ZIP_OPSYS_UNIX, test::unicodePathField(stored, stored, 2)}});
    const std::optional<PackageProblem> problem = test::packageProblemAt(same, L"Foo.vst3");
    EXPECT_FALSE(problem) << problem->error.describe();
    extractZip(same, L"Foo.vst3", dest("same") / "Foo.vst3", false);
    EXPECT_EQ(readFileText(dest("same") / "Foo.vst3/Contents/stored.txt"), "data");
}

// A link that would lead out, or passes a limit, is never made, and the package is damaged with the
// reason named, not installed without it: a target longer than a link holds, a NUL byte, a chain
// longer than the kernel follows, a ".." after a name, one that leaves, an empty one. The check finds it
// before anything is installed; the unpack when it reaches the link. Links within the limits are made.
TEST_F(ZipExtractionTest, ALinkRefusedForALimitIsDamageNamingIt) {
    constexpr int kChain = 45;
    // c45 -> d/t, c44 -> c45, ...: c6 starts a chain of 40 links, as many as the system follows; c5
    // one of 41.
    const auto chain = [](ZipBuilder& builder, int first) {
        for (int i = kChain; i >= first; --i) {
            builder.link("c" + std::to_string(i),
                         i == kChain ? std::string("d/t") : "c" + std::to_string(i + 1));
        }
    };
    ZipBuilder good(zipPath());
    good.file("d/t", "target");
    chain(good, 6);
    good.close();
    EXPECT_FALSE(test::packageProblemAt(zipPath(), L""));
    extractZip(zipPath(), L"", dest(), false);
    EXPECT_EQ(readFileText(dest() / "c6"), "target");

    const struct {
        const char* link;
        std::function<void(ZipBuilder&)> add;
        std::string reason;
    } refused[] = {
        {"long", [](ZipBuilder& z) { z.link("long", std::string(4200, 'a')); },
         "its link target is longer than 4095 bytes"},
        {"nul", [](ZipBuilder& z) { z.link("nul", std::string("d\0t", 3)); },
         "its link target holds a NUL byte"},
        {"c5", [&](ZipBuilder& z) { chain(z, 5); }, "its link target makes a chain of more than 40 links"},
        {"updown", [](ZipBuilder& z) { z.link("updown", "d/../d/t"); },
         "its link target has \"..\" after a name"},
        {"out", [](ZipBuilder& z) { z.link("out", "../x"); }, "its link target leaves the destination"},
        {"empty", [](ZipBuilder& z) { z.link("empty", ""); }, "its link target is empty"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.link);
        const fs::path zip = zipPath(std::string(r.link) + ".zip");
        const fs::path destination = dest(r.link);
        ZipBuilder builder(zip);
        builder.file("d/t", "target");
        r.add(builder);
        builder.close();

        expectDamaged(zip, L"", destination, std::string(r.link) + ": " + r.reason);
        EXPECT_FALSE(fs::exists(fs::symlink_status(destination / r.link)));
        EXPECT_EQ(readFileText(destination / "d/t"), "target");  // written before the link was reached
    }
}

}  // namespace
}  // namespace qm

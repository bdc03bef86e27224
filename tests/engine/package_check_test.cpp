#include "engine/package_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/buffered_zip_source.h"
#include "engine/zip_extraction.h"
#include "engine/zip_library.h"
#include "net/file_future.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/package_problem_at.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/engine/zip_layout.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::readFileText;
using test::ZipBuilder;

// A package in the cache, checked as an install task checks it; afterOpen runs once the task has
// opened it.
class CachedPackageFuture final : public FileFuture {
  public:
    CachedPackageFuture(fs::path package, std::function<void()> afterOpen)
        : package_(std::move(package)), afterOpen_(std::move(afterOpen)) {}

    CachedFile openFile() const override {
        CachedFile opened = FileFuture::openFile();
        afterOpen_();
        return opened;
    }
    TaskState run() override { return TaskState::Done; }
    TaskState downloadState() const override { return TaskState::Done; }
    const Error& downloadError() const override { return none_; }
    float progress() const override { return 1.0F; }
    const std::string& data() const override { return data_; }
    fs::path localPath() const override { return package_; }
    std::uint64_t size() const override { return fs::file_size(package_); }

  private:
    const fs::path package_;
    const std::function<void()> afterOpen_;
    const Error none_;
    const std::string data_;
};

// Only a package found damaged is called damaged, says what is damaged and that it left the cache.
// When this machine cannot check it (no descriptors left, libzip cannot be loaded, a read of the file
// fails while the archive is opened or a link's header is read) the reason is named and the package
// stays; without ISA-L a good package still passes and unpacks, inflated by libzip.
TEST(PackageCheckTest, FailuresAreNamedWhereTheyAriseAndOnlyDamageDiscards) {
    const fs::path cache = test::processSandboxRoot().dataFolder() / fs::unique_path("cache-%%%%%%%%");
    fs::create_directories(cache);
    const fs::path package = cache / "Foo.zip";
    const std::wstring shown = L"The package '" + utf8ToWide(package.string()) + L"'";
    std::string code;
    while (code.size() < (100 << 10)) {
        code += "instruction " + std::to_string(code.size() % 9973) + "\n";
    }
    const auto writeGood = [&] {
        ZipBuilder(package)
            .file("Foo.vst3/Contents/Info.plist", "plist")
            .file("Foo.vst3/Contents/MacOS/Foo", code, 0755)
            .link("Foo.vst3/Contents/Current", "MacOS")
            .close();
    };
    // The link first and a large entry after it: the link's header is read apart from the directory.
    const auto writeLinkFirst = [&] {
        ZipBuilder(package)
            .link("Foo.vst3/Contents/Current", "MacOS")
            .file("Foo.vst3/Contents/Info.plist", "plist")
            .file("Foo.vst3/Contents/Resources/big.bin", test::incompressibleBytes(3 << 20), 0644, true)
            .close();
    };
    const auto failReadsAt = [](std::function<bool(zip_uint64_t)> which) {
        return [which] { setArchiveReadHook([which](zip_uint64_t at) { return which(at) ? EIO : 0; }); };
    };
    const std::wstring removed = L" and was removed from the cache";
    std::optional<test::DescriptorLimit> limit;
    std::optional<ZipLibraryOverride> library;
    struct Case {
        const char* failure;
        std::function<void()> write;
        std::function<void()> afterOpen;  // makes the failure happen
        std::optional<PackageProblem::Kind> kind;
        std::wstring message;
    };
    const Case cases[] = {
        {"no descriptors left", writeGood,
         [&] {
             // Below the lowest free number: no descriptor can be made at all.
             const int lowestFree = ::dup(0);
             ::close(lowestFree);
             limit.emplace(static_cast<rlim_t>(lowestFree));
         },
         PackageProblem::Kind::Unchecked, shown + L" could not be checked: Too many open files"},
        {"libzip cannot be loaded", writeGood, [&] { library.emplace("libzip-absent.so.4", "libisal.so.2"); },
         PackageProblem::Kind::Unchecked,
         shown + L" could not be checked: libzip-absent.so.4 could not be loaded: libzip-absent.so.4: cannot "
                 L"open shared object file: No such file or directory"},
        {"ISA-L cannot be loaded",
         writeGood,
         [&] { library.emplace("libzip.so.4", "libisal-absent.so.2"); },
         std::nullopt,
         {}},
        {"its directory cut short",
         [&] {
             writeGood();
             fs::resize_file(package, fs::file_size(package) - 30);
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown + L" is damaged (its directory cannot be read)" + removed},
        {"a Zip64 offset past what a file can hold",
         [&] {
             test::RawZipEntry code{"Foo.vst3/Contents/MacOS/Foo", "code"};
             code.centralExtra = test::zip64OffsetField(std::uint64_t{1} << 63);
             code.localExtra = std::string();
             test::writeRawZip(package, {{"Foo.vst3/Contents/Info.plist", "plist"}, code});
             test::changeCentralField(package, code.name, 42, 4, [](std::uint32_t) { return 0xFFFFFFFF; });
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown + L" is damaged (its directory cannot be read)" + removed},
        {"a link whose name differs in its local header",
         [&] {
             writeGood();
             test::changeLocalName(package, "Foo.vst3/Contents/Current", 9, 'B');
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown + L" is damaged (Foo.vst3/Contents/Current: its local header names another file)" + removed},
        {"a compression method no maker uses",
         [&] {
             writeGood();
             test::changeEntryMethod(package, "Foo.vst3/Contents/Info.plist", 4104);
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown +
             L" is damaged (Foo.vst3/Contents/Info.plist: uses compression method 4104, which does not "
             L"exist)" +
             removed},
        {"an entry with data and a Unix folder mode, without a \"/\"",
         [&] {
             ZipBuilder(package)
                 .file("Foo.vst3/Contents/Info.plist", "plist")
                 .fileWithAttributes("Foo.vst3/Contents/MacOS/Foo", code, ZIP_OPSYS_UNIX,
                                     (S_IFDIR | 0755u) << 16)
                 .close();
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown +
             L" is damaged (Foo.vst3/Contents/MacOS/Foo: it holds data but its attributes make it a folder)" +
             removed},
        {"a file and a folder of one name",
         [&] {
             ZipBuilder(package)
                 .file("Foo.vst3/Contents/Info.plist", "plist")
                 .file("Foo.vst3/Contents/MacOS/Foo", code, 0755)
                 .folder("Foo.vst3/Contents/MacOS/Foo/")
                 .close();
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown + L" is damaged (Foo.vst3/Contents/MacOS/Foo/: a file and a folder have the same name)" +
             removed},
        {"a name flagged as UTF-8 with an overlong form",
         [&] {
             test::writeRawZip(package, {{"Foo.vst3/Contents/Info.plist", "plist", 0x800},
                                         {"Foo.vst3/Contents/\xc0\xaf"
                                          "Foo",
                                          code, 0x800}});
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown + L" is damaged (entry 2: its name is not the UTF-8 the archive says it is)" + removed},
        {"a compression method the directory alone gives",
         [&] {
             writeGood();
             test::changeCentralField(package, "Foo.vst3/Contents/MacOS/Foo", 10, 2,
                                      [](std::uint32_t) { return ZIP_CM_IMPLODE; });
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown +
             L" is damaged (Foo.vst3/Contents/MacOS/Foo: its local header gives another compression method)" +
             removed},
        {"an encryption bit the directory alone sets",
         [&] {
             writeGood();
             test::changeCentralField(package, "Foo.vst3/Contents/MacOS/Foo", 8, 2,
                                      [](std::uint32_t flags) { return flags | 1; });
         },
         [] {}, PackageProblem::Kind::Damaged,
         shown +
             L" is damaged (Foo.vst3/Contents/MacOS/Foo: its local header and its directory entry disagree "
             L"on "
             L"its encryption)" +
             removed},
        {"a compression method both headers give and this build lacks",
         [&] {
             writeGood();
             test::changeEntryMethod(package, "Foo.vst3/Contents/MacOS/Foo", ZIP_CM_LZMA);
         },
         [] {}, PackageProblem::Kind::Unsupported,
         shown + L" cannot be unpacked: the entry 'Foo.vst3/Contents/MacOS/Foo' uses LZMA compression, which "
                 L"this "
                 L"installer cannot unpack"},
        {"a read fails while the archive is opened", writeGood,
         failReadsAt([](zip_uint64_t) { return true; }), PackageProblem::Kind::Unchecked,
         shown + L" could not be checked: Unable to read zip file: '" + utf8ToWide(package.string()) +
             L"': Input/output error"},
        {"a read of a link's header fails", writeLinkFirst,
         failReadsAt([](zip_uint64_t at) { return at == 0; }), PackageProblem::Kind::Unchecked,
         shown + L" could not be checked: the entry 'Foo.vst3/Contents/Current' cannot be read: "
                 L"Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        c.write();
        std::ofstream((cache / "Foo.zip.meta").string()) << "meta";
        CachedPackageFuture future(package, c.afterOpen);

        CheckedPackage checked = checkPackage(future, L"Foo.vst3");
        limit.reset();
        setArchiveReadHook({});

        EXPECT_EQ(!checked.problem, !c.kind);
        if (checked.problem) {
            EXPECT_EQ(checked.problem->userDescription().message, c.message);
        }
        const bool discarded = c.kind == PackageProblem::Kind::Damaged;
        EXPECT_EQ(fs::exists(package), !discarded);
        EXPECT_EQ(fs::exists(cache / "Foo.zip.meta"), !discarded);
        if (!c.kind && checked.file) {
            const fs::path bundle = cache / c.failure / "Foo.vst3";
            extractZip(openZipArchive(std::move(checked.file), package), package, L"Foo.vst3", bundle, false);
            EXPECT_TRUE(readFileText(bundle / "Contents/MacOS/Foo") == code);
        }
        library.reset();
    }
    fs::remove_all(cache);
}

// The package is checked through the very descriptor that is handed on for unpacking: a file put at
// its path after the open is neither what is checked nor what is unpacked, whichever of the two is
// the damaged one.
TEST(PackageCheckTest, ChecksTheFileItOpenedNotTheOneAtThePathAfterwards) {
    const fs::path cache = test::processSandboxRoot().dataFolder() / fs::unique_path("cache-%%%%%%%%");
    fs::create_directories(cache);
    const auto writeGood = [](const fs::path& zip) {
        ZipBuilder(zip).file("Foo.vst3/Contents/Info.plist", "good plist").close();
    };
    // Cut short: its directory is gone.
    const auto writeDamaged = [](const fs::path& zip) {
        ZipBuilder(zip).file("Foo.vst3/Contents/Info.plist", "damaged plist").close();
        fs::resize_file(zip, fs::file_size(zip) - 30);
    };
    for (const bool openedGood : {true, false}) {
        SCOPED_TRACE(openedGood ? "a damaged package swapped in" : "a good package swapped in");
        const fs::path package = cache / "Foo.zip";
        const fs::path replacement = cache / "replacement.zip";
        (openedGood ? writeGood : writeDamaged)(package);
        (openedGood ? writeDamaged : writeGood)(replacement);
        // Another account replaces the package right after the task has opened it.
        CachedPackageFuture future(package, [&] { fs::rename(replacement, package); });

        CheckedPackage checked = checkPackage(future, L"Foo.vst3");

        ASSERT_FALSE(fs::exists(replacement)) << "not swapped";
        if (!openedGood) {
            EXPECT_FALSE(checked.file);
            ASSERT_TRUE(checked.problem);
            EXPECT_EQ(checked.problem->userDescription().message,
                      L"The package '" + utf8ToWide(package.string()) +
                          L"' is damaged (its directory cannot be read) and was removed from the cache");
            continue;
        }
        ASSERT_FALSE(checked.problem) << checked.problem->describe();
        ASSERT_TRUE(checked.file);
        const fs::path bundle = cache / "out/Foo.vst3";
        extractZip(openZipArchive(std::move(checked.file), package), package, L"Foo.vst3", bundle, false);
        EXPECT_EQ(readFileText(bundle / "Contents/Info.plist"), "good plist");
    }
    fs::remove_all(cache);
}

// Another account may swap the shared cache folder for a link to a folder of root's: discarding a
// damaged package removes it and its ".meta" from the cache, and nothing behind such a link.
TEST(PackageCheckTest, DiscardRemovesFromTheCacheFolderButNothingBehindALink) {
    const fs::path data = test::processSandboxRoot().dataFolder();
    fs::create_directories(data);
    test::TempFolder elsewhere;
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "cache folder swapped for a link" : "cache folder");
        const fs::path cache = data / fs::unique_path("cache-%%%%%%%%");
        const fs::path holder = linked ? elsewhere.path() : cache;
        fs::create_directories(holder);
        if (linked)
            fs::create_directory_symlink(elsewhere.path(), cache);
        for (const char* name : {"Foo.zip", "Foo.zip.meta", "Bar.zip"})
            std::ofstream((holder / name).string()) << name;
        test::LogCapture log;

        discardCachedPackage(cache / "Foo.zip");

        EXPECT_EQ(fs::exists(holder / "Foo.zip"), linked);
        EXPECT_EQ(fs::exists(holder / "Foo.zip.meta"), linked);
        EXPECT_TRUE(fs::exists(holder / "Bar.zip"));
        EXPECT_EQ(log.countContaining(L"Could not remove '" + utf8ToWide((cache / "Foo.zip").string()) +
                                      L"': '" + utf8ToWide(cache.string()) + L"' is a symbolic link"),
                  linked ? 1 : 0);
        fs::remove_all(cache);
    }
}

// A damaged package's message says it left the cache only when both names are gone: a name that
// cannot be removed (a folder stands there) or a cache folder that cannot be reached keeps it off,
// and the reason is logged.
TEST(PackageCheckTest, SaysRemovedFromTheCacheOnlyWhenTheRemovalWorked) {
    const fs::path data = test::processSandboxRoot().dataFolder();
    fs::create_directories(data);
    test::TempFolder elsewhere;
    struct Case {
        const char* what;
        const char* folderAt;  // a folder holding a file stands at this name instead of a file
        bool linked;           // the cache folder is a link to a folder elsewhere
        std::wstring logged;   // the reason logged, after "Could not remove '<name>': "
    };
    const Case cases[] = {
        {"both names removed", nullptr, false, L""},
        {"a folder at the package's name", "Foo.zip", false, L"Is a directory"},
        {"a folder at the .meta's name", "Foo.zip.meta", false, L"Is a directory"},
        {"the cache folder swapped for a link", nullptr, true, L"is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path cache = data / fs::unique_path("cache-%%%%%%%%");
        const fs::path holder = c.linked ? elsewhere.path() / fs::unique_path("cache-%%%%%%%%") : cache;
        fs::create_directories(holder);
        if (c.linked)
            fs::create_directory_symlink(holder, cache);
        for (const std::string name : {"Foo.zip", "Foo.zip.meta"}) {
            if (c.folderAt && name == c.folderAt) {
                fs::create_directory(holder / name);
                std::ofstream((holder / name / "inside").string()) << "inside";
            } else {
                std::ofstream((holder / name).string()) << name;
            }
        }
        const fs::path package = cache / "Foo.zip";
        const std::wstring damaged =
            L"The package '" + utf8ToWide(package.string()) + L"' is damaged (a reason)";
        test::LogCapture log;

        const Error error = discardDamagedPackage(package, Error(damaged));

        const bool removed = c.logged.empty();
        EXPECT_EQ(error.userDescription().message,
                  removed ? damaged + L" and was removed from the cache" : damaged);
        EXPECT_EQ(log.countContaining(L"Could not remove '"), removed ? 0 : 1);
        if (!removed) {
            EXPECT_EQ(log.countContaining(c.logged), 1);
        }
        EXPECT_EQ(fs::exists(holder / "Foo.zip"),
                  c.linked || (c.folderAt && std::string(c.folderAt) == "Foo.zip"));
        EXPECT_EQ(fs::exists(holder / "Foo.zip.meta"),
                  c.linked || (c.folderAt && std::string(c.folderAt) == "Foo.zip.meta"));
        fs::remove_all(holder);
        fs::remove(cache);
    }
}

// What an unpack into a fresh folder leaves: how many regular files, links not followed. An unpack that
// fails part-way (a file where a folder goes) counts what it wrote before; one that finds the package
// damaged sets `damaged`, when given.
std::size_t filesUnpacked(const fs::path& zip, std::wstring_view prefix, const fs::path& destination,
                          bool* damaged = nullptr) {
    try {
        extractZip(zip, prefix, destination, false);
    } catch (const fs::filesystem_error&) {
    } catch (const std::system_error&) {
    } catch (const DamagedArchiveError&) {
        if (damaged == nullptr) {
            throw;
        }
        *damaged = true;
    }
    std::size_t files = 0;
    if (fs::is_directory(fs::symlink_status(destination))) {
        for (fs::recursive_directory_iterator it(destination), end; it != end; ++it) {
            files += fs::is_regular_file(it->symlink_status()) ? 1 : 0;
        }
    }
    return files;
}

// An entry of a generated package, as the test shows it when the check and the unpack disagree.
struct Entry {
    enum Kind { File, Folder, Link, WindowsFile, UnixFile } kind;
    std::string name;
    std::string target;  // a link's

    std::string shown() const {
        static const char* const kinds[] = {"file", "folder", "link", "file from a Windows maker",
                                            "file from a Unix maker"};
        return std::string(kinds[kind]) + " '" + name + "'" +
               (kind == Link ? std::string(" -> '").append(target).append("'") : "");
    }
};

void write(const fs::path& zip, const std::vector<Entry>& entries) {
    ZipBuilder builder(zip);
    for (const Entry& entry : entries) {
        switch (entry.kind) {
            case Entry::File:
                builder.file(entry.name, "data");
                break;
            case Entry::Folder:
                builder.folder(entry.name);
                break;
            case Entry::Link:
                builder.link(entry.name, entry.target);
                break;
            case Entry::WindowsFile:
                builder.fileMadeBy(ZIP_OPSYS_WINDOWS_NTFS, entry.name, "data");
                break;
            case Entry::UnixFile:
                builder.fileMadeBy(ZIP_OPSYS_UNIX, entry.name, "data");
                break;
        }
    }
    builder.close();
}

std::string shown(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) {
        text.append("\n  ").append(entry.shown());
    }
    return text;
}

// The check passes exactly when the unpack into a fresh folder writes at least one regular file under
// the bundle, and finds damaged exactly what the unpack finds damaged: shapes of packages from makers
// and from hostile hands.
TEST(PackageCheckTest, PassesExactlyWhenTheUnpackWritesAFile) {
    const std::string deep = [] {
        std::string path;
        for (int i = 0; i < 257; ++i) {
            path += "d/";
        }
        return path;
    }();
    enum Outcome { Passes, Lacking, Damaged };
    struct Case {
        const char* shape;
        std::vector<Entry> entries;
        Outcome outcome;
    };
    const Case cases[] = {
        {"the bundle as a single file", {{Entry::File, "Foo.vst3", {}}}, Damaged},
        {"the bundle as a link, as zip -y stores it",
         {{Entry::Link, "Foo.vst3", "../Shared/Foo.vst3"}},
         Damaged},
        {"links only, inside",
         {{Entry::Link, "Foo.vst3/Current", "."}, {Entry::Link, "Foo.vst3/A", "Current"}},
         Lacking},
        {"links out only",
         {{Entry::Link, "Foo.vst3/Contents", "../../../etc"},
          {Entry::Link, "Foo.vst3/Frameworks", "/usr/lib"}},
         Damaged},
        {"a link out, then a file where it would have been",
         {{Entry::Link, "Foo.vst3/Contents", "../.."}, {Entry::File, "Foo.vst3/Contents/Info.plist", {}}},
         Damaged},
        {"a link in, then a file through it",
         {{Entry::Link, "Foo.vst3/Contents", "."}, {Entry::File, "Foo.vst3/Contents/Info.plist", {}}},
         Damaged},
        {"folder entries only",
         {{Entry::Folder, "Foo.vst3/", {}}, {Entry::Folder, "Foo.vst3/Contents/", {}}},
         Lacking},
        {"a name with \"..\"", {{Entry::File, "Foo.vst3/../x", {}}}, Damaged},
        {"a name too deep", {{Entry::File, "Foo.vst3/" + deep + "x", {}}}, Damaged},
        {"\\ names from a Unix maker, which bsdtar reads under the bundle",
         {{Entry::UnixFile, "Foo.vst3\\Contents\\Info.plist", {}}},
         Damaged},
        {"\\ names from a Windows maker",
         {{Entry::WindowsFile, "Foo.vst3\\Contents\\Info.plist", {}}},
         Passes},
        {"another bundle",
         {{Entry::File, "Foo.vst3x/Info.plist", {}}, {Entry::File, "Bar.vst3/a", {}}},
         Lacking},
        {"a file, then a file below it",
         {{Entry::File, "Foo.vst3/Contents", {}}, {Entry::File, "Foo.vst3/Contents/Info.plist", {}}},
         Damaged},
        {"names spelled with \"./\"",
         {{Entry::Folder, "./Foo.vst3/", {}}, {Entry::File, "./Foo.vst3/Contents/Info.plist", {}}},
         Passes},
        {"a good package",
         {{Entry::Folder, "Foo.vst3/", {}},
          {Entry::File, "Foo.vst3/Contents/Info.plist", {}},
          {Entry::Link, "Foo.vst3/Contents/Current", "."}},
         Passes},
    };
    test::TempFolder temp;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const fs::path zip = temp.path() / (std::to_string(++number) + ".zip");
        write(zip, c.entries);

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, L"Foo.vst3");
        bool damaged = false;
        const std::size_t files =
            filesUnpacked(zip, L"Foo.vst3", temp.path() / std::to_string(number) / "Foo.vst3", &damaged);

        EXPECT_EQ(!problem, c.outcome == Passes) << shown(c.entries);
        EXPECT_EQ(files > 0, c.outcome == Passes) << shown(c.entries);
        EXPECT_EQ(damaged, c.outcome == Damaged) << shown(c.entries);
        if (problem) {
            EXPECT_EQ(problem->kind,
                      c.outcome == Damaged ? PackageProblem::Kind::Damaged : PackageProblem::Kind::Lacking)
                << wideToUtf8(problem->error.describe());
        }
    }
}

// A file where another entry's path needs a folder, in either order, is damage to the check before an
// install: the package leaves the cache, so the next run downloads it afresh instead of failing the
// same way at every retry.
TEST(PackageCheckTest, AFileWhereAnotherEntrysPathNeedsAFolderLeavesTheCache) {
    const fs::path cache = test::processSandboxRoot().dataFolder() / fs::unique_path("cache-%%%%%%%%");
    fs::create_directories(cache);
    const fs::path package = cache / "Foo.zip";
    const struct {
        const char* order;
        std::vector<Entry> entries;
        std::string detail;
    } cases[] = {
        {"the file first",
         {{Entry::File, "Foo.vst3/Contents/a", {}}, {Entry::File, "Foo.vst3/Contents/a/b", {}}},
         "Foo.vst3/Contents/a/b: a file or link stands where its path needs a folder"},
        {"the file after",
         {{Entry::File, "Foo.vst3/Contents/a/b", {}}, {Entry::File, "Foo.vst3/Contents/a", {}}},
         "Foo.vst3/Contents/a: a file and a folder have the same name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        write(package, c.entries);
        std::ofstream((cache / "Foo.zip.meta").string()) << "ETag: x\n";
        const CachedPackageFuture future(package, [] {});

        const CheckedPackage checked = checkPackage(future, L"Foo.vst3");

        EXPECT_FALSE(checked.file);
        ASSERT_TRUE(checked.problem);
        EXPECT_EQ(checked.problem->userDescription().message,
                  L"The package '" + utf8ToWide(package.string()) + L"' is damaged (" + utf8ToWide(c.detail) +
                      L") and was removed from the cache");
        EXPECT_FALSE(fs::exists(package));
        EXPECT_FALSE(fs::exists(cache / "Foo.zip.meta"));
    }
}

// Whether the names and kinds alone make the package damaged, worked out here from the rules the
// unpack's contract states: a name with a ".." component; anywhere in the archive, a file or link at a
// place that is a folder (a folder entry's, or one on another entry's way), or two files or links at one
// place; under the prefix, a file or link named like the prefix itself or more than 256 folders
// below it, or a folder more than 256 folders below it; a Unix maker's name holding "\\" and no "/"
// that, read with "/" for "\\" as bsdtar reads it, has a ".." component or lies under the prefix.
// "\\" separates folders as below; "" and "." components vanish.
bool namesAreDamage(const std::vector<Entry>& entries, const std::string& prefix) {
    std::map<std::string, bool> folders;  // by place: whether it is a folder
    for (const Entry& entry : entries) {
        std::string name = entry.name;
        if (entry.kind == Entry::UnixFile && name.find('/') == std::string::npos &&
            name.find('\\') != std::string::npos) {
            std::vector<std::string> parts(1);
            for (const char c : name) {
                if (c == '\\') {
                    parts.emplace_back();
                } else {
                    parts.back() += c;
                }
            }
            std::erase_if(parts, [](const std::string& part) { return part.empty() || part == "."; });
            if (std::find(parts.begin(), parts.end(), "..") != parts.end() || prefix.empty() ||
                (!parts.empty() && parts.front() == prefix)) {
                return true;
            }
        }
        if (entry.kind == Entry::WindowsFile && name.find('/') == std::string::npos) {
            std::replace(name.begin(), name.end(), '\\', '/');
        }
        std::vector<std::string> parts;
        for (std::size_t start = 0; start <= name.size();) {
            const std::size_t slash = std::min(name.find('/', start), name.size());
            const std::string part = name.substr(start, slash - start);
            if (part == "..") {
                return true;
            }
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = slash + 1;
        }
        const bool folder = entry.kind == Entry::Folder;
        const bool underPrefix = prefix.empty() || (!parts.empty() && parts.front() == prefix);
        if (underPrefix) {
            const std::size_t below = parts.size() - (prefix.empty() ? 0 : 1);
            if (folder ? below > 256 : below == 0 || below - 1 > 256) {
                return true;
            }
        }
        std::string place;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            place += (place.empty() ? "" : "/") + parts[i];
            const bool isFolder = folder || i + 1 < parts.size();
            const auto [found, added] = folders.emplace(place, isFolder);
            if (!added && (found->second != isFolder || !isFolder)) {
                return true;
            }
        }
    }
    return false;
}

// What unpacking the entries of a package whose names are no damage (namesAreDamage) into a fresh
// folder leaves there, worked out here from the rules the README and the unpack's contract state, not
// from the unpack's own placing code: the regular files by their paths below the destination ("/"
// between components), and whether a link ended the unpack as damage.
//  - "\\" separates folders only in a name from a Windows maker that holds no "/";
//  - folder entries make nothing; with a prefix only names equal to it or below "prefix/" count;
//  - "" and "." components vanish;
//  - a link whose target is absolute or, followed as the system follows it with every link of the
//    package in place, leads above the destination or never ends makes the package damaged there: the
//    files before it stay.
std::set<std::string> expectedFiles(const std::vector<Entry>& entries, const std::string& prefix,
                                    bool& linkRefused) {
    enum class Kind { Folder, File, Link };
    struct Node {
        Kind kind;
        std::string target;
    };
    std::map<std::vector<std::string>, Node> tree;  // by components; the destination is {}
    const auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t slash = text.find('/', start);
            parts.push_back(text.substr(start, slash - start));
            if (slash == std::string::npos) {
                return parts;
            }
            start = slash + 1;
        }
    };
    // Whether the link text, read from folder, stays inside, following links met on the way.
    std::function<bool(std::vector<std::string>, const std::string&, int)> staysInside =
        [&](std::vector<std::string> at, const std::string& text, int hops) {
            if (text.empty() || text.front() == '/' || hops > 40) {
                return false;
            }
            // A ".." after a named component is refused whatever it leads to.
            bool named = false;
            for (const std::string& part : split(text)) {
                if (part.empty() || part == ".") {
                    continue;
                }
                if (part == "..") {
                    if (at.empty() || named) {
                        return false;
                    }
                    at.pop_back();
                    continue;
                }
                named = true;
                at.push_back(part);
                const auto found = tree.find(at);
                if (found != tree.end() && found->second.kind == Kind::Link) {
                    at.pop_back();
                    if (!staysInside(at, found->second.target, hops + 1)) {
                        return false;
                    }
                    // Where the link leads, as a path below the destination.
                    std::vector<std::string> resolved = at;
                    for (const std::string& step : split(found->second.target)) {
                        if (step == "..") {
                            resolved.pop_back();
                        } else if (!step.empty() && step != ".") {
                            resolved.push_back(step);
                        }
                    }
                    at = resolved;
                }
            }
            return true;
        };
    // Every file and link in place first: links are judged with all of them made.
    std::vector<std::pair<std::vector<std::string>, const Entry*>> placed;
    for (const Entry& entry : entries) {
        std::string name = entry.name;
        if (entry.kind == Entry::WindowsFile && name.find('/') == std::string::npos) {
            std::replace(name.begin(), name.end(), '\\', '/');
        }
        if (entry.kind == Entry::Folder) {
            continue;
        }
        std::vector<std::string> path;
        for (const std::string& part : split(name)) {
            if (!part.empty() && part != ".") {
                path.push_back(part);
            }
        }
        if (!prefix.empty()) {
            if (path.size() < 2 || path.front() != prefix) {
                continue;
            }
            path.erase(path.begin());
        }
        for (std::size_t depth = 1; depth < path.size(); ++depth) {
            tree.try_emplace(std::vector<std::string>(path.begin(), path.begin() + static_cast<long>(depth)),
                             Node{Kind::Folder, {}});
        }
        tree[path] = entry.kind == Entry::Link ? Node{Kind::Link, entry.target} : Node{Kind::File, {}};
        placed.emplace_back(path, &entry);
    }
    std::set<std::string> files;
    for (const auto& [path, entry] : placed) {
        if (entry->kind == Entry::Link) {
            if (!staysInside(std::vector<std::string>(path.begin(), path.end() - 1), entry->target, 0)) {
                linkRefused = true;
                break;
            }
            continue;
        }
        std::string text;
        for (const std::string& part : path) {
            text += (text.empty() ? "" : "/") + part;
        }
        files.insert(text);
    }
    return files;
}

// The regular files below folder, by their paths relative to it; links are not followed.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> files;
    if (fs::is_directory(fs::symlink_status(folder))) {
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            if (fs::is_regular_file(it->symlink_status())) {
                files.insert(fs::relative(it->path(), folder).string());
            }
        }
    }
    return files;
}

// Every entry below folder (a trailing "/" marks a folder, "@" a link, which is never followed) but the
// folder `except` and what lies in it.
std::set<std::string> entriesBelow(const fs::path& folder, const fs::path& except) {
    std::set<std::string> entries;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (it->path() == except) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status();
        std::string entry = it->path().lexically_relative(folder).string();
        if (fs::is_symlink(status)) {
            entry += "@";
        } else if (fs::is_directory(status)) {
            entry += "/";
        }
        entries.insert(std::move(entry));
    }
    return entries;
}

// Random small packages from a grammar of entry kinds (files, folders, links that stay or leave,
// "..", "\" names from Unix and Windows makers, the prefix itself, other prefixes, names near the
// depth cap), for a bundle and for a data folder: for each, the unpack into a fresh folder writes
// exactly the files expectedFiles works out and nothing anywhere else in the temporary folder or the
// sandbox, and the check passes exactly when that is at least one file. A package that names one place
// both a file and a folder is damaged to both and unpacks nothing. The seeds are fixed: a failure repeats.
TEST(PackageCheckTest, GeneratedPackagesCheckAsTheyUnpack) {
    test::TempFolder temp;
    const fs::path sandbox = test::processSandboxRoot().root();
    // The log file the unpack's messages go to exists before the first look: only the unpack's own
    // writes may change the sandbox.
    ASSERT_TRUE(openLogFile());
    // Deep enough that a write through a link which climbs out of the destination, even through a
    // chain of such links, still lands where it is seen. The absolute link leads to a folder here, not
    // to the system's: a write through it lands in the watched tree too.
    const fs::path work = temp.makeFolder("w/w/w/w/w/w/w/w/w/w/w/w/w/w/w/w");
    const std::string absolute = temp.makeFolder("etc").string();
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        std::uint64_t state = seed * 0x9e3779b97f4a7c15u;
        const auto next = [&state](std::uint64_t bound) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return (state >> 33) % bound;
        };
        const bool bundle = seed % 4 != 0;
        const std::string prefix = bundle ? "P" : "";
        const auto path = [&next](const char* separator) {
            std::string text;
            const std::size_t depth = next(12) == 0 ? 256 + next(3) : 1 + next(3);
            for (std::size_t i = 0; i < depth; ++i) {
                text += (i > 0 ? separator : "");
                text += depth > 3 ? "d" : std::string(1, static_cast<char>('a' + next(3)));
            }
            return text;
        };
        const auto under = [&](const std::string& rest) {
            static const char* const others[] = {"Q/", "Px/", "P.vst3/"};
            if (!bundle) {
                return rest;
            }
            return next(6) == 0 ? std::string(others[next(3)]).append(rest) : prefix + "/" + rest;
        };
        std::vector<Entry> entries;
        std::set<std::string> names;
        const std::size_t count = 1 + next(6);
        while (entries.size() < count) {
            Entry entry{Entry::File, {}, {}};
            switch (next(8)) {
                case 0:
                    entry = {Entry::File, under(path("/")), {}};
                    break;
                case 1:
                    entry = {Entry::Folder, under(path("/")) + "/", {}};
                    break;
                case 2: {
                    static const char* const inside[] = {".", "a", "b/c", "../a", "../../b"};
                    entry = {Entry::Link, under(path("/")), inside[next(5)]};
                    break;
                }
                case 3: {
                    const std::string outside[] = {absolute, "..", "../../../..", "a/../../.."};
                    entry = {Entry::Link, under(path("/")), outside[next(4)]};
                    break;
                }
                case 4:
                    entry = {
                        Entry::File,
                        under(next(2) == 0 ? std::string("../").append(path("/")) : path("/") + "/../../x"),
                        {}};
                    break;
                case 5: {
                    // A Unix maker's name is one component: kept short enough for the file system,
                    // whose limit on names is the unpack's to meet, not the check's.
                    const bool windows = next(2) == 0;
                    std::string name = path("\\");
                    if (!windows && name.size() > 200) {
                        name.resize(199);
                    }
                    entry = {windows ? Entry::WindowsFile : Entry::UnixFile,
                             bundle ? prefix + "\\" + name : name,
                             {}};
                    break;
                }
                case 6:
                    if (bundle) {
                        entry = next(2) == 0
                                    ? Entry{Entry::File, prefix, {}}
                                    : Entry{Entry::Link, prefix, std::string("../Shared/").append(prefix)};
                    } else {
                        entry = {Entry::File, path("/"), {}};
                    }
                    break;
                default:
                    entry = {Entry::File, under(path("/")), {}};
                    break;
            }
            if (names.insert(entry.name).second) {
                entries.push_back(std::move(entry));
            }
        }
        const fs::path zip = work / "package.zip";
        const fs::path destination = work / std::to_string(seed) / (bundle ? "P" : "data");
        write(zip, entries);
        fs::create_directories(destination.parent_path());
        const std::set<std::string> tempBefore = entriesBelow(temp.path(), destination);
        const std::set<std::string> sandboxBefore = entriesBelow(sandbox, destination);

        // A package whose names and kinds are damaged unpacks nothing.
        const bool clash = namesAreDamage(entries, prefix);
        bool linkRefused = false;
        const std::set<std::string> expected =
            clash ? std::set<std::string>() : expectedFiles(entries, prefix, linkRefused);

        const std::optional<PackageProblem> problem = test::packageProblemAt(zip, utf8ToWide(prefix));
        bool damaged = false;
        filesUnpacked(zip, utf8ToWide(prefix), destination, &damaged);

        const std::string shape =
            "seed " + std::to_string(seed) + ", prefix '" + prefix + "', from:" + shown(entries);
        // Nothing outside the destination, at any depth.
        ASSERT_EQ(entriesBelow(temp.path(), destination), tempBefore) << shape;
        ASSERT_EQ(entriesBelow(sandbox, destination), sandboxBefore) << shape;
        ASSERT_EQ(filesBelow(destination), expected) << shape;
        ASSERT_EQ(damaged, clash || linkRefused) << shape;
        ASSERT_EQ(!problem, !damaged && !expected.empty()) << shape;
        if (problem) {
            ASSERT_EQ(problem->kind, damaged ? PackageProblem::Kind::Damaged : PackageProblem::Kind::Lacking)
                << problem->error.describe();
        }
        fs::remove_all(work / std::to_string(seed));
    }
}

}  // namespace
}  // namespace qm

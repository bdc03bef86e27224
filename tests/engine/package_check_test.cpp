#include "engine/package_check.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "engine/zip_extraction.h"
#include "net/file_future.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::readFileText;
using test::ZipBuilder;

// A future whose package another account replaces right after the task has opened it: openFile
// renames `replacement` over the path once the descriptor is open.
class SwappedAfterOpenFuture final : public FileFuture {
  public:
    SwappedAfterOpenFuture(fs::path package, fs::path replacement)
        : package_(std::move(package)), replacement_(std::move(replacement)) {}

    CachedFile openFile() const override {
        CachedFile opened = FileFuture::openFile();
        fs::rename(replacement_, package_);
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
    const fs::path replacement_;
    const Error none_;
    const std::string data_;
};

// The package is checked through the very descriptor that is handed on for unpacking: a file put at
// its path after the open is neither what is checked nor what is unpacked, whichever of the two is
// the damaged one.
TEST(PackageCheckTest, ChecksTheFileItOpenedNotTheOneAtThePathAfterwards) {
    const fs::path cache = test::processSandboxRoot().dataFolder() / fs::unique_path("cache-%%%%%%%%");
    fs::create_directories(cache);
    const auto writeGood = [](const fs::path& zip) {
        ZipBuilder(zip).file("Foo.vst3/Contents/Info.plist", "good plist").close();
    };
    const auto writeDamaged = [](const fs::path& zip) {
        ZipBuilder(zip)
            .file("Foo.vst3/Contents/Info.plist", "DAMAGED-PLIST-DAMAGED-PLIST", 0644, true)
            .close();
        test::corruptStoredData(zip, "DAMAGED-PLIST-DAMAGED-PLIST");
    };
    for (const bool openedGood : {true, false}) {
        SCOPED_TRACE(openedGood ? "a damaged package swapped in" : "a good package swapped in");
        const fs::path package = cache / "Foo.zip";
        const fs::path replacement = cache / "replacement.zip";
        (openedGood ? writeGood : writeDamaged)(package);
        (openedGood ? writeDamaged : writeGood)(replacement);
        SwappedAfterOpenFuture future(package, replacement);

        CheckedPackage checked = checkPackage(future, L"Foo.vst3");

        ASSERT_FALSE(fs::exists(replacement)) << "not swapped";
        if (!openedGood) {
            EXPECT_FALSE(checked.file);
            ASSERT_TRUE(checked.problem);
            EXPECT_EQ(checked.problem->userDescription().message,
                      L"The package '" + utf8ToWide(package.string()) +
                          L"' is damaged: the entry 'Foo.vst3/Contents/Info.plist' cannot be read");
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

}  // namespace
}  // namespace qm

#include "engine/package_check.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <string>

#include "sdk/src/common/util/utf.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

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

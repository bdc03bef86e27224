#include "engine/relax_exclusions.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/world_writable.h"
#include "tests/support/path_lookups.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// The relax walk asks of every folder whether it is a bundle. Asked by the folder's whole path, each
// question costs as much as the folder is deep, and a deep tree costs the square of its depth: the
// walk looks up no whole path beyond the few components per entry through which the mode of an
// O_PATH descriptor is changed ("/proc/self/fd/N").
TEST(RelaxExclusionsTest, TheBundleCheckLooksNoFolderUpByItsWholePath) {
    test::TempFolder temp;
    constexpr int kDepth = 200;
    std::string relative = "data";
    for (int level = 0; level < kDepth; ++level) {
        temp.writeFile(relative + "/preset.txt", "x", 0600);
        relative += "/d";
    }
    temp.writeFile(relative + "/Foo.vst3/Contents/Info.plist", "<plist/>", 0644);
    const std::size_t entries = 2 * kDepth + 3;
    const fs::path shown = temp.path() / "data";
    const UniqueFd parent(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent.valid());

    boost::system::error_code error;
    const test::PathLookups lookups = test::countPathLookups([&] {
        makeWorldWritableRecursiveAt(parent.get(), "data", shown, error,
                                     [&shown](const fs::path& path, int entry, bool isFolder) {
                                         return isLeftAloneByRelax(shown, path, entry, isFolder);
                                     });
        if (error)
            std::abort();
    });

    if (!lookups.unavailable.empty())
        GTEST_SKIP() << lookups.unavailable;  // a kernel feature: no package or root can give it
    ASSERT_TRUE(lookups.ran);
    EXPECT_LE(lookups.components, 4 * entries) << lookups.calls << " lookups by whole path";
    EXPECT_EQ(test::fileMode(temp.path() / relative), 0777u);
    EXPECT_EQ(test::fileMode(temp.path() / relative / "Foo.vst3/Contents/Info.plist"), 0644u);
}

}  // namespace
}  // namespace qm

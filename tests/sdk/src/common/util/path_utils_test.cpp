/*
 * Checks two path helpers: one that counts components from the text of a path alone, and one that
 * expresses a path relative to a base folder, on request only if it lies inside that base.
 */
#include "sdk/src/common/util/path_utils.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;

TEST(CountPathComponents, CountsParentSteps) {
    struct Case {
        const char* path;
        unsigned expected;
    };
    // The count follows the slashes, so a trailing one adds a step: "/Library/Audio" gives 2 and
    // "/Library/Audio/" gives 3. The bare root is the exception and gives 0.
    for (const Case c : {Case{"/", 0}, Case{"/Library", 1}, Case{"/Library/Audio/Plug-Ins/VST3", 4},
                         Case{"/Library/Audio/Plug-Ins/VST3/", 5}, Case{"/Library/Audio", 2},
                         Case{"/Library/Audio/", 3}, Case{"a/b", 1}, Case{"a", 0}, Case{"", 0}})
        EXPECT_EQ(countPathComponents(c.path), c.expected) << c.path;
}

TEST(RelativePath, GivesPathsBelowOrBesideTheBase) {
    test::TempFolder folder;
    folder.makeFolder("a/b/c/d");
    folder.makeFolder("a/x");
    const fs::path base = folder.path() / "a/b";
    struct Case {
        fs::path path;
        bool insideOnly;
        fs::path expected;
    };
    // With insideOnly a result that would climb through ".." becomes the empty path, while the
    // base itself gives ".". The last row names folders that do not exist, so the target need not
    // be there.
    const Case cases[] = {
        {folder.path() / "a/b/c/d", false, "c/d"},
        {folder.path() / "a/b/c/d", true, "c/d"},
        {folder.path() / "a/x", false, "../x"},
        {folder.path() / "a/x", true, ""},
        {folder.path() / "a/b/c/../c/./d", true, "c/d"},
        {folder.path() / "a/b", true, "."},
        {folder.path() / "a/b/not-yet/there", true, "not-yet/there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativePath(base, c.path, c.insideOnly), c.expected) << c.path << " " << c.insideOnly;
}

}  // namespace
}  // namespace qm

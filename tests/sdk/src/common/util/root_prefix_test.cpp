/*
 * Checks that absolute locations are moved below the root named by an environment variable, and
 * that the variable is put back afterwards.
 */
#include "sdk/src/common/util/root_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qm {
namespace {

TEST(RootPrefix, PlacesAbsoluteLocationsBelowTheRoot) {
    struct Case {
        const char* root;  // nullptr: unset
        const char* absolute;
        const char* expected;
    };
    // An unset, empty or "/" root changes nothing. Trailing slashes of the root are dropped, so
    // "/sand/box//" and "/tmp/" join with a single slash, and a relative path is left as it is.
    const Case cases[] = {
        {nullptr, "/tmp/", "/tmp/"},
        {"", "/tmp/", "/tmp/"},
        {"/", "/tmp/", "/tmp/"},
        {"/sand/box", "/tmp/.lock", "/sand/box/tmp/.lock"},
        {"/sand/box//", "/tmp/", "/sand/box/tmp/"},
        {"/sand/box", "relative/x", "relative/x"},
    };
    const char* saved = std::getenv(kRootPrefixVariable);
    // Copied because the setenv calls below may overwrite the text getenv points to.
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root ? c.root : "(unset)");
        if (c.root)
            ::setenv(kRootPrefixVariable, c.root, 1);
        else
            ::unsetenv(kRootPrefixVariable);
        EXPECT_EQ(rootedText(c.absolute), c.expected);
    }
    if (saved)
        ::setenv(kRootPrefixVariable, savedValue.c_str(), 1);
    else
        ::unsetenv(kRootPrefixVariable);
}

}  // namespace
}  // namespace qm

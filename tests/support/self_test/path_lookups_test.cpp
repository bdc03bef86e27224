#include "tests/support/path_lookups.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/forked_child.h"

namespace qm {
namespace {

// A count in a process whose filter already has a listener cannot have one of its own: it says why
// (for the test to skip on) instead of running the body or reporting a broken run.
TEST(PathLookupsTest, AProcessWhoseFilterHasAListenerIsToldWhy) {
    test::ForkedChild child = test::forkChild([] {
        sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        const sock_fprog filter{1, &allow};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter) < 0)
            return 10;  // no listener here in the first place
        const test::PathLookups lookups = test::countPathLookups([] { ::access("/", F_OK); });
        std::fprintf(stderr, "ran %d, calls %zu, unavailable: %s\n", lookups.ran ? 1 : 0, lookups.calls,
                     lookups.unavailable.c_str());
        if (lookups.ran || lookups.calls != 0)
            return 1;
        return lookups.unavailable.find("already under a filter with a listener") != std::string::npos ? 0
                                                                                                       : 2;
    });
    const int status = child.wait();
    if (status == 10)
        GTEST_SKIP() << "this kernel or process gives no seccomp listener at all";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace qm

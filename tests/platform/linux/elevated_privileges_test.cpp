#include "platform/linux/elevated_privileges.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/ci_skip.h"
#include "tests/support/fake_program.h"
#include "tests/support/run_as_user.h"

namespace qm {
namespace {

TEST(ElevatedPrivileges, ElevationCommandIsFoundInPathOnlyWhenExecutable) {
    const test::FakeProgram pkexec("pkexec", "#!/bin/sh\n", 0644);
    const std::string fake = pkexec.program().string();
    EXPECT_NE(elevationCommandPath(), fake);  // not executable
    ::chmod(fake.c_str(), 0755);
    EXPECT_EQ(elevationCommandPath(), fake);
}

TEST(ElevatedPrivileges, RootAlwaysHasThem) {
    QM_REQUIRE_ROOT("to have them without an elevation command");
    EXPECT_TRUE(hasElevatedPrivileges());
}

TEST(ElevatedPrivileges, OtherUserHasThemOnlyWithAnElevationCommand) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::RunOptions options;
    options.environment = {{"PATH", "/usr/bin:/bin"}};
    const bool installed = !elevationCommandPath().empty();
    const test::RunResult result = test::runHelperAsUser("runtime_probe", {"has-elevated"}, options);
    EXPECT_TRUE(result.exitedWith(installed ? 0 : 1)) << result.output;
}

}  // namespace
}  // namespace qm

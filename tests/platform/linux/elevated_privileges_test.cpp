#include "platform/linux/elevated_privileges.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/run_as_user.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Puts folder first in PATH for the lifetime of the object.
class PathPrefix {
  public:
    explicit PathPrefix(const std::string& folder) {
        const char* path = std::getenv("PATH");
        if (path)
            saved_ = path;
        ::setenv("PATH", (folder + ":" + saved_.value_or("")).c_str(), 1);
    }
    ~PathPrefix() {
        if (saved_)
            ::setenv("PATH", saved_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

  private:
    std::optional<std::string> saved_;
};

TEST(ElevatedPrivileges, ElevationCommandIsFoundInPathOnlyWhenExecutable) {
    test::TempFolder folder;
    const PathPrefix prefix(folder.path().string());
    const std::string fake = folder.writeFile("pkexec", "#!/bin/sh\n", 0644).string();
    EXPECT_NE(elevationCommandPath(), fake);  // not executable
    ::chmod(fake.c_str(), 0755);
    EXPECT_EQ(elevationCommandPath(), fake);
}

TEST(ElevatedPrivileges, RootAlwaysHasThem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root in CI";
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

// The elevated launch across a real privilege split: an unprivileged client (uid 65534) launches a
// program through the elevation seam, and the program runs as root. A root broker started by the test
// stands in for the elevation command (tests/support/elevation_broker.h).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include <map>
#include <string>
#include <vector>

#include "tests/support/elevation_broker.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::readFileLines;
using test::TempFolder;

// The client's "key=value" lines.
std::map<std::string, std::string> parseReport(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// Copies a helper program into the test's root-owned folder, which uid 65534 can reach and which
// passes the launch check (the build tree may lie below a folder only root can enter).
fs::path installHelper(const TempFolder& folder, const std::string& helper, const std::string& subfolder,
                       unsigned folderMode = 0755) {
    const fs::path target = folder.makeFolder(subfolder, folderMode) / helper;
    fs::copy_file(test::helperBinaryPath(helper), target);
    ::chmod(target.c_str(), 0755);
    return target;
}

class ProcessPrivilegeSplitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QM_REQUIRE_PRIVILEGE_SPLIT();
        root_ = test::processSandboxRoot().root().string();
        client_ = installHelper(folder_, "elevated_launch_client", "bin");
        probe_ = installHelper(folder_, "privilege_probe", "bin");
        broker_ = std::make_unique<test::ElevationBroker>(test::helperBinaryPath("elevation_broker"),
                                                          folder_.path() / "broker", test::kUnprivilegedUid,
                                                          std::vector<std::string>{probe_.string()});
    }

    test::RunResult runClient(const fs::path& target, const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {client_.string(), broker_->socketPath().string(),
                                            target.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        test::RunOptions options;
        options.environment = {{"QM_CLIENT_ONLY", "set"}};
        return test::runAsUser(command, options);
    }

    TempFolder folder_;
    std::string root_;
    fs::path client_;
    fs::path probe_;
    std::unique_ptr<test::ElevationBroker> broker_;
};

TEST_F(ProcessPrivilegeSplitTest, UnprivilegedClientLaunchesTheHelperAsRoot) {
    const fs::path report = folder_.path() / "report";
    const test::RunResult run = runClient(probe_, {report.string(), "9", "two words"});
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    auto client = parseReport(run.output);
    EXPECT_EQ(client["client-uid"], std::to_string(test::kUnprivilegedUid));
    EXPECT_EQ(client["status"], "2") << "Exited";
    EXPECT_EQ(client["exit"], "9");
    EXPECT_EQ(client["wait"], "2");
    EXPECT_EQ(client["error"], "");

    std::vector<std::string> env, args;
    std::map<std::string, std::string> identity;
    for (const std::string& line : readFileLines(report)) {
        if (line.rfind("env=", 0) == 0)
            env.push_back(line.substr(4));
        else if (line.rfind("arg=", 0) == 0)
            args.push_back(line.substr(4));
        else
            identity[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    EXPECT_EQ(identity["uid"], "0");
    EXPECT_EQ(identity["euid"], "0");
    // The environment was cleared on the way; the root prefix came as the last argument instead.
    EXPECT_EQ(env, (std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                             "PKEXEC_UID=" + std::to_string(test::kUnprivilegedUid)}));
    EXPECT_EQ(args, (std::vector<std::string>{"two words", root_}));
}

TEST_F(ProcessPrivilegeSplitTest, HelperThatOthersCouldChangeIsNeverHandedToTheElevation) {
    // The same program, but in a folder everyone may write to.
    const fs::path exposed = installHelper(folder_, "privilege_probe", "exposed", 0777);
    const fs::path report = folder_.path() / "exposed-report";
    const test::RunResult run = runClient(exposed, {report.string(), "0"});
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    auto client = parseReport(run.output);
    EXPECT_EQ(client["status"], "0") << "NotStarted";
    EXPECT_EQ(client["exit"], "none");
    EXPECT_EQ(client["error"].rfind("Launch failed: refusing to run '" + exposed.string() + "' as root: ", 0),
              0u)
        << client["error"];
    EXPECT_FALSE(fs::exists(report));
}

}  // namespace
}  // namespace qm

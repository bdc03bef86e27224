// The built program's self-update, unattended, against the real static server named by a loopback
// "server.txt": each step runs the program in a sandbox root of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <boost/filesystem/operations.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/linux/bundle_info.h"
#include "tests/app/fixture_catalogue.h"
#include "tests/app/installer_bundle_fixture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/static_http_server.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

constexpr const char* kExecutable = "Contents/MacOS/Quillmarsh Installer";

std::uint32_t versionAt(const fs::path& bundle) {
    return BundleInfo::fromBundle(bundle).version;
}

class SelfUpdateEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QM_REQUIRE_STATIC_SERVER();
        server_.emplace();
        test::FixtureCatalogue::writeServerFiles(server_->documentRoot());
        ::chmod(root_.c_str(), 0755);
        fs::create_directories(root_ / "tmp");
        ::chmod((root_ / "tmp").c_str(), 01777);
        fs::create_directories(home_);
        test::writeFileWithMode(data_ / "server.txt", server_->url("/") + "\n", 0644);
        ASSERT_TRUE(copy(QM_APP_BUNDLE, outside_));
        builtVersion_ = versionAt(outside_);
        ASSERT_NE(builtVersion_, 0u);
    }

    bool copy(const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        return test::runCommand({"/bin/cp", "-a", from.string(), to.string()}).exitedWith(0);
    }

    test::RunResult run(const fs::path& bundle, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (bundle / kExecutable).string());
        test::RunOptions options;
        options.environment = {{"QUILLMARSH_ROOT", root_.string()}, {"HOME", home_.string()}};
        return test::runCommand(arguments, options);
    }

    // The built installer archive with its Info.plist saying `version`, served as the newest.
    void serveArchive(const std::string& version) {
        const fs::path served = server_->documentRoot() / "files" / "Quillmarsh Installer.zip";
        fs::copy_file(QM_APP_ARCHIVE, served, fs::copy_options::overwrite_existing);
        ::chmod(served.c_str(), 0644);
        std::string plist = test::readFileText(fs::path(QM_APP_BUNDLE) / "Contents/Info.plist");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(
            plist, match, std::regex("<key>CFBundleShortVersionString</key>\\s*<string>([^<]*)")));
        plist.replace(static_cast<std::size_t>(match.position(1)), static_cast<std::size_t>(match.length(1)),
                      version);
        int error = 0;
        zip_t* archive = zip_open(served.c_str(), 0, &error);
        ASSERT_NE(archive, nullptr);
        const zip_int64_t index = zip_name_locate(archive, "Contents/Info.plist", 0);
        zip_source_t* source = zip_source_buffer(archive, plist.data(), plist.size(), 0);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
    }

    std::string log() const { return test::readFileText(data_ / "quillMarsh.log"); }

    test::TempFolder sandbox_{"qm-update-e2e-"};
    fs::path root_ = sandbox_.path();
    fs::path home_ = root_ / "home" / "user";
    fs::path data_ = root_ / "Library" / "Application Support" / "Quillmarsh";
    fs::path installed_ = data_ / "Quillmarsh Installer.app";
    fs::path outside_ = root_ / "Volumes" / "Quillmarsh Installer" / "Quillmarsh Installer.app";
    fs::path vst3_ = root_ / "Library" / "Audio" / "Plug-Ins" / "VST3" / "Quillmarsh";
    std::optional<test::StaticHttpServer> server_;
    std::uint32_t builtVersion_ = 0;
};

TEST_F(SelfUpdateEndToEndTest, CopyInstallUpdateAndIgnorePlantedCopy) {
    const std::vector<std::string> install = {"--quiet", "install", "--plugins", "Alpha Synth"};

    // Run from outside the data folder with no installed copy and no archive on the server: the
    // running bundle becomes the installed copy, and quiet mode ends with 2 instead of relaunching.
    test::RunResult result = run(outside_, install);
    ASSERT_TRUE(result.exitedWith(2)) << result.output << log();
    EXPECT_EQ(versionAt(installed_), builtVersion_);
    EXPECT_TRUE(fs::is_regular_file(installed_ / kExecutable));
    EXPECT_FALSE(fs::exists(vst3_ / "Alpha.vst3"));

    // The installed copy, as a relaunch would start it.
    std::vector<std::string> skipping = install;
    skipping.insert(skipping.begin(), "--skipUpdate");
    result = run(installed_, skipping);
    ASSERT_TRUE(result.exitedWith(0)) << result.output << log();
    EXPECT_EQ(versionAt(vst3_ / "Alpha.vst3"), test::FixtureCatalogue::kCurrentVersion);

    // A newer archive on the server replaces the installed copy, which is moved aside.
    serveArchive("99.0.0");
    result = run(installed_, install);
    ASSERT_TRUE(result.exitedWith(2)) << result.output << log();
    EXPECT_EQ(versionAt(installed_), 99u << 16);
    EXPECT_EQ(versionAt(data_ / "installer.old"), builtVersion_);
    EXPECT_TRUE(fs::is_regular_file(installed_ / kExecutable));
    EXPECT_NE(log().find("Updating installer from web version"), std::string::npos);

    // A copy another user put into the shared data folder is never read nor started: it counts
    // as absent and the running bundle replaces it.
    if (!test::canSwitchUser()) {
        QM_SKIP_OR_FAIL_UNDER_CI() << "needs root to plant a copy as uid " << test::kUnprivilegedUid;
    }
    fs::remove(server_->documentRoot() / "files" / "Quillmarsh Installer.zip");
    fs::remove_all(installed_);
    const fs::path planted = root_ / "planted.app";
    const fs::path record = root_ / "planted-ran.txt";
    test::writeInstallerBundle(planted, "100.0.0", record);
    result = test::runAsUser({"/bin/cp", "-r", planted.string(), installed_.string()});
    ASSERT_TRUE(result.exitedWith(0)) << result.output;

    result = run(outside_, install);
    ASSERT_TRUE(result.exitedWith(2)) << result.output << log();
    EXPECT_EQ(versionAt(installed_), builtVersion_);
    EXPECT_EQ(versionAt(data_ / "installer.old"), 100u << 16);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_NE(log().find("is not owned by root or the current user"), std::string::npos);
    EXPECT_NE(log().find("Found old installer, removing..."), std::string::npos);
}

}  // namespace
}  // namespace qm

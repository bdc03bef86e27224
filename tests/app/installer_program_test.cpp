// The built program end to end. The sanitizer-built bundle is copied once into a folder of its own
// (nothing lies beside it); each run gets a sandbox root of its own, with HOME inside it and a
// loopback "server.txt" so that no run ever reaches the built-in address, and installs from the
// fixture catalogue served by a real static web server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "engine/command_channel.h"
#include "platform/linux/elevated_privileges.h"
#include "sdk/src/common/util/copy_recursive.h"
#include "sdk/src/common/util/utf.h"
#include "tests/app/fixture_catalogue.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/static_http_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::FixtureCatalogue;
using test::RunResult;

class InstallerProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!test::StaticHttpServer::available() || !fs::is_directory(QM_APP_BUNDLE))
            return;
        bundleFolder_ = std::make_unique<test::TempFolder>("qm-bundle-");
        boost::system::error_code error;
        copyRecursive(QM_APP_BUNDLE, bundle(), error, false);
        if (error)
            throw std::runtime_error("cannot copy the bundle: " + error.message());
        catalogue_ = std::make_unique<test::TempFolder>("qm-catalogue-");
        FixtureCatalogue::writeServerFiles(catalogue_->path());
        server_ = std::make_unique<test::StaticHttpServer>(catalogue_->path());
    }
    static void TearDownTestSuite() {
        server_.reset();
        catalogue_.reset();
        bundleFolder_.reset();
    }

    void SetUp() override {
        QM_REQUIRE_STATIC_SERVER();
        ASSERT_TRUE(bundleFolder_) << "no bundle at " << QM_APP_BUNDLE
                                   << ": the target quillmarsh_installer_bundle builds it";
        freshSandbox();
    }
    void TearDown() override { sandbox_.reset(); }

    // A new, empty sandbox root whose "server.txt" names the catalogue's server.
    void freshSandbox() {
        sandbox_.reset();  // the old one first: it puts the environment back as it found it
        sandbox_ = std::make_unique<test::SandboxRoot>();
        setServer(server_->url("/"));
    }

    static fs::path bundle() { return bundleFolder_->path() / "Quillmarsh Installer.app"; }

    const fs::path& root() const { return sandbox_->root(); }
    fs::path dataFolder() const { return sandbox_->dataFolder(); }
    fs::path vst3Folder() const { return root() / "Library/Audio/Plug-Ins/VST3/Quillmarsh"; }

    // The first line of "server.txt", as the test servers' owner writes it.
    void setServer(const std::string& url) const {
        fs::create_directories(dataFolder());
        const fs::path file = dataFolder() / "server.txt";
        std::ofstream(file.string(), std::ios::trunc) << url << "\n";
        fs::permissions(file, fs::perms(0644));
    }

    // What puts a process of its own in the sandbox.
    std::vector<std::pair<std::string, std::string>> sandboxEnvironment() const {
        return {{"QUILLMARSH_ROOT", root().string()}, {"HOME", sandbox_->home().string()}};
    }

    // A running first instance's lock, held by a process in the sandbox as the program finds it.
    std::unique_ptr<test::LockHolder> holdInstanceLock() const {
        return std::make_unique<test::LockHolder>(test::helperBinaryPath("runtime_probe"),
                                                  wideToUtf8(kInstanceLockName), sandboxEnvironment());
    }

    // How the program's standard error is seen: mixed with its output, alone, or closed.
    enum class Stderr { Mixed, Alone, Closed };

    // Runs the bundle's executable in the sandbox without a display, so nothing waits for a window;
    // as another user when a uid is given.
    RunResult runProgram(const std::vector<std::string>& arguments, Stderr stderrSeen = Stderr::Mixed,
                         std::optional<uid_t> uid = std::nullopt) const {
        std::vector<std::string> command;
        if (stderrSeen == Stderr::Alone)
            command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null"};
        if (stderrSeen == Stderr::Closed)
            command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&-"};
        command.push_back((bundle() / "Contents/MacOS/Quillmarsh Installer").string());
        command.insert(command.end(), arguments.begin(), arguments.end());
        test::RunOptions options;
        options.environment = sandboxEnvironment();
        options.environment.insert(options.environment.end(), {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        options.workingDirectory = root().string();
        if (!uid)
            return test::runCommand(command, options);
        options.uid = *uid;
        return test::runAsUser(command, options);
    }

    // Every line of an unattended run's standard error is one warning or the exit code's reason.
    static void expectOnlyWarningAndReasonLines(const std::string& output) {
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = output.substr(start, end - start);
            EXPECT_TRUE(line.rfind("Warning: ", 0) == 0 || line.rfind("Exit code 1: ", 0) == 0) << line;
        }
        EXPECT_EQ(start, output.size()) << "the last line has no line feed";
    }
    static std::string lastLine(const std::string& output) {
        const std::string text = output.substr(0, output.find_last_not_of('\n') + 1);
        return text.substr(text.find_last_of('\n') + 1);
    }
    static int occurrences(const std::string& text, const std::string& needle) {
        int count = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

    std::string logText() const {
        const fs::path log = dataFolder() / "quillMarsh.log";
        return fs::exists(log) ? test::readFileText(log) : std::string();
    }
    static bool contains(const std::string& text, const std::string& needle) {
        return text.find(needle) != std::string::npos;
    }
    static bool exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

    static inline std::unique_ptr<test::TempFolder> bundleFolder_;
    static inline std::unique_ptr<test::TempFolder> catalogue_;
    static inline std::unique_ptr<test::StaticHttpServer> server_;
    std::unique_ptr<test::SandboxRoot> sandbox_;
};

std::string shown(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += "[" + argument + "]";
    return text;
}

TEST_F(InstallerProgramTest, InstallsTheListedPluginsThenTheEngineAndASecondRunStillUsesTheServer) {
    const fs::path vst2 = root() / "Custom VST2";
    {
        std::ofstream session((dataFolder() / "session").string());
        session << R"({"id": "S-1", "users": "", "preferredUser": ""})";
    }
    fs::permissions(dataFolder() / "session", fs::perms(0600));

    const RunResult run = runProgram({"--skipUpdate", "--quiet", "install", "--plugins",
                                      "Beta Delay, alpha,Strings", "--vst2Path", vst2.string()});
    ASSERT_TRUE(run.exitedWith(0)) << run.output << logText();

    for (const std::string name : {"Alpha", "Beta"}) {
        EXPECT_TRUE(exists(vst3Folder() / (name + ".vst3/Contents/MacOS/" + name))) << name;
        EXPECT_TRUE(exists(vst2 / (name + ".vst/Contents/Info.plist"))) << name;
        EXPECT_FALSE(exists(root() / "Library/Audio/Plug-Ins/Components" / (name + ".component"))) << name;
        EXPECT_FALSE(
            exists(root() / "Library/Application Support/Avid/Audio/Plug-Ins" / (name + ".aaxplugin")))
            << name;
    }
    EXPECT_TRUE(exists(dataFolder() / "Anvilbase.core/Contents/Info.plist"));
    EXPECT_TRUE(exists(dataFolder() / "banks/Strings.bank/Samples/violin.wav"));
    EXPECT_TRUE(exists(dataFolder() / "dependencies/impulses/hall.ir"));
    EXPECT_TRUE(exists(sandbox_->home() /
                       "Library/Audio/Presets/quillMarsh/Alpha Synth/Factory Banks/Init.aupreset"));

    // The listed order, then the engine.
    const std::string log = logText();
    std::vector<std::size_t> positions;
    for (const char* package : {"Beta-2.0.0.zip", "Alpha-Presets-2.0.0.zip", "Alpha-2.0.0.zip",
                                "Strings-2.0.0.zip", "Anvilbase-2.0.0.zip"}) {
        positions.push_back(log.find("Starting download '" + server_->url("/files/releases/") + package));
        ASSERT_NE(positions.back(), std::string::npos) << package << "\n" << log;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << log;
    EXPECT_TRUE(contains(log, "First instance"));
    EXPECT_TRUE(contains(log, "Command line: [\"--skipUpdate\", \"--quiet\", \"install\""));

    // The data folder is open to everyone; code, the session and the server override are not.
    EXPECT_EQ(test::fileMode(dataFolder()) & 0777, 0777u);
    EXPECT_EQ(test::fileMode(dataFolder() / "session"), 0600u);
    EXPECT_EQ(test::fileMode(dataFolder() / "Anvilbase.core") & 0022, 0u);
    ASSERT_EQ(test::fileMode(dataFolder() / "server.txt"), 0644u) << "a second run would ignore it";

    const RunResult second = runProgram({"--skipUpdate", "--quiet", "uninstall", "--plugins", "alpha"});
    ASSERT_TRUE(second.exitedWith(0)) << second.output << logText();
    EXPECT_FALSE(exists(vst3Folder() / "Alpha.vst3"));
    EXPECT_TRUE(exists(vst3Folder() / "Beta.vst3"));
    EXPECT_EQ(test::fileMode(dataFolder() / "session"), 0600u);
    const std::string both = logText();
    const std::string indexDownload = "Starting download '" + server_->url("/files/releases/index.json");
    EXPECT_NE(both.find(indexDownload, both.find(indexDownload) + 1), std::string::npos)
        << "the second run read the catalogue from the server of server.txt too\n"
        << both;
}

// The plist library's XML reader aborts on a NUL inside a string; an installed bundle holding such an
// Info.plist must stop neither an install run nor the uninstall that would remove it.
TEST_F(InstallerProgramTest, AnInfoPlistWithANulByteStopsNeitherARunNorAnUninstall) {
    const fs::path plist = vst3Folder() / "Beta.vst3/Contents/Info.plist";
    fs::create_directories(plist.parent_path());
    const std::string nul = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") +
                            "<key>CFBundleShortVersionString</key><string>1" + std::string(1, '\0') +
                            ".0.0</string></dict></plist>";
    std::ofstream(plist.string(), std::ios::binary) << nul;

    const RunResult install = runProgram({"--skipUpdate", "--quiet", "install", "--plugins", "alpha"});
    ASSERT_TRUE(install.exitedWith(0)) << install.exitCode << "\n" << install.output << logText();
    EXPECT_TRUE(exists(vst3Folder() / "Alpha.vst3/Contents/Info.plist"));

    const RunResult uninstall =
        runProgram({"--skipUpdate", "--quiet", "uninstall", "--plugins", "Beta Delay"});
    ASSERT_TRUE(uninstall.exitedWith(0)) << uninstall.exitCode << "\n" << uninstall.output << logText();
    EXPECT_FALSE(exists(vst3Folder() / "Beta.vst3"));
}

TEST_F(InstallerProgramTest, ExitCodesOfUnattendedRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string logged;
    };
    const Case cases[] = {
        {"mode missing",
         {"--skipUpdate", "--quiet"},
         1,
         "One of \"install\" or \"uninstall\" should follow --quiet"},
        {"unknown plug-in",
         {"--skipUpdate", "--quiet", "install", "--plugins", "Nope, alpha"},
         1,
         "Unknown plugin: \"Nope\""},
        {"sync without session", {"--skipUpdate", "--quiet", "sync"}, 1, "Failed to load session."},
        {"failed download",
         {"--skipUpdate", "--quiet", "install", "--plugins", "beta,alpha"},
         1,
         "Could not install Beta Delay."},
    };
    const fs::path betaPackage = catalogue_->path() / "files/releases/Beta-2.0.0.zip";
    for (const Case& c : cases) {
        freshSandbox();
        const bool hideBeta = std::string(c.name) == "failed download";
        if (hideBeta)
            fs::rename(betaPackage, betaPackage.string() + ".hidden");
        const RunResult run = runProgram(c.arguments, Stderr::Alone);
        if (hideBeta)
            fs::rename(betaPackage.string() + ".hidden", betaPackage);
        EXPECT_TRUE(run.exitedWith(c.exitCode)) << c.name << ": " << run.exitCode << "\n" << run.output;
        // Logged once, and said on standard error: among the warnings, and as the reason at the end.
        EXPECT_EQ(occurrences(logText(), c.logged), 1) << c.name << "\n" << logText();
        EXPECT_EQ(occurrences(run.output, c.logged), 2) << c.name << "\n" << run.output;
        EXPECT_EQ(lastLine(run.output).rfind("Exit code 1: " + c.logged, 0), 0u) << c.name << "\n"
                                                                                 << run.output;
        expectOnlyWarningAndReasonLines(run.output);
        const bool alphaListed = std::string(c.name) == "unknown plug-in" || hideBeta;
        EXPECT_EQ(exists(vst3Folder() / "Alpha.vst3"), alphaListed)
            << c.name << ": the known ones are installed";
    }
}

TEST_F(InstallerProgramTest, QuietInstallOfAnUnknownPluginSaysWhyOnStandardErrorAndExitsWithOne) {
    const RunResult run =
        runProgram({"--skipUpdate", "--quiet", "install", "--plugins", "Nope"}, Stderr::Alone);
    ASSERT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output;
    EXPECT_TRUE(contains(run.output, "] Unknown plugin: \"Nope\"\n")) << run.output;
    const std::string reason = lastLine(run.output);
    EXPECT_EQ(reason.rfind("Exit code 1: Unknown plugin: \"Nope\" (log: ", 0), 0u) << reason;
    EXPECT_TRUE(reason.ends_with("/quillMarsh.log)")) << reason;
    expectOnlyWarningAndReasonLines(run.output);
}

// Started without a standard error, the program must not write its warnings into whatever file the
// next open hands that descriptor to (the lock, the log).
TEST_F(InstallerProgramTest, WarningsWithoutAStandardErrorGoNowhereElse) {
    const RunResult run =
        runProgram({"--skipUpdate", "--quiet", "install", "--plugins", "Nope"}, Stderr::Closed);
    ASSERT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output;
    EXPECT_TRUE(contains(logText(), "Unknown plugin: \"Nope\""));
    for (fs::recursive_directory_iterator it(root()), end; it != end; ++it) {
        if (!fs::is_regular_file(it->symlink_status()))
            continue;
        const std::string text = test::readFileText(it->path());
        EXPECT_FALSE(contains(text, "Warning: ") || contains(text, "Exit code 1: ")) << it->path();
    }
}

TEST_F(InstallerProgramTest, WithoutQuietAndWithoutAWindowTheProgramSaysSoOnStandardError) {
    const RunResult run = runProgram({"--skipUpdate"}, Stderr::Alone);
    EXPECT_TRUE(run.exitedWith(0)) << run.exitCode << "\n" << run.output;
    EXPECT_EQ(run.output.rfind("Warning: The installer window cannot open (", 0), 0u) << run.output;
    EXPECT_TRUE(run.output.ends_with("); use --quiet for an unattended run.\n")) << run.output;
    EXPECT_EQ(occurrences(run.output, "\n"), 1) << run.output;
}

// A user who is not root needs the elevation command to create the data folder; without one the
// fatal text says so instead of only asking to try again.
TEST_F(InstallerProgramTest, NonRootUserWithoutElevationCommandIsToldAdministratorRightsAreNeeded) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    if (!elevationCommandPath().empty())
        GTEST_SKIP() << "an elevation command is installed here: " << elevationCommandPath();
    fs::remove_all(dataFolder());
    fs::permissions(dataFolder().parent_path(), fs::perms(0755));
    const RunResult run = runProgram({"--skipUpdate", "--quiet", "install", "--plugins", "alpha"},
                                     Stderr::Alone, test::kUnprivilegedUid);
    EXPECT_TRUE(run.exitedWith(255)) << run.exitCode << "\n" << run.output;
    EXPECT_TRUE(contains(run.output, "Could not create Quillmarsh folder [ "));
    EXPECT_TRUE(
        contains(run.output,
                 "Could not execute command. Please try again. Launch failed: Administrator rights are "
                 "needed, and no elevation command (pkexec) was found."))
        << run.output;
    EXPECT_FALSE(exists(dataFolder()));
}

TEST_F(InstallerProgramTest, DataFolderThatCannotBeCreatedIsFatal) {
    fs::remove_all(dataFolder());
    std::ofstream(dataFolder().string()) << "a file in the way";
    const RunResult run =
        runProgram({"--skipUpdate", "--quiet", "install", "--plugins", "alpha"}, Stderr::Alone);
    EXPECT_TRUE(run.exitedWith(255)) << run.exitCode << "\n" << run.output;
    // In quiet mode the box, like every warning, is one line on standard error.
    EXPECT_TRUE(
        contains(run.output,
                 "\nWarning: Fatal error: Quillmarsh Installer cannot continue, we are very sorry for the "
                 "inconvenience. Please contact "))
        << run.output;
    EXPECT_TRUE(
        contains(run.output, " with the following information: Could not create Quillmarsh folder [ "))
        << run.output;
    expectOnlyWarningAndReasonLines(run.output);
    EXPECT_FALSE(exists(vst3Folder() / "Alpha.vst3"));
}

// A catalogue that cannot be loaded (the data folder's disk is full, the cached release index cannot
// be read) ends the run with 1, and its last line says what failed and the system's reason where the
// generic "Unexpected error." stood; nothing is left in the data folder.
TEST_F(InstallerProgramTest, ACatalogueThatCannotBeLoadedIsNamedInTheLastLine) {
    struct Case {
        const char* name;
        bool fullDisk;
        std::string reason;  // after "Exit code 1: Could not load plugin information. "
    };
    const std::string index = (dataFolder() / "cache/index.json").string();
    const Case cases[] = {
        {"the data folder's disk full", true,
         "Could not write '" + (dataFolder() / "index.json").string() + "': No space left on device"},
        {"a folder at the cached index", false, "Error reading file '" + index + "': [21] Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataFolder());
        fs::create_directories(dataFolder());
        std::optional<test::SmallFileSystem> small;
        if (c.fullDisk) {
            small.emplace(dataFolder(), 4 << 20);
            ASSERT_TRUE(small->mounted()) << small->problem();
        }
        FixtureCatalogue::writeCacheFiles(dataFolder() / "cache");
        if (c.fullDisk) {
            std::ofstream filler((dataFolder() / "filler").string(), std::ios::binary);
            const std::string block(1 << 16, 'x');
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        } else {
            fs::remove(index);
            fs::create_directory(index);
        }
        std::set<std::string> before = test::namesIn(dataFolder());
        before.erase("quillMarsh.log");

        const RunResult run = runProgram(
            {"--skipUpdate", "--offlineMode", "--quiet", "install", "--plugins", "alpha"}, Stderr::Alone);

        EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output;
        EXPECT_EQ(lastLine(run.output)
                      .rfind("Exit code 1: Could not load plugin information. " + c.reason + " (log: ", 0),
                  0u)
            << run.output;
        std::set<std::string> after = test::namesIn(dataFolder());
        // The log and the start's affiliate record are not the catalogue's to leave.
        after.erase("quillMarsh.log");
        after.erase("affiliate");
        EXPECT_EQ(after, before);
        EXPECT_FALSE(exists(vst3Folder() / "Alpha.vst3"));
        small.reset();
    }
}

TEST_F(InstallerProgramTest, OfflineModeInstallsFromTheCacheWithoutAServer) {
    FixtureCatalogue::writeCacheFiles(dataFolder() / "cache");
    setServer("http://127.0.0.1:1/");  // nothing listens there
    const RunResult run =
        runProgram({"--skipUpdate", "--offlineMode", "--quiet", "install", "--plugins", "alpha"});
    ASSERT_TRUE(run.exitedWith(0)) << run.output << logText();
    EXPECT_TRUE(exists(vst3Folder() / "Alpha.vst3/Contents/Info.plist"));
    EXPECT_TRUE(exists(dataFolder() / "Anvilbase.core"));
    EXPECT_FALSE(contains(logText(), "HTTP request")) << logText();
}

// A package of another product under this product's name holds nothing of its bundles: the run fails
// with 1 and names the package, and every installed bundle stays as it was.
TEST_F(InstallerProgramTest, AnotherProductsPackageUnderThisNameLeavesTheInstalledBundlesAndExitsWithOne) {
    const fs::path cache = dataFolder() / "cache";
    FixtureCatalogue::writeCacheFiles(cache);
    setServer("http://127.0.0.1:1/");  // nothing listens there
    const std::vector<std::string> install = {"--skipUpdate", "--offlineMode", "--quiet",
                                              "install",      "--plugins",     "alpha"};
    ASSERT_TRUE(runProgram(install).exitedWith(0)) << logText();
    const fs::path plugIns = root() / "Library/Audio/Plug-Ins";
    const auto installed = [&] {
        std::vector<std::string> files;
        for (fs::recursive_directory_iterator it(plugIns), end; it != end; ++it)
            if (fs::is_regular_file(it->symlink_status()))
                files.push_back(fs::relative(it->path(), plugIns).string() + ": " +
                                test::readFileText(it->path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> before = installed();
    ASSERT_TRUE(exists(vst3Folder() / "Alpha.vst3/Contents/Info.plist"));
    fs::copy_file(cache / "Beta-2.0.0.zip", cache / "Alpha-2.0.0.zip", fs::copy_options::overwrite_existing);

    const RunResult run = runProgram(install, Stderr::Alone);

    EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output;
    EXPECT_EQ(lastLine(run.output).rfind("Exit code 1: Could not install Alpha Synth.", 0), 0u) << run.output;
    EXPECT_TRUE(contains(logText(),
                         "The package '" + (cache / "Alpha-2.0.0.zip").string() + "' does not hold 'Alpha."))
        << logText();
    EXPECT_EQ(installed(), before);
    EXPECT_FALSE(exists(vst3Folder() / "Beta.vst3"));
}

// A package the unpack cannot turn into a whole bundle (links only, or a disk that fills while it
// unpacks): the unattended run ends with 1 naming the product, and the installed bundle is as it was.
TEST_F(InstallerProgramTest, APackageThatCannotUnpackWholeLeavesTheInstalledBundleAndExitsWithOne) {
    const fs::path cache = dataFolder() / "cache";
    const std::string big = test::incompressibleBytes(3 << 20);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        bool fullDisk;
    };
    const Case cases[] = {
        {"links only",
         [](const fs::path& package) {
             test::ZipBuilder(package)
                 .link("Alpha.vst3/Contents", "../../../etc")
                 .link("Alpha.component", "../Shared/Alpha.component")
                 .close();
         },
         false},
        {"a full disk",
         [&big](const fs::path& package) {
             test::ZipBuilder(package)
                 .file("Alpha.vst3/Contents/Info.plist", "plist")
                 .file("Alpha.vst3/Contents/Resources/big", big)
                 .close();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(vst3Folder());
        fs::create_directories(vst3Folder());
        std::optional<test::SmallFileSystem> small;
        if (c.fullDisk) {
            small.emplace(vst3Folder(), 1 << 20);
            ASSERT_TRUE(small->mounted()) << small->problem();
        }
        FixtureCatalogue::writeCacheFiles(cache);
        setServer("http://127.0.0.1:1/");  // nothing listens there
        const std::vector<std::string> install = {"--skipUpdate", "--offlineMode", "--quiet",
                                                  "install",      "--plugins",     "alpha"};
        ASSERT_TRUE(runProgram(install).exitedWith(0)) << logText();
        const fs::path bundle = vst3Folder() / "Alpha.vst3";
        ASSERT_TRUE(exists(bundle / "Contents/Info.plist"));
        const std::string before = test::treeDigest(bundle);
        c.write(cache / "Alpha-2.0.0.zip");

        const RunResult run = runProgram(install, Stderr::Alone);

        EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output;
        EXPECT_EQ(lastLine(run.output).rfind("Exit code 1: Could not install Alpha Synth.", 0), 0u)
            << run.output;
        EXPECT_EQ(test::treeDigest(bundle), before);
        EXPECT_EQ(test::namesIn(vst3Folder()), std::set<std::string>{"Alpha.vst3"});
        small.reset();
    }
}

// Another account plants a package or the catalogue in the shared cache: an offline run as root
// installs nothing of it and ends with 1, and the package's refusal names the file and the reason.
TEST_F(InstallerProgramTest, OfflineRunRefusesCacheFilesAnotherAccountPlanted) {
    QM_REQUIRE_ROOT("to plant files owned by uid " << test::kUnprivilegedUid);
    for (const std::string planted : {"Alpha-2.0.0.zip", "index.json"}) {
        SCOPED_TRACE(planted);
        freshSandbox();
        const fs::path cache = dataFolder() / "cache";
        FixtureCatalogue::writeCacheFiles(cache);
        setServer("http://127.0.0.1:1/");  // nothing listens there
        ASSERT_EQ(::chown((cache / planted).c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);

        const RunResult run =
            runProgram({"--skipUpdate", "--offlineMode", "--quiet", "install", "--plugins", "alpha"});

        EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output << logText();
        EXPECT_TRUE(contains(run.output,
                             "'" + (cache / planted).string() + "' is not owned by root or the current user"))
            << run.output;
        EXPECT_FALSE(exists(vst3Folder() / "Alpha.vst3"));
    }
}

// An offline payload whose entry cannot be written (another account put a folder at its name in the
// shared cache) ends the run with 1, naming the entry and the reason, and starts no other copy.
TEST_F(InstallerProgramTest, PayloadThatCannotBeDeployedWholeEndsWithOneAndRelaunchesNothing) {
    const fs::path payload = bundleFolder_->path() / ".payload";
    test::ZipBuilder(payload).file("Alpha-2.0.0.zip", "package").file("index.json", "{}").close();
    struct RemovePayload {
        fs::path path;
        ~RemovePayload() { fs::remove(path); }
    } removePayload{payload};
    const fs::path blocked = dataFolder() / "cache/index.json";
    fs::create_directories(blocked);

    const RunResult run = runProgram({"--quiet", "install", "--plugins", "alpha"}, Stderr::Alone);

    EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output << logText();
    const std::string reason = "Could not unpack the offline payload '" + payload.string() +
                               "': Could not write 'index.json' to '" + blocked.string() +
                               "': Is a directory";
    EXPECT_EQ(occurrences(logText(), reason), 1) << logText();
    EXPECT_EQ(lastLine(run.output).rfind("Exit code 1: " + reason + " (log: ", 0), 0u) << run.output;
    expectOnlyWarningAndReasonLines(run.output);
    EXPECT_FALSE(exists(dataFolder() / "Quillmarsh Installer.app")) << "no copy put in place";
    EXPECT_FALSE(contains(logText(), "Launching process")) << logText();
    EXPECT_FALSE(exists(vst3Folder() / "Alpha.vst3"));

    // A run meant for the window, which would relaunch: the reason comes in the "Fatal error" box (on
    // standard error here, without a display), and nothing starts.
    freshSandbox();
    fs::create_directories(dataFolder() / "cache/index.json");
    const RunResult windowRun = runProgram({}, Stderr::Alone);
    EXPECT_TRUE(windowRun.exitedWith(1)) << windowRun.exitCode << "\n" << windowRun.output << logText();
    EXPECT_TRUE(contains(windowRun.output, "Fatal error\n")) << windowRun.output;
    EXPECT_TRUE(contains(windowRun.output, "Could not write 'index.json' to '" +
                                               (dataFolder() / "cache/index.json").string() +
                                               "': Is a directory"))
        << windowRun.output;
    EXPECT_FALSE(exists(dataFolder() / "Quillmarsh Installer.app"));
    EXPECT_FALSE(contains(logText(), "Launching process")) << logText();
}

// The folders above the data folder and the install locations, as a run makes them from nothing.
std::vector<fs::path> foldersAboveTheLocations(const fs::path& root) {
    const fs::path library = root / "Library";
    return {library,
            library / "Application Support",
            library / "Application Support/Avid",
            library / "Application Support/Avid/Audio",
            library / "Application Support/Avid/Audio/Plug-Ins",
            library / "Audio",
            library / "Audio/Plug-Ins",
            library / "Audio/Plug-Ins/Components",
            library / "Audio/Plug-Ins/VST3",
            library / "Audio/Plug-Ins/VST3/Quillmarsh"};
}

// Root's first runs on a system without the data folder, under any umask: every folder made above the
// data folder and the install locations is root's and 0755, so no other account can move one away and
// put its own in its place, and every account reaches the data folder and the plug-ins.
TEST_F(InstallerProgramTest, FoldersMadeAboveTheLocationsAreRootsAndOpenToReadWhateverTheUmask) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    for (const mode_t umask : {mode_t{000}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << umask);
        freshSandbox();
        fs::remove_all(root() / "Library");
        const std::vector<std::string> install = {
            "--skipUpdate", "--offlineMode",
            "--quiet",      "install",
            "--plugins",    "alpha",
            "--aaxPath",    (root() / "Library/Application Support/Avid/Audio/Plug-Ins").string(),
            "--auPath",     (root() / "Library/Audio/Plug-Ins/Components").string()};
        const auto runUnderUmask = [&] {
            const test::ScopedUmask scoped(umask);
            return runProgram(install);
        };
        // No catalogue yet: the run makes the data folder, then ends with 1.
        const RunResult first = runUnderUmask();
        ASSERT_TRUE(first.exitedWith(1)) << first.exitCode << "\n" << first.output << logText();
        FixtureCatalogue::writeCacheFiles(dataFolder() / "cache");
        const RunResult second = runUnderUmask();
        ASSERT_TRUE(second.exitedWith(0)) << second.exitCode << "\n" << second.output << logText();
        ASSERT_TRUE(exists(root() / "Library/Application Support/Avid/Audio/Plug-Ins/Alpha.aaxplugin"));
        for (const fs::path& folder : foldersAboveTheLocations(root())) {
            struct stat info {};
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
            EXPECT_EQ(info.st_mode & 07777, 0755u) << folder;
            EXPECT_EQ(info.st_uid, 0u) << folder;
        }
        const RunResult rename = test::runAsUser(
            {"mv", (root() / "Library/Audio").string(), (root() / "Library/Audio.moved").string()});
        EXPECT_FALSE(rename.exitedWith(0)) << rename.output;
        EXPECT_TRUE(fs::is_directory(root() / "Library/Audio/Plug-Ins/VST3/Quillmarsh/Alpha.vst3"));
        const RunResult read =
            test::runAsUser({"cat", (vst3Folder() / "Alpha.vst3/Contents/Info.plist").string(),
                             (dataFolder() / "quillMarsh.log").string()});
        EXPECT_TRUE(read.exitedWith(0)) << read.output;
    }
}

// Another account had a folder above a location to write in (an earlier run under umask 000 left it
// so) and put its own folder or link there: root's run stops and names it, writes nothing through it,
// and closes the folder of its own that let the account in. A root folder left open with nothing of
// another account below it is closed and the run goes on.
TEST_F(InstallerProgramTest, AFolderOrLinkOfAnotherAccountAboveALocationStopsTheRunWithItsCause) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path appSupport = root() / "Library/Application Support";
    const auto asOther = [](const std::vector<std::string>& command) {
        const RunResult result = test::runAsUser(command);
        ASSERT_TRUE(result.exitedWith(0)) << result.output;
    };
    const std::vector<std::string> install = {"--skipUpdate", "--quiet", "install", "--plugins", "alpha"};

    // The data folder is the account's link to a folder of root's.
    {
        SCOPED_TRACE("a link at the data folder");
        const fs::path victim = root() / "victim";
        fs::create_directory(victim);
        fs::permissions(victim, fs::perms(0755));
        std::ofstream((victim / "kept").string()) << "root's";
        fs::remove_all(dataFolder());
        fs::permissions(appSupport, fs::perms(0777));
        asOther({"ln", "-s", victim.string(), dataFolder().string()});

        const RunResult run = runProgram(install, Stderr::Alone);

        EXPECT_FALSE(run.exitedWith(0)) << run.output;
        EXPECT_TRUE(contains(run.output,
                             "'" + dataFolder().string() + "' is a symbolic link owned by another account"))
            << run.output;
        std::vector<std::string> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(victim))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{"kept"});
        EXPECT_EQ(test::fileMode(victim), 0755u);
        EXPECT_EQ(test::fileMode(appSupport), 0755u);
        EXPECT_FALSE(exists(vst3Folder() / "Alpha.vst3"));
    }
    // The account's own folders where the plug-ins go.
    {
        SCOPED_TRACE("a folder above an install location");
        freshSandbox();
        fs::permissions(root() / "Library", fs::perms(0777));
        asOther({"mkdir", "-p", vst3Folder().string()});

        const RunResult run = runProgram(install, Stderr::Alone);

        EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output;
        EXPECT_TRUE(contains(
            run.output, "'" + (root() / "Library/Audio").string() + "' is a folder owned by another account"))
            << run.output;
        EXPECT_TRUE(fs::is_empty(vst3Folder()));
        EXPECT_EQ(test::fileMode(root() / "Library"), 0755u);
    }
    // Root's own folder open to every account, nothing of another account below it.
    {
        SCOPED_TRACE("a folder of root's open to every account");
        freshSandbox();
        fs::create_directories(root() / "Library/Audio/Plug-Ins");
        fs::permissions(root() / "Library/Audio/Plug-Ins", fs::perms(0777));

        const RunResult run = runProgram(install);

        EXPECT_TRUE(run.exitedWith(0)) << run.exitCode << "\n" << run.output << logText();
        EXPECT_EQ(test::fileMode(root() / "Library/Audio/Plug-Ins"), 0755u);
        EXPECT_TRUE(exists(vst3Folder() / "Alpha.vst3/Contents/Info.plist"));
    }
}

// Without "--skipUpdate": a later instance never updates, so it must not end with the updater's 2.
TEST_F(InstallerProgramTest, LaterInstanceRunsUnattendedWithoutTheUpdater) {
    const std::unique_ptr<test::LockHolder> firstInstance = holdInstanceLock();
    ASSERT_TRUE(firstInstance->held()) << firstInstance->output();
    const RunResult run = runProgram({"--quiet", "install", "--plugins", "alpha"});
    ASSERT_TRUE(run.exitedWith(0)) << run.exitCode << "\n" << run.output << logText();
    const std::string log = logText();
    EXPECT_TRUE(contains(log, "Another instance is already running")) << log;
    EXPECT_FALSE(contains(log, "First instance"));
    EXPECT_FALSE(contains(log, "This version:")) << log;
    EXPECT_FALSE(contains(log, "Quillmarsh%20Installer.zip")) << log;
    EXPECT_TRUE(exists(vst3Folder() / "Alpha.vst3"));
}

// A later instance whose words cannot reach the running window (nothing serves its pipe here) must
// not end as if they had: the program ends with 1 and says why on standard error.
TEST_F(InstallerProgramTest, LaterInstanceThatCannotHandOverEndsWithOne) {
    const std::unique_ptr<test::LockHolder> firstInstance = holdInstanceLock();
    ASSERT_TRUE(firstInstance->held()) << firstInstance->output();
    const RunResult run = runProgram({"--update"}, Stderr::Alone);
    EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << "\n" << run.output << logText();
    EXPECT_TRUE(
        contains(run.output, "Warning: Could not hand the command line over to the running installer"))
        << run.output;
    EXPECT_FALSE(contains(logText(), "This version:")) << "a later instance never updates";
}

TEST_F(InstallerProgramTest, MalformedCommandClientExitsWithOneAndStartsNothing) {
    const std::string pid = std::to_string(::getpid());
    const std::string name = "1_2_3_4";
    const std::vector<std::vector<std::string>> commandLines = {
        {"--commandClient"},
        {"--commandClient", pid},
        {"--commandClient", "0", name},
        {"--commandClient", "x", name},
        {"--commandClient", "-5", name},
        {"--commandClient", "4294967297", name},
        {"--commandClient", pid, ""},
        {"--commandClient", pid, "../pipe"},
        {"--commandClient", pid, name, "relative/root"},
        {"--commandClient", pid, name, "--logInfo", root().string(), "--quiet"},
        {"--skipUpdate", "--quiet", "install", "--commandClient", pid},
    };
    fs::remove_all(dataFolder());
    for (const auto& arguments : commandLines) {
        const RunResult run = runProgram(arguments);
        EXPECT_TRUE(run.exitedWith(1)) << shown(arguments) << ": " << run.exitCode << "\n" << run.output;
    }
    EXPECT_FALSE(exists(dataFolder())) << "nothing was logged or created";
    EXPECT_TRUE(fs::is_empty(sandbox_->tmp())) << "no lock and no channel";
}

// The program is the elevated command process: it serves the channel of its parent (here this test,
// which runs as root as the elevated side insists) and ends with 0 after "term".
TEST_F(InstallerProgramTest, CommandClientServesItsParentUntilTerm) {
    CommandChannel channel;
    channel.open(L"");
    ASSERT_NE(channel.state(), NamedPipeState::Closed) << wideToUtf8(channel.errorText());
    const fs::path target = root() / "Library/Audio/Plug-Ins/Made By Helper";
    std::wstring request = L"1";
    request += L'\0';
    request += L"create";
    request += L'\0';
    request += utf8ToWide(target.string());
    channel.send(request);
    channel.send(std::wstring(L"2\0term", 6));

    const RunResult run = runProgram({"--commandClient", std::to_string(::getpid()),
                                      wideToUtf8(channel.name()), "--logInfo", root().string()});
    EXPECT_TRUE(run.exitedWith(0)) << run.exitCode << "\n" << run.output;
    std::wstring answer;
    ASSERT_TRUE(test::waitUntil([&] { return channel.receive(answer); }));
    EXPECT_EQ(answer, std::wstring(L"1\0success\0", 10));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(contains(logText(), "Termination requested. Closing.")) << logText();
}

}  // namespace
}  // namespace qm

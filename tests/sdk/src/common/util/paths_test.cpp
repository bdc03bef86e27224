/*
 * Checks how the record of program locations is built and read. Most tests hand made-up sources to
 * buildPaths, which derives the folders, takes the server URL from server.txt in the data folder
 * or from the built-in value, and returns a warning beside the paths instead of logging it. The
 * last test reads the process-wide record from Paths::get, and one test starts a separate process,
 * because that record is built only once per process.
 */
#include "sdk/src/common/util/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <string>

#include "platform/linux/posix/process_identity.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;

// Only dataFolder names a folder that exists, which is where server.txt is looked for. It ends in
// a slash, as the data folder of the system record does.
PathsSources sourcesIn(const test::TempFolder& folder) {
    PathsSources sources;
    sources.dataFolder = folder.path().string() + "/";
    sources.home = folder.path() / "home";
    sources.appSupportFolder = "/x/";
    sources.appBundle = "/a/B.app";
    sources.builtInServerUrl = L"https://built.in/";
    return sources;
}

TEST(ServerUrl, FirstLineOfServerFileRules) {
    struct Case {
        const char* content;
        std::wstring expected;
    };
    // The first line ends at the first CR or LF and is decoded as UTF-8, blanks included. A slash
    // is added unless it is there already or the line is empty. An empty first line therefore
    // gives an empty URL, not the built-in one.
    const Case cases[] = {
        {"http://127.0.0.1:8080/files", L"http://127.0.0.1:8080/files/"},
        {"http://127.0.0.1:8080/", L"http://127.0.0.1:8080/"},
        {"http://a/b\r\nhttp://second/\n", L"http://a/b/"},
        {"http://a/\nsecond", L"http://a/"},
        {"", L""},
        {"\nhttp://second/", L""},
        {"  http://untrimmed  ", L"  http://untrimmed  /"},
        {"http://\xc3\xa9.example", L"http://\u00e9.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        test::TempFolder folder;
        folder.writeFile("server.txt", c.content, 0644);
        const PathsBuildResult built = buildPaths(sourcesIn(folder));
        EXPECT_EQ(built.paths.serverUrl, c.expected);
        EXPECT_EQ(built.warning, L"");
    }
}

// A missing file is the normal case and gives no warning, unlike a file that is refused.
TEST(ServerUrl, WithoutServerFileTheBuiltInUrlStaysAndGetsItsSlash) {
    test::TempFolder folder;
    PathsSources sources = sourcesIn(folder);
    EXPECT_EQ(buildPaths(sources).paths.serverUrl, L"https://built.in/");
    sources.builtInServerUrl = L"https://no.slash";
    EXPECT_EQ(buildPaths(sources).paths.serverUrl, L"https://no.slash/");
    EXPECT_EQ(buildPaths(sources).warning, L"");
}

// Each row plants a server.txt that must be refused for one reason, and the result must be the
// built-in URL together with a warning.
TEST(ServerUrl, UntrustedServerFileIsIgnoredWithAWarning) {
    test::TempFolder elsewhere;
    // The link target has a mode that is accepted for a plain file, so the link itself is the only
    // reason left to refuse it.
    const fs::path good = elsewhere.writeFile("server.txt", "http://evil/", 0644);
    struct Case {
        const char* name;
        std::function<void(const test::TempFolder&)> plant;
        // Giving a file to another user takes root rights, so such a row cannot run for an
        // ordinary user.
        bool needsRoot;
    };
    const Case cases[] = {
        {"group-writable", [](auto& f) { f.writeFile("server.txt", "http://evil/", 0664); }, false},
        {"world-writable", [](auto& f) { f.writeFile("server.txt", "http://evil/", 0646); }, false},
        {"symbolic link", [&](auto& f) { fs::create_symlink(good, f.path() / "server.txt"); }, false},
        {"folder", [](auto& f) { f.makeFolder("server.txt/inner"); }, false},
        {"owned by another user",
         [](auto& f) {
             // Mode 0644 passes the permission check, which leaves the owner as the only thing
             // wrong.
             const fs::path file = f.writeFile("server.txt", "http://evil/", 0644);
             ASSERT_EQ(::chown(file.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the row is skipped on a developer's machine but fails under CI, so that it
        // cannot go unrun there unnoticed.
        if (c.needsRoot && !test::canSwitchUser()) {
            EXPECT_FALSE(test::runningUnderCi()) << "this row needs root";
            continue;
        }
        test::TempFolder folder;
        c.plant(folder);
        const PathsBuildResult built = buildPaths(sourcesIn(folder));
        EXPECT_EQ(built.paths.serverUrl, L"https://built.in/");
        // Only the start is compared: the path in quotes and a colon. The reason after it may be
        // worded freely.
        EXPECT_TRUE(
            built.warning.starts_with(L"Ignoring '" + utf8ToWide(folder.path().string()) + L"/server.txt': "))
            << wideToUtf8(built.warning);
    }
}

TEST(ServerUrl, UntrustedFileWarningIsLoggedOnceWhenThePathsRecordIsFirstBuilt) {
    // A fresh process, so that its one-time Paths record is built from this root; building it must
    // log the warning without re-entering itself.
    test::TempFolder root;
    // Mode 0666 lets everyone write, so the file is refused and the warning comes up.
    root.writeFile("Library/Application Support/Quillmarsh/server.txt", "http://evil/", 0666);
    test::RunOptions options;
    // The child process takes its root from this variable, so its data folder is the one just
    // filled.
    options.environment = {{"QUILLMARSH_ROOT", root.path().string()}};
    options.timeout = std::chrono::seconds(60);
    const test::RunResult result =
        test::runCommand({test::helperBinaryPath("runtime_probe"), "server-url"}, options);
    ASSERT_TRUE(result.exitedWith(0)) << result.output;
    EXPECT_EQ(result.output, wideToUtf8(std::wstring(kBuiltInServerUrl)) + "\n");
    const std::string log =
        test::readFileText(root.path() / "Library/Application Support/Quillmarsh/quillMarsh.log");
    std::size_t count = 0;
    // Each search starts one character after the last hit, so a second warning anywhere in the log
    // would be counted.
    for (std::size_t at = log.find("Ignoring '"); at != std::string::npos;
         at = log.find("Ignoring '", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find(":WARN] Ignoring '"), std::string::npos);
}

TEST(PathsRecord, DerivedLocations) {
    // None of these locations has to exist: the values checked below are derived from the text of
    // the sources. Presets hang off home, the AAX folder off appSupportFolder, and the installer,
    // banks and affiliate locations off dataFolder.
    PathsSources sources;
    sources.dataFolder = "/r/Library/Application Support/Quillmarsh/";
    sources.home = "/r/home/u";
    sources.appSupportFolder = "/r/Library/Application Support/";
    sources.appBundle = "/apps/Quillmarsh Installer.app";
    const Paths paths = buildPaths(sources).paths;
    const std::string data = "/r/Library/Application Support/Quillmarsh/";
    EXPECT_EQ(paths.presetsFolder, fs::path("/r/home/u/Library/Audio/Presets/Quillmarsh"));
    EXPECT_EQ(installerAppPath(paths), fs::path(data + "Quillmarsh Installer.app"));
    // The legacy name differs from the current one in letter case alone, so on a case-sensitive
    // file system the two are separate entries.
    EXPECT_EQ(legacyInstallerAppPath(paths), fs::path(data + "quillMarsh Installer.app"));
    EXPECT_EQ(affiliateFilePath(paths), fs::path(data + "affiliate"));
    EXPECT_EQ(banksFolder(paths), fs::path(data + "banks"));
    // Compared as strings to pin the bytes: the wide U+00E4 has to arrive in the path as C3 A4.
    EXPECT_EQ(factoryPresetsFolder(paths, L"Sp\u00e4ce X").string(), data +
                                                                         "presets/Sp\xc3\xa4"
                                                                         "ce X/Factory Presets");
    EXPECT_EQ(aaxPluginFolder(paths), fs::path("/r/Library/Application Support/Avid/Audio/Plug-Ins"));
    EXPECT_EQ(homeFolder(paths), fs::path("/r/home/u"));
    EXPECT_EQ(paths.appBundle, fs::path("/apps/Quillmarsh Installer.app"));
}

TEST(PathsRecord, BundlePathIsCutBeforeTheLastContentsMac) {
    struct Case {
        std::wstring executable;
        std::wstring bundle;
    };
    // In the second row the first Contents/MacOS belongs to an outer folder; cutting there would
    // give "/x" instead of the inner bundle. A path without that part comes back unchanged.
    const Case cases[] = {
        {L"/Apps/Quillmarsh Installer.app/Contents/MacOS/Quillmarsh Installer",
         L"/Apps/Quillmarsh Installer.app"},
        {L"/x/Contents/MacOS/y.app/Contents/MacOS/y", L"/x/Contents/MacOS/y.app"},
        {L"/usr/lib/tests/paths_test", L"/usr/lib/tests/paths_test"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundlePathFromExecutable(c.executable), c.bundle) << wideToUtf8(c.executable);
}

TEST(PathsRecord, SystemRecordLiesBelowTheRootPrefix) {
    // The sandbox has to be set up before the first Paths::get in the process, because the record
    // keeps the root it was built with.
    const test::SandboxRoot& sandbox = test::processSandboxRoot();
    const Paths& paths = Paths::get();
    const std::string root = sandbox.root().string();
    EXPECT_EQ(paths.dataFolder.string(), root + "/Library/Application Support/Quillmarsh/");
    EXPECT_EQ(dataFolderText(), paths.dataFolder.string());
    EXPECT_EQ(paths.appSupportFolder.string(), root + "/Library/Application Support/");
    EXPECT_EQ(paths.home, sandbox.home());
    EXPECT_EQ(paths.presetsFolder, sandbox.home() / "Library/Audio/Presets/Quillmarsh");
    EXPECT_EQ(vst3PluginFolder(paths).string(), root + "/Library/Audio/Plug-Ins/VST3/Quillmarsh");
    // Outside a bundle the bundle path is the executable itself, so a test binary can relaunch itself.
    EXPECT_EQ(paths.appBundle.string(), currentExecutablePath());
    // Repeated calls give the same object, so callers may hold on to the reference.
    EXPECT_EQ(&Paths::get(), &paths);
}

}  // namespace
}  // namespace qm

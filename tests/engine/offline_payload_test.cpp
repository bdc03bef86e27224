/*
 * Runs the payload code on real folders and archives, with a separate temporary folder for each
 * test. A test gets a Paths record from pathsFor, puts something at payloadPath(paths), calls
 * isPayloadPresent, deployPayload or both, and then looks at the cache folder and the log.
 * Presence and deployment are probed separately because deployPayload has to refuse a bad payload
 * by itself, even when the caller never asked isPayloadPresent.
 */
#include "engine/offline_payload.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::readFileText;

class OfflinePayloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();  // the info lines go to the sandbox's log
        dataFolder_ = temp_.makeFolder("data");
    }

    // A Paths record whose running bundle is `bundle` (created as a folder).
    Paths pathsFor(const fs::path& bundle) const {
        // Creating the bundle also creates its parent, the folder the payload is put into.
        fs::create_directories(bundle);
        PathsSources sources;
        sources.dataFolder = dataFolder_.string() + "/";
        sources.home = temp_.path() / "home";
        sources.appSupportFolder = temp_.path();
        sources.appBundle = bundle;
        return buildPaths(sources).paths;
    }

    // Lies outside the data folder, so the rule for the installed copy does not apply; the payload
    // belonging to it is Downloads/.payload.
    fs::path downloadedBundle() const { return temp_.path() / "Downloads/Quillmarsh Installer.app"; }
    // The same folder the tests fill through temp_ as "data/cache".
    fs::path cache() const { return dataFolder_ / "cache"; }

    // Tells only whether the text occurs in the log; tests that need a count use LogCapture.
    bool logContains(const std::wstring& line) const {
        return readLogFile().find(line) != std::wstring::npos;
    }

    test::TempFolder temp_;
    fs::path dataFolder_;
};

TEST_F(OfflinePayloadTest, DeploysIntoTheCacheReplacingFilesAndTheirMetadata) {
    const Paths paths = pathsFor(downloadedBundle());
    test::ZipBuilder zip(payloadPath(paths));
    zip.file("index.json", "{\"new\": true}")
        .file("Foo-1.2.0.zip", "package", 0600)
        .file("Open-1.0.zip", "open package", 0666);
    // libzip writes an archive out when it is closed, so the payload must be closed before it is
    // deployed.
    zip.close();
    temp_.writeFile("data/cache/index.json", "{\"old\": true}");
    temp_.writeFile("data/cache/index.json.meta", "ETag: old\n");
    // The payload holds no Other.zip, so this metadata must survive the deployment.
    temp_.writeFile("data/cache/Other.zip.meta", "ETag: other\n");

    ASSERT_TRUE(isPayloadPresent(paths));
    deployPayload(paths);

    EXPECT_EQ(readFileText(cache() / "index.json"), "{\"new\": true}");
    // The old ETag described the replaced content and must not be paired with the new file.
    EXPECT_FALSE(fs::exists(cache() / "index.json.meta"));
    EXPECT_EQ(readFileText(cache() / "Foo-1.2.0.zip"), "package");
    // Cached files are only used when nobody else may change them: none is deployed writable by others.
    EXPECT_EQ(test::fileMode(cache() / "Foo-1.2.0.zip"), 0600u);
    // 0666 without the write bits of group and others (022) is 0644; 0600 above has no such bits
    // to lose.
    EXPECT_EQ(test::fileMode(cache() / "Open-1.0.zip"), 0644u);
    EXPECT_TRUE(fs::exists(cache() / "Other.zip.meta"));
    EXPECT_TRUE(logContains(L"Deploying payload from " + utf8ToWide(payloadPath(paths).string()) + L" to \"" +
                            utf8ToWide(cache().string()) + L"\""));
}

// Any account can put a ".payload" into the data folder, beside the installed copy of either name.
TEST_F(OfflinePayloadTest, InstalledCopyNeverTakesAPayload) {
    for (const char* name : {"Quillmarsh Installer.app", "quillMarsh Installer.app"}) {
        SCOPED_TRACE(name);
        const Paths paths = pathsFor(dataFolder_ / name);
        // The archive is valid, so only the bundle's location can be the reason for refusing it.
        test::ZipBuilder zip(payloadPath(paths));
        zip.file("index.json", "{}");
        zip.close();
        test::LogCapture log;

        EXPECT_FALSE(isPayloadPresent(paths));
        deployPayload(paths);

        EXPECT_FALSE(fs::exists(cache()));
        // One line comes from isPayloadPresent and one from deployPayload.
        EXPECT_EQ(log.countContaining(L"Skipping payload check since launched from quillMarsh folder"), 2);
        fs::remove_all(dataFolder_ / name);
    }
}

// A payload decides what gets installed without a download: one that another account wrote, or
// could change, is ignored.
TEST_F(OfflinePayloadTest, PayloadOthersCouldHaveWrittenIsIgnored) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const Paths paths = pathsFor(downloadedBundle());
    // The other account has to create the payload in this folder; without write access its cp and
    // ln would fail.
    fs::permissions(downloadedBundle().parent_path(), fs::perms(0777));
    const fs::path scratch = temp_.makeFolder("scratch");
    test::ZipBuilder zip(scratch / "payload.zip");
    zip.file("Foo-1.0.zip", "planted");
    zip.close();
    // Readable by everyone, so the other account's cp can open it.
    fs::permissions(scratch / "payload.zip", fs::perms(0644));
    const std::string payload = payloadPath(paths).string();
    struct Case {
        const char* name;
        std::vector<std::string> asOther;  // the command run as the other account, if any
        unsigned mode;                     // the mode the payload ends with, when root copies it
    };
    // A mode of 0 is unused where a command is given. In the last case the link's target is root's
    // own 0644 file, so only the link itself can give the payload away.
    const std::vector<Case> cases = {
        {"written by another account", {"cp", (scratch / "payload.zip").string(), payload}, 0},
        {"writable by others", {}, 0666},
        {"a link another account planted", {"ln", "-s", (scratch / "payload.zip").string(), payload}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's payload, since copy_file refuses an existing target. A link
        // is removed itself, not the archive it leads to.
        fs::remove(payload);
        if (c.asOther.empty()) {
            fs::copy_file(scratch / "payload.zip", payload);
            fs::permissions(payload, fs::perms(c.mode));
        } else {
            const test::RunResult planted = test::runAsUser(c.asOther);
            ASSERT_TRUE(planted.exitedWith(0)) << planted.output;
        }
        test::LogCapture log;

        EXPECT_FALSE(isPayloadPresent(paths));
        deployPayload(paths);

        EXPECT_FALSE(fs::exists(cache() / "Foo-1.0.zip"));
        EXPECT_EQ(log.countContaining(L"Ignoring the offline payload: "), 2);
    }
}

TEST_F(OfflinePayloadTest, FolderOrNothingNamedPayloadIsNoPayload) {
    const Paths paths = pathsFor(downloadedBundle());
    EXPECT_FALSE(isPayloadPresent(paths));

    // Makes the payload a folder with an index.json inside, so its path and a familiar name both
    // exist without any archive.
    fs::create_directories(payloadPath(paths) / "index.json");
    EXPECT_FALSE(isPayloadPresent(paths));
    deployPayload(paths);

    EXPECT_FALSE(fs::exists(cache()));
    EXPECT_TRUE(logContains(L"No payload found, continuing in online mode."));
}

TEST_F(OfflinePayloadTest, EmptyArchiveChangesNothingAndDamagedOneThrows) {
    const Paths paths = pathsFor(downloadedBundle());
    temp_.writeFile("data/cache/index.json", "cached");
    temp_.writeFile("data/cache/index.json.meta", "ETag: x\n");
    {
        // libzip removes an archive without entries when closing it: write the end record by hand.
        std::ofstream out(payloadPath(paths).string(), std::ios::binary);
        // The bytes not listed are zero, so the record announces no entries and no comment.
        const char endOfCentralDirectory[22] = {'P', 'K', 5, 6};
        // The stream closes at the end of this block, so the record is on disk before
        // deployPayload reads it.
        out.write(endOfCentralDirectory, sizeof endOfCentralDirectory);
    }

    deployPayload(paths);
    EXPECT_EQ(readFileText(cache() / "index.json"), "cached");
    EXPECT_TRUE(fs::exists(cache() / "index.json.meta"));

    temp_.writeFile("Downloads/.payload", "not an archive");
    // Caught by hand rather than with EXPECT_THROW, to compare the whole message.
    try {
        deployPayload(paths);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to read zip file: '" + payloadPath(paths).string() + "'");
    }
}

TEST_F(OfflinePayloadTest, CacheFolderThatIsALinkIsNeverWrittenThrough) {
    const Paths paths = pathsFor(downloadedBundle());
    const fs::path elsewhere = temp_.makeFolder("elsewhere");
    // The link leads to an existing folder, so a write through it would succeed and show up there.
    fs::create_symlink(elsewhere, cache());
    test::ZipBuilder zip(payloadPath(paths));
    zip.file("index.json", "{}");
    zip.close();

    EXPECT_THROW(deployPayload(paths), fs::filesystem_error);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A data folder shared through its group (set-group-ID, 2777 or 2775), the usual umask: the cache and
// its folders the payload's unpack makes are open to every account, which reads the packages there.
TEST_F(OfflinePayloadTest, TheCacheMadeInAGroupSharedDataFolderIsReadByAnotherAccount) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const Paths paths = pathsFor(downloadedBundle());
    test::ZipBuilder(payloadPath(paths))
        .file("index.json", "[]", 0644)
        .file("releases/Foo-1.2.0.zip", "package", 0644)
        .close();
    // Under this umask a plain mkdir gives at most 0755, so the 0777 expected below can only come
    // from the deployment setting the mode itself.
    const mode_t saved = ::umask(022);
    for (const mode_t shared : {mode_t{02777}, mode_t{02775}}) {
        SCOPED_TRACE(testing::Message() << "data folder " << std::oct << shared);
        // Each round must make the cache afresh under the data folder's new mode.
        fs::remove_all(cache());
        ASSERT_EQ(::chown(dataFolder_.c_str(), 0, test::kUnprivilegedGid), 0);
        ASSERT_EQ(::chmod(dataFolder_.c_str(), shared), 0);

        deployPayload(paths);

        // Reading the package takes search permission on both the cache and releases, as well as
        // read permission on the file.
        const test::RunResult read =
            test::runAsUser({"/bin/cat", (cache() / "releases/Foo-1.2.0.zip").string()});
        EXPECT_TRUE(read.exitedWith(0) && read.output == "package") << read.output;
        EXPECT_EQ(test::fileMode(cache()), 0777u);
        EXPECT_EQ(test::fileMode(cache() / "releases"), 0777u);
    }
    ::umask(saved);
}

}  // namespace
}  // namespace qm

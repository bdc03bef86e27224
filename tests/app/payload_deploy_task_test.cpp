/*
 * Runs the deploy task to its end on a payload archive placed beside the app bundle, and checks
 * that its files land in the cache folder below the data folder. The archive is a hidden sibling
 * of the bundle and may be absent, which still ends in Done; one with damaged content ends in
 * Failed with an error text.
 */
#include "app/payload_deploy_task.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>

#include "tests/engine/zip_builder.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

class PayloadDeployTaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        // Also makes the Volumes folder above the bundle, where the payload archive is written.
        fs::create_directories(paths_.appBundle);
    }

    Paths makePaths() const {
        Paths paths;
        paths.dataFolder = temp_.makeFolder("data");
        paths.appBundle = temp_.path() / "Volumes" / "Quillmarsh Installer.app";
        return paths;
    }

    // Members are initialised in this order: makePaths() uses temp_, and payload_ is derived from
    // paths_.
    test::TempFolder temp_;
    Paths paths_ = makePaths();
    fs::path payload_ = paths_.appBundle.parent_path() / ".payload";
};

TEST_F(PayloadDeployTaskTest, UnpacksPayloadIntoCacheReplacingStaleMeta) {
    test::ZipBuilder(payload_)
        .file("index.json", "{\"releases\":[]}")
        .file("core-1.0.0.zip", "package")
        .close();
    const fs::path cache = paths_.dataFolder / "cache";
    // The stream below does not create folders, so without this the stale file would be missing
    // and its removal would go unchecked.
    fs::create_directories(cache);
    { std::ofstream((cache / "index.json.meta").string()) << "stale\n"; }

    const auto task = PayloadDeployTask::create(paths_);
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_EQ(test::readFileText(cache / "index.json"), "{\"releases\":[]}");
    EXPECT_EQ(test::readFileText(cache / "core-1.0.0.zip"), "package");
    EXPECT_FALSE(fs::exists(cache / "index.json.meta"));  // the payload's file is not the server's
}

TEST_F(PayloadDeployTaskTest, NoPayloadIsDone) {
    const auto task = PayloadDeployTask::create(paths_);
    task->runToCompletion();
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_FALSE(fs::exists(paths_.dataFolder / "cache"));
}

TEST_F(PayloadDeployTaskTest, DamagedPayloadFailsTheTask) {
    test::ZipBuilder(payload_)
        .file("index.json", "0123456789-DAMAGED-CONTENT-0123456789", 0644, true)
        .close();
    test::corruptStoredData(payload_, "DAMAGED-CONTENT");

    const auto task = PayloadDeployTask::create(paths_);
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_FALSE(task->error().empty());
}

}  // namespace
}  // namespace qm

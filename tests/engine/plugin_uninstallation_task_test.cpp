#include "engine/plugin_uninstallation_task.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/immutable_file.h"
#include "tests/engine/install_task_fixture.h"
#include "tests/engine/refused_elevation.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_task.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

class PluginUninstallationTaskTest : public test::InstallTaskFixture {
  protected:
    boost::shared_ptr<PluginUninstallationTask> makeTask(const std::wstring& fileName = L"Foo") {
        return boost::shared_ptr<PluginUninstallationTask>(
            new PluginUninstallationTask(client, L"foo", L"Foo Synth", fileName, location));
    }

    fs::path writeBundle(const fs::path& bundle) const {
        fs::create_directories(bundle / "Contents/MacOS");
        std::ofstream((bundle / "Contents/MacOS/Foo").string()) << "code";
        return bundle / "Contents/MacOS/Foo";
    }

    const InstallLocation location = locationIn(PluginFormat::VST3, "VST3");
    const fs::path bundle = location.folder / "Foo.vst3";
};

TEST_F(PluginUninstallationTaskTest, RemovesTheBundleInOneStep) {
    writeBundle(bundle);
    const auto task = makeTask();
    EXPECT_EQ(task->statusText(), L"Uninstalling Foo Synth...");

    task->execute();

    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_TRUE(task->error().empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(bundle)));
    EXPECT_TRUE(fs::is_directory(location.folder));
    EXPECT_FLOAT_EQ(task->progress(), 0.0F);
    EXPECT_EQ(task->missingFilesText(), L"");
}

// A move takes the old bundle out only once every new one is in.
TEST_F(PluginUninstallationTaskTest, WithPrerequisitesTheBundleGoesOnlyWhenAllEndedDone) {
    struct Case {
        const char* what;
        std::vector<TaskState> prerequisites;
        TaskState state;
        bool bundleStays;
    };
    const Case cases[] = {
        {"all done", {TaskState::Done, TaskState::Done}, TaskState::Done, false},
        {"one failed", {TaskState::Done, TaskState::Failed}, TaskState::Cancelled, true},
        {"one cancelled", {TaskState::Cancelled}, TaskState::Cancelled, true},
        {"one never ran", {TaskState::New}, TaskState::Cancelled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBundle(bundle);
        std::vector<boost::shared_ptr<const Task>> prerequisites;
        for (const TaskState state : c.prerequisites) {
            const auto prerequisite =
                boost::make_shared<test::ProbeTask>([state](test::ProbeTask&) { return state; });
            if (state != TaskState::New)
                prerequisite->execute();
            prerequisites.push_back(prerequisite);
        }
        const boost::shared_ptr<PluginUninstallationTask> task(
            new PluginUninstallationTask(client, L"foo", L"Foo Synth", L"Foo", location, prerequisites));
        task->execute();
        EXPECT_EQ(task->state(), c.state);
        EXPECT_TRUE(task->error().empty());
        EXPECT_EQ(fs::exists(bundle), c.bundleStays);
    }
}

TEST_F(PluginUninstallationTaskTest, AbsentBundleIsDone) {
    const auto task = makeTask();
    task->execute();
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_TRUE(task->error().empty());
}

TEST_F(PluginUninstallationTaskTest, BundleThatCannotBeRemovedFailsWithTheCloseProgramsHint) {
    const fs::path code = writeBundle(bundle);
    test::ImmutableFile pinned(code);
    if (!pinned.ok()) {
        GTEST_SKIP() << pinned.reason();
    }
    test::RefusedElevation refused;
    const auto task = makeTask();

    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()),
              L"Could not remove Foo Synth.\nIf any programs are currently open that may be using any "
              L"plugins, please "
              L"close them and try again.");
    // Refused in-process, then refused elevation.
    EXPECT_EQ(causeMessageOf(task->error()),
              L"Could not execute command. Please try again.\nThe test refused the authorisation.");
    EXPECT_TRUE(fs::exists(code));
}

// A delete this machine cannot carry out for want of descriptors is named as that; closing programs
// would not help, so the advice is left out.
TEST_F(PluginUninstallationTaskTest, ADeleteOutOfDescriptorsIsNamedWithoutTheCloseProgramsHint) {
    const fs::path code = writeBundle(bundle);
    test::RefusedElevation refused;
    // The undefined-behaviour sanitizer checks each type's first calls through a pipe: made here, with
    // descriptors to spare, by an uninstall of nothing.
    makeTask(L"Absent")->runToCompletion();
    const auto task = makeTask();
    {
        const test::DescriptorLimit limit(test::limitLeaving(0));
        ASSERT_TRUE(limit.ok());
        task->runToCompletion();
    }

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not remove Foo Synth.");
    const std::wstring cause = causeMessageOf(task->error());
    EXPECT_NE(cause.find(L"Too many open files"), std::wstring::npos) << cause;
    EXPECT_TRUE(fs::exists(code));
}

TEST_F(PluginUninstallationTaskTest, FileNameThatIsNotOneComponentDeletesNothing) {
    // Where "../Victim" would lead from the VST3 folder.
    const fs::path victim = writeBundle(folder.path() / "Victim.vst3");
    fs::create_directories(location.folder);
    test::LogCapture log;
    const auto task = makeTask(L"../Victim");

    task->execute();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not remove Foo Synth.");
    EXPECT_EQ(causeMessageOf(task->error()), L"Invalid plug-in file name '../Victim': it holds a \"/\".");
    EXPECT_EQ(log.countContaining(L"Executing command: "), 0);
    EXPECT_TRUE(fs::exists(victim));
}

}  // namespace
}  // namespace qm

/*
 * Runs the uninstall of one plug-in bundle against a real folder tree and checks three things:
 * what is left on disk, the state the task ends in, and the message and cause it reports. A test
 * writes a bundle, sets up whatever should stand in the way of its removal, runs the task, and
 * reads the results once the run is over. Obstacles such as a pinned file, a mount, a replaced
 * launcher or a descriptor limit must be in place before the run. In the failure cases the wording
 * matters as much as the state, because the advice to close programs is expected only where
 * closing them could help.
 */
#include "engine/plugin_uninstallation_task.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/command_client.h"
#include "platform/linux/pkexec_elevation_launcher.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/fake_elevation.h"
#include "tests/engine/immutable_file.h"
#include "tests/engine/install_task_fixture.h"
#include "tests/engine/refused_elevation.h"
#include "tests/engine/translated_messages.h"
#include "tests/engine/tree_digest.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_task.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::string_literals;

class PluginUninstallationTaskTest : public test::InstallTaskFixture {
  protected:
    // fileName goes without the extension: L"Foo" stands for "Foo.vst3" in the location's folder.
    // The task gets no prerequisites here, so tests that need them construct it directly.
    boost::shared_ptr<PluginUninstallationTask> makeTask(const std::wstring& fileName = L"Foo") {
        return boost::shared_ptr<PluginUninstallationTask>(
            new PluginUninstallationTask(client, L"foo", L"Foo Synth", fileName, location));
    }

    // Returns the code file inside the bundle, not the bundle, so that a test can pin that file or
    // check that it survived. It can be called again over a bundle left by an earlier round, since
    // create_directories accepts existing folders. The temporary stream closes at the end of its
    // statement, so the text is written before the path is returned.
    fs::path writeBundle(const fs::path& bundle) const {
        fs::create_directories(bundle / "Contents/MacOS");
        std::ofstream((bundle / "Contents/MacOS/Foo").string()) << "code";
        return bundle / "Contents/MacOS/Foo";
    }

    // Must stay declared before bundle, whose initialiser reads location.folder: members are
    // initialised in declaration order.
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
    // symlink_status looks at the name itself, so even a dangling link left in the bundle's place
    // would count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(bundle)));
    // Only the bundle goes; the folder it shares with other plug-ins stays.
    EXPECT_TRUE(fs::is_directory(location.folder));
    // Progress is still 0 after Done: the removal is a single step and reports nothing in between.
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
    // One prerequisite that is not Done is enough to keep the bundle, as in {Done, Failed}. The
    // outcome is then Cancelled rather than Failed.
    const Case cases[] = {
        {"all done", {TaskState::Done, TaskState::Done}, TaskState::Done, false},
        {"one failed", {TaskState::Done, TaskState::Failed}, TaskState::Cancelled, true},
        {"one cancelled", {TaskState::Cancelled}, TaskState::Cancelled, true},
        {"one never ran", {TaskState::New}, TaskState::Cancelled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew each round, because the "all done" case has removed it.
        writeBundle(bundle);
        std::vector<boost::shared_ptr<const Task>> prerequisites;
        for (const TaskState state : c.prerequisites) {
            const auto prerequisite =
                boost::make_shared<test::ProbeTask>([state](test::ProbeTask&) { return state; });
            // A probe meant to be New is not executed, so the task meets a prerequisite that has
            // yet to run.
            if (state != TaskState::New)
                prerequisite->execute();
            prerequisites.push_back(prerequisite);
        }
        const boost::shared_ptr<PluginUninstallationTask> task(
            new PluginUninstallationTask(client, L"foo", L"Foo Synth", L"Foo", location, prerequisites));
        task->execute();
        EXPECT_EQ(task->state(), c.state);
        // Holds for the cancelled cases too: a task held back by its prerequisites adds no error
        // of its own.
        EXPECT_TRUE(task->error().empty());
        EXPECT_EQ(fs::exists(bundle), c.bundleStays);
    }
}

// No bundle is written first. Finding nothing to remove counts as success, so an uninstall can be
// repeated.
TEST_F(PluginUninstallationTaskTest, AbsentBundleIsDone) {
    const auto task = makeTask();
    task->execute();
    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_TRUE(task->error().empty());
}

// Refused here for lack of rights and refused by the elevated side too: another program may hold the
// bundle, so the user is asked to close programs.
TEST_F(PluginUninstallationTaskTest, BundleTheElevatedSideCannotRemoveFailsWithTheCloseProgramsHint) {
    QM_REQUIRE_ROOT_FOR_FAKE_ELEVATION();
    const fs::path code = writeBundle(bundle);
    test::ImmutableFile pinned(code);
    if (!pinned.ok()) {
        GTEST_SKIP() << pinned.reason();
    }
    test::FakeElevation elevation;
    const auto task = makeTask();

    // The task waits for the elevated side's answer within its one step.
    std::thread uninstall([&] { task->runToCompletion(); });
    // The result is kept and asserted only after the join. An ASSERT here would return while the
    // thread is still joinable, and its destructor would then end the whole test program.
    const bool sent = test::waitUntil([&] { return client.channelState() != NamedPipeState::Closed; });
    if (sent) {
        auto elevated = test::playElevatedSide(client);
        // The fields are separated by NUL characters, which the s suffix keeps: without it the
        // literal would end at the first one, leaving just "1". The reply below starts with the
        // same "1" as the request.
        EXPECT_EQ(test::nextMessage(*elevated), L"1\0delete\0"s + bundle.wstring());
        elevated->send(L"1\0error\0Could not delete '"s + bundle.wstring() + L"': Operation not permitted");
    }
    // Joined before state and error are read, as the other thread writes them during the run.
    uninstall.join();
    ASSERT_TRUE(sent) << "the delete never went to the elevated side";

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()),
              L"Could not remove Foo Synth.\nIf any programs are currently open that may be using any "
              L"plugins, please close them and try again.");
    // The elevated side's text arrives unchanged as the cause, below the task's own message.
    EXPECT_EQ(causeMessageOf(task->error()),
              L"Could not delete '" + bundle.wstring() + L"': Operation not permitted");
    EXPECT_TRUE(fs::exists(code));
}

// Where the elevated side never started, closing programs would not help: the message says that rights
// were needed and not had, and the cause says why (no elevation command, the authorisation refused).
TEST_F(PluginUninstallationTaskTest, AnElevatedSideThatNeverStartedIsNamedWithoutTheCloseProgramsHint) {
    struct Case {
        const char* what;
        std::shared_ptr<ElevationLauncher> launcher;
        std::wstring why;
    };
    const Case cases[] = {
        {"no elevation command", std::make_shared<PkexecElevationLauncher>("/qm-missing-folder/pkexec"),
         L"Launch failed: No such file or directory"},
        {"authorisation refused", std::make_shared<test::FakeLauncher>(ProcessStatus::NotStarted),
         L"Authorization failed: refused in the test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path code = writeBundle(bundle);
        test::ImmutableFile pinned(code);
        if (!pinned.ok()) {
            GTEST_SKIP() << pinned.reason();
        }
        // The launcher is shared by the whole process, so the previous one is kept and put back
        // right after the run, before any check.
        const auto previous = setElevationLauncher(c.launcher);
        // Each case has its own client, so no channel state carries over from the fixture's client
        // or from the case before.
        CommandClient ownClient;
        const auto task = boost::shared_ptr<PluginUninstallationTask>(
            new PluginUninstallationTask(ownClient, L"foo", L"Foo Synth", L"Foo", location));
        task->runToCompletion();
        setElevationLauncher(previous);

        EXPECT_EQ(task->state(), TaskState::Failed);
        EXPECT_EQ(
            messageOf(task->error()),
            L"Could not remove Foo Synth.\nIt needs administrator rights, which could not be obtained.");
        // The cause has two lines: a fixed one, then the launcher's own reason from the table.
        EXPECT_EQ(causeMessageOf(task->error()), L"Could not execute command. Please try again.\n" + c.why);
        EXPECT_TRUE(fs::exists(code));
    }
}

// A bundle some program keeps busy (here: a file system mounted inside it) gets the advice by the
// system's error number, whatever language the system's text is in.
TEST_F(PluginUninstallationTaskTest, ABusyBundleGetsTheCloseProgramsHintInAnyLanguage) {
    writeBundle(bundle);
    const fs::path resources = bundle / "Contents/Resources";
    fs::create_directories(resources);
    // A folder with something mounted on it cannot be removed, even by root, and the system
    // answers EBUSY.
    test::SmallFileSystem mounted(resources, 1 << 20);
    if (!mounted.mounted()) {
        GTEST_SKIP() << "cannot mount at the bundle: " << mounted.problem();
    }
    test::RefusedElevation refused;
    const auto task = makeTask();
    {
        // The translation covers only the run. The system's text is put into the error during it
        // and examined afterwards.
        const test::TranslatedMessages german;
        if (!german.ok()) {
            GTEST_SKIP() << german.reason();
        }
        task->runToCompletion();
    }

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()),
              L"Could not remove Foo Synth.\nIf any programs are currently open that may be using any "
              L"plugins, please close them and try again.");
    ASSERT_TRUE(task->error().cause);
    // The number is checked apart from the text. With "belegt" in the cause, the hint cannot have
    // come from matching English words.
    EXPECT_EQ(task->error().cause->errorNumber, EBUSY);
    const std::wstring cause = causeMessageOf(task->error());
    EXPECT_NE(cause.find(L"belegt"), std::wstring::npos)
        << "the system's text in German: " << wideToUtf8(cause);
    EXPECT_TRUE(fs::is_directory(resources));
}

// A delete this machine cannot carry out for want of descriptors is named as that; closing programs
// would not help, so the advice is left out, even where a name on the way reads like the text of a
// busy file.
TEST_F(PluginUninstallationTaskTest, ADeleteOutOfDescriptorsIsNamedWithoutTheCloseProgramsHint) {
    // The last two names are the system's English texts for a busy device and a busy program file.
    // A task that searched the whole cause, path included, would wrongly give the advice for them.
    for (const std::wstring fileName : {L"Foo", L"Device or resource busy", L"Text file busy"}) {
        SCOPED_TRACE(wideToUtf8(fileName));
        const fs::path code = writeBundle(location.folder / (fileName + L".vst3"));
        test::RefusedElevation refused;
        // The undefined-behaviour sanitizer checks each type's first calls through a pipe: made here, with
        // descriptors to spare, by an uninstall of nothing.
        makeTask(L"Absent")->runToCompletion();
        const auto task = makeTask(fileName);
        {
            // The task already exists, so only its run meets the limit, which ends with the block
            // and leaves the checks unaffected.
            const test::DescriptorLimit limit(test::limitLeaving(0));
            ASSERT_TRUE(limit.ok());
            task->runToCompletion();
        }

        EXPECT_EQ(task->state(), TaskState::Failed);
        // Compares the whole message, so a hint on a second line would fail here.
        EXPECT_EQ(messageOf(task->error()), L"Could not remove Foo Synth.");
        const std::wstring cause = causeMessageOf(task->error());
        EXPECT_NE(cause.find(L"Too many open files"), std::wstring::npos) << wideToUtf8(cause);
        ASSERT_TRUE(task->error().cause);
        EXPECT_EQ(task->error().cause->errorNumber, EMFILE);
        EXPECT_TRUE(fs::exists(code));
    }
}

TEST_F(PluginUninstallationTaskTest, FileNameThatIsNotOneComponentDeletesNothing) {
    // Where "../Victim" would lead from the VST3 folder.
    const fs::path victim = writeBundle(folder.path() / "Victim.vst3");
    // The VST3 folder has to exist for ".." to lead anywhere. Without it the victim would survive
    // even if the name were accepted.
    fs::create_directories(location.folder);
    test::LogCapture log;
    const auto task = makeTask(L"../Victim");

    task->execute();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(messageOf(task->error()), L"Could not remove Foo Synth.");
    EXPECT_EQ(causeMessageOf(task->error()), L"Invalid plug-in file name '../Victim': it holds a \"/\".");
    // No command was even issued: the name is refused before any delete is tried.
    EXPECT_EQ(log.countContaining(L"Executing command: "), 0);
    EXPECT_TRUE(fs::exists(victim));
}

}  // namespace
}  // namespace qm

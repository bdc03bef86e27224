/*
 * Checks how RunOutcome turns the results of a run into its closing line. Each test feeds it
 * products with tasks that have already ended, products left out and products never tried, then
 * compares closingMessage() and allDone(). The line is built from groups in a fixed order: left
 * out, failed, not tried. Names are sorted inside each group, so the order of the calls does not
 * show in the text. The wording depends on the kind of run, the release number and whether a
 * failed product is named.
 */
#include "frontend/run_outcome.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "engine/plugin.h"

namespace qm {
namespace {

// A product task that has ended in the given state.
boost::shared_ptr<PluginTask> endedIn(TaskState state) {
    // run() does no work and simply returns the wanted state, so a single execute() below is
    // enough to end the task without a queue.
    class Ended final : public PluginTask {
      public:
        explicit Ended(TaskState state) : state_(state) {}
        TaskState run() override { return state_; }
        float progress() const override { return 0; }
        std::wstring statusText() const override { return {}; }
        std::wstring missingFilesText() const override { return {}; }

      private:
        TaskState state_;
    };
    const auto task = boost::make_shared<Ended>(state);
    task->execute();
    return task;
}

// Id and display name are the same string here, so these cases cannot tell which of the two is
// printed; the blank-name test below uses different ones.
Plugin product(const std::wstring& name) {
    return Plugin(Plugin::Description{name, name, name, {}, false, 0xff000000});
}

TEST(RunOutcomeTest, ClosesWithDoneOnlyWhenEveryProductWasDoneAndNamesTheOthers) {
    using Kind = RunOutcome::Kind;
    struct Added {
        std::wstring name;
        std::vector<TaskState> tasks;
    };
    struct Case {
        const char* what;
        Kind kind;
        // Packed version: 0x020000 prints as 2.0.0 and 0x010000 as 1.0.0. With 0 the line has no
        // version clause, as in "Not uninstalled: Gone."
        std::uint32_t release;
        std::vector<Added> added;
        std::vector<std::wstring> leftOut;
        std::wstring message;
    };
    // The cases fix how a product's task states become one verdict. A Failed task makes it failed,
    // whatever surrounds it: Done, Failed, Cancelled counts as failed. With no failure, a
    // Cancelled or New task makes it not tried. All Done, or no tasks at all, counts as done.
    // Numbers inside names sort by value, so "Plug 2" comes before "Plug 10".
    const Case cases[] = {
        {"everything done",
         Kind::Install,
         0x020000,
         {{L"Synth", {TaskState::Done, TaskState::Done}}},
         {},
         L"Done!"},
        {"a product without tasks of its own", Kind::Uninstall, 0, {{L"Synth", {}}}, {}, L"Done!"},
        {"left out and failed, named in the list's order",
         Kind::Install,
         0x020000,
         {{L"Synth", {TaskState::Done, TaskState::Failed}}, {L"Alpha", {TaskState::Done}}},
         {L"Plug 10", L"Plug 2"},
         L"Not installed, version 2.0.0 does not include: Plug 2, Plug 10. Could not install: Synth."},
        {"an uninstall that failed",
         Kind::Uninstall,
         0,
         {{L"Synth", {TaskState::Failed}}},
         {},
         L"Could not uninstall: Synth."},
        {"a move whose old bundle stayed",
         Kind::Move,
         0x010000,
         {{L"Synth", {TaskState::Failed, TaskState::Cancelled}}, {L"Delay", {TaskState::Done}}},
         {L"Old"},
         L"Left in the old folders, version 1.0.0 does not include: Old. Left in the old folders, could not "
         L"move: Synth."},
        {"a move without an engine",
         Kind::Move,
         0,
         {},
         {L"Synth", L"Delay"},
         L"Left in the old folders: Delay, Synth."},
        // The queue stops at its first failure: what it cancelled behind it was never tried.
        {"one failed, those behind it cancelled",
         Kind::Install,
         0x020000,
         {{L"Good", {TaskState::Done, TaskState::Done}},
          {L"Bad", {TaskState::Done, TaskState::Failed, TaskState::Cancelled}},
          {L"Plug 10", {TaskState::Cancelled, TaskState::Cancelled}},
          {L"Plug 2", {TaskState::Cancelled}},
          {L"Never stepped", {TaskState::New}}},
         {},
         L"Could not install: Bad. Not tried after that failure: Never stepped, Plug 2, Plug 10."},
        {"left out, failed and not tried",
         Kind::Uninstall,
         0,
         {{L"Bad", {TaskState::Failed}}, {L"Later", {TaskState::Cancelled}}},
         {L"Gone"},
         L"Not uninstalled: Gone. Could not uninstall: Bad. Not tried after that failure: Later."},
        {"the failure was no product's",
         Kind::Move,
         0x010000,
         {{L"Synth", {TaskState::Cancelled}}},
         {},
         L"Not tried after a failure: Synth."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOutcome run(c.kind, c.release);
        for (const Added& added : c.added) {
            std::vector<boost::shared_ptr<PluginTask>> tasks;
            for (const TaskState state : added.tasks)
                tasks.push_back(endedIn(state));
            run.add(product(added.name), tasks);
        }
        // Left-out products are registered last here although their sentence comes first in the
        // line.
        for (const std::wstring& name : c.leftOut)
            run.leaveOut(product(name));
        EXPECT_EQ(run.closingMessage(), c.message);
        // allDone() and the "Done!" text have to agree in both directions: one left-out or
        // cancelled product is enough to lose both.
        EXPECT_EQ(run.allDone(), c.message == L"Done!");
    }
}

// A run that stopped before it submitted a product's tasks names it with those it never came to.
TEST(RunOutcomeTest, ProductsARunNeverCameToAreNotTried) {
    RunOutcome run(RunOutcome::Kind::Install, 0x020000);
    run.notTried(product(L"Later"));
    EXPECT_FALSE(run.allDone());
    EXPECT_EQ(run.closingMessage(), L"Not tried after a failure: Later.");
    // The line is worked out anew from everything known so far. Once "Bad" has failed, "a failure"
    // becomes "that failure", and "Anvilbase" sorts ahead of "Later" although it was added after
    // it.
    run.add(product(L"Bad"), {endedIn(TaskState::Failed)});
    run.notTried(product(L"Anvilbase"));
    EXPECT_EQ(run.closingMessage(),
              L"Could not install: Bad. Not tried after that failure: Anvilbase, Later.");
}

// A name that draws nothing would leave a gap in the line (", , Synth"): the id stands in for it.
TEST(RunOutcomeTest, AProductWhoseNameIsEmptyOrBlankIsNamedByItsId) {
    // Besides the empty string, spaces, tab and newline, the list holds the no-break, thin and
    // ideographic spaces and two zero-width characters, which a check for ASCII blanks alone would
    // let through as names.
    for (const std::wstring blank : {L"", L"   ", L"\t\n", L"\u00a0\u2009\u3000", L"\u200b\ufeff"}) {
        SCOPED_TRACE(testing::PrintToString(blank));
        RunOutcome run(RunOutcome::Kind::Install, 0x020000);
        run.add(Plugin(Plugin::Description{L"p07", blank, L"P07"}), {endedIn(TaskState::Failed)});
        run.add(Plugin(Plugin::Description{L"synth", L" Synth ", L"Synth"}), {endedIn(TaskState::Failed)});
        run.leaveOut(Plugin(Plugin::Description{L"p08", blank, L"P08"}));
        // Only wholly blank names are replaced. " Synth " keeps its outer spaces, which is why two
        // spaces follow the colon, and it sorts ahead of "p07" although it was added second.
        EXPECT_EQ(run.closingMessage(),
                  L"Not installed, version 2.0.0 does not include: p08. Could not install:  Synth , p07.");
    }
}

}  // namespace
}  // namespace qm

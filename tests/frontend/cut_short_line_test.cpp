#include "frontend/cut_short_line.h"

#include <gtest/gtest.h>

#include "engine/plugin.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/recording_task_executor.h"

namespace qm {
namespace {

class CutShortLineTest : public test::ProductCatalogueFixture {};

// What the queue still held when the window closed: installs and removals are named apart, each in the
// list's order; a run that had ended says nothing.
TEST_F(CutShortLineTest, NamesTheProductsWhoseTasksDidNotEnd) {
    loadCatalogue();
    setInstalled({{L"old", "1.0.0"}});
    EXPECT_EQ(cutShortLine(repository_), std::nullopt);

    test::RecordingTaskExecutor queue;
    ContextScope running;
    running.add<TaskExecutor>(&queue);
    for (const wchar_t* id : {L"synth", L"strings"})
        ASSERT_FALSE(repository_.find(id)->install(test::kRelease2).empty());
    ASSERT_FALSE(repository_.find(L"old")->uninstall().empty());
    EXPECT_EQ(cutShortLine(repository_),
              L"The run was cut short when the window closed. Not installed: Strings, Synth. Not "
              L"uninstalled: Old.");
}

}  // namespace
}  // namespace qm

/*
 * Checks when two configurations count as having different install locations. Each case edits one
 * of two equal configurations and compares them; a differing folder or enabled flag counts, the
 * start-menu flag does not.
 */
#include "frontend/install_locations_changed.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/configuration.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

TEST(InstallLocationsChangedTest, AnyFolderOrEnabledFlagOfAFormatsFirstRowCounts) {
    test::processSandboxRoot();
    struct Case {
        const char* name;
        std::function<void(Configuration&)> edit;
        bool changed;
    };
    // Folders are compared as spelt, so a trailing separator is a change. The last case appends a
    // copy of the front row, showing that a longer table alone is not one.
    const Case cases[] = {
        {"nothing edited", [](Configuration&) {}, false},
        {"start-menu flag only", [](Configuration& c) { c.startMenu = !c.startMenu; }, false},
        {"VST2 enabled", [](Configuration& c) { test::rowOf(c, PluginFormat::VST2).enabled = true; }, true},
        {"AU folder", [](Configuration& c) { test::rowOf(c, PluginFormat::AU).folder = "/elsewhere/AU"; },
         true},
        {"the same folder spelt with a trailing separator",
         [](Configuration& c) {
             auto& row = test::rowOf(c, PluginFormat::VST3);
             row.folder = row.folder.string() + "/";
         },
         true},
        {"a format the old table lacks", [](Configuration& c) { c.locations.push_back(c.locations.front()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are built anew for each case, so edits cannot add up.
        const Configuration old;
        Configuration edited;
        c.edit(edited);
        EXPECT_EQ(installLocationsChanged(old, edited), c.changed);
    }
}

TEST(InstallLocationsChangedTest, OnlyTheFirstOldRowOfAFormatIsCompared) {
    test::processSandboxRoot();
    Configuration old;
    // Copied by value, so the new folder goes only to the appended row and the first AU row keeps
    // its own.
    InstallLocation second = test::rowOf(old, PluginFormat::AU);
    second.folder = "/second/AU";
    old.locations.push_back(second);

    Configuration edited;  // its AU row equals the old table's first
    EXPECT_FALSE(installLocationsChanged(old, edited));
    // The folder now equals that of the second old AU row, yet it still counts as changed because
    // the first one differs.
    test::rowOf(edited, PluginFormat::AU).folder = "/second/AU";
    EXPECT_TRUE(installLocationsChanged(old, edited));
}

}  // namespace
}  // namespace qm

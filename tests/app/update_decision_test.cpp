#include "app/update_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

constexpr std::int32_t v(int major, int minor, int patch) {
    return major << 16 | minor << 8 | patch;
}

struct Row {
    const char* name;
    UpdateCheck check;
    std::wstring_view webLine;
    std::wstring_view bundleLine;
    UpdateSource source;
    bool handover;
};

// Every row of the update table, with the version relations that select it (and the boundaries
// where a comparison flips: equal versions, W newer than E but older than T, no installed copy).
const Row kRows[] = {
    // Download done, the web archive is newer than the installed copy and not older than this one.
    {"WebNewerThanBoth",
     {true, v(2, 0, 0), v(1, 0, 0), v(1, 5, 0), false},
     kUpdateFromWebLine,
     {},
     UpdateSource::WebArchive,
     true},
    {"WebEqualToThisNewerThanInstalled",
     {true, v(1, 2, 0), v(1, 2, 0), v(1, 1, 0), false},
     kUpdateFromWebLine,
     {},
     UpdateSource::WebArchive,
     true},
    {"WebWinsAlsoWhenRunningFromInstalledCopy",
     {true, v(1, 3, 0), v(1, 2, 0), v(1, 2, 0), true},
     kUpdateFromWebLine,
     {},
     UpdateSource::WebArchive,
     true},
    {"WebWinsWithoutInstalledCopy",
     {true, v(1, 0, 1), v(1, 0, 0), 0, false},
     kUpdateFromWebLine,
     {},
     UpdateSource::WebArchive,
     true},
    {"WebWinsOverNewerInstalledThanThis",
     {true, v(3, 0, 0), v(1, 0, 0), v(2, 0, 0), false},
     kUpdateFromWebLine,
     {},
     UpdateSource::WebArchive,
     true},
    // Download done, web version ignored, running from the installed copy: go on.
    {"WebEqualToInstalledFromInstalledCopy",
     {true, v(1, 2, 0), v(1, 2, 0), v(1, 2, 0), true},
     kIgnoreWebLine,
     {},
     UpdateSource::None,
     false},
    {"WebOlderThanThisFromInstalledCopy",
     {true, v(1, 3, 0), v(1, 4, 0), v(1, 2, 0), true},
     kIgnoreWebLine,
     {},
     UpdateSource::None,
     false},
    {"UnreadableWebArchiveFromInstalledCopy",
     {true, 0, v(1, 0, 0), v(1, 0, 0), true},
     kIgnoreWebLine,
     {},
     UpdateSource::None,
     false},
    // Download done, web version ignored, not the installed copy, this bundle not older: copy it.
    {"WebEqualToInstalledThisNewer",
     {true, v(1, 2, 0), v(1, 3, 0), v(1, 2, 0), false},
     kIgnoreWebLine,
     kUpdateFromThisLine,
     UpdateSource::RunningBundle,
     true},
    {"WebNewerThanInstalledButOlderThanThis",
     {true, v(1, 3, 0), v(1, 4, 0), v(1, 2, 0), false},
     kIgnoreWebLine,
     kUpdateFromThisLine,
     UpdateSource::RunningBundle,
     true},
    {"WebUnreadableNoInstalledCopy",
     {true, 0, v(1, 0, 0), 0, false},
     kIgnoreWebLine,
     kUpdateFromThisLine,
     UpdateSource::RunningBundle,
     true},
    // Download done, web version ignored, the installed copy is newer than this bundle: run it.
    {"InstalledNewestOfAll",
     {true, v(1, 1, 0), v(1, 0, 0), v(1, 2, 0), false},
     kIgnoreWebLine,
     {},
     UpdateSource::None,
     true},
    // No done download (failed, cancelled, or an offline payload), running from the installed copy.
    {"NoDownloadFromInstalledCopy",
     {false, v(9, 0, 0), v(1, 0, 0), v(1, 0, 0), true},
     {},
     {},
     UpdateSource::None,
     false},
    // No done download, not the installed copy, this bundle not older: copy it.
    {"NoDownloadEqualVersions",
     {false, 0, v(1, 0, 0), v(1, 0, 0), false},
     {},
     kUpdateFromThisLine,
     UpdateSource::RunningBundle,
     true},
    {"NoDownloadNoInstalledCopy",
     {false, 0, v(1, 0, 0), 0, false},
     {},
     kUpdateFromThisLine,
     UpdateSource::RunningBundle,
     true},
    {"NoDownloadUnreadableThisNoInstalledCopy",
     {false, 0, 0, 0, false},
     {},
     kUpdateFromThisLine,
     UpdateSource::RunningBundle,
     true},
    // No done download, the installed copy is newer: run it. A web version is not looked at.
    {"NoDownloadInstalledNewer",
     {false, v(9, 0, 0), v(1, 0, 0), v(1, 0, 1), false},
     {},
     {},
     UpdateSource::None,
     true},
};

TEST(UpdateDecisionTest, EveryRowOfTheTableInWindowAndQuietMode) {
    for (const Row& row : kRows) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (quiet ? " quiet" : " window"));
            UpdateCheck check = row.check;
            check.quiet = quiet;
            const UpdateDecision decision = decideUpdate(check);
            EXPECT_EQ(decision.webLine, row.webLine);
            EXPECT_EQ(decision.bundleLine, row.bundleLine);
            EXPECT_EQ(decision.source, row.source);
            EXPECT_EQ(decision.handover, row.handover);
            // Quiet mode never starts anything: a handover there ends the process with exit code 2.
            EXPECT_EQ(decision.relaunch, row.handover && !quiet);
        }
    }
}

}  // namespace
}  // namespace qm

/*
 * Checks a band that warns about running programs which use the application's files: what it
 * names, how it fits many names into a few lines, and when it collapses. startTester has to come
 * before place, because the band takes its tester, and the result of the last scan, from the
 * surrounding context; without a tester it gets no child at all. Later scans are played by
 * emitting the tester's changed signal by hand. Changes of width or of the suppressed flag are
 * followed by settle, which runs the UI's update passes.
 */
#include "frontend/usage_test_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "engine/usage_tester.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/test_fonts.h"
#include "ui/core/fonts.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/warning_container.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Programs = std::vector<std::wstring>;

const std::wstring kLead =
    L"The following programs seem to be currently using Quillmarsh files and may cause installation "
    L"issues if they are not closed:\n";

// A tester whose first scan finds `found`; the next scan is an hour away.
class UsageTestContainerTest : public ::testing::Test {
  protected:
    void startTester(Programs found) {
        tester_ = std::make_unique<UsageTester>([found] { return found; }, 1ms, std::chrono::hours(1));
        // scope_ gets a raw pointer while tester_ stays the owner, so the entry must be popped
        // before tester_ is replaced.
        scope_.add(tester_.get());
        bool scanned = false;
        tester_->changed.connect(token_, [&scanned](const Programs&) { scanned = true; });
        ASSERT_TRUE(runEventLoopUntil([&scanned] { return scanned; }));
    }
    boost::shared_ptr<UsageTestContainer> place() {
        auto band = boost::make_shared<UsageTestContainer>();
        band->setFixedWidth(600);
        ui->root()->addChild(band);
        settle();
        return band;
    }
    // One pass may leave work for the next, such as a text refitted to a new width, so several are
    // run; the fixed count ends the loop even if updates keep coming.
    void settle() {
        for (int pass = 0; pass < 8; ++pass)
            ui->processPendingUpdates();
    }
    std::wstring text(const UsageTestContainer& band) { return band.warning()->label()->text(); }

    test::FakeMillisClock clock;
    boost::shared_ptr<const void> token_ = boost::make_shared<const int>(0);
    // Members are destroyed from last to first: the UI with its bands, then the scope holding the
    // raw pointer, then the tester it points to. Keep this order.
    std::unique_ptr<UsageTester> tester_;
    ContextScope scope_;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
};

TEST_F(UsageTestContainerTest, NamesTheProgramsOfTheLastScanInOrderWithDuplicates) {
    startTester({L"Host", L"Editor", L"Host", L"<unknown>"});
    const auto band = place();
    ASSERT_TRUE(band->warning());
    EXPECT_EQ(band->children().size(), 1u);
    EXPECT_EQ(band->warning()->horizontalAlignment(), UIComponent::kAlignFill);
    EXPECT_EQ(band->warning()->minSize().width, 123);
    EXPECT_TRUE(band->warning()->isExpanded());
    // The sentence (125 characters with its line feed) is one paragraph, the names the next.
    EXPECT_EQ(kLead.size(), 125u);
    EXPECT_EQ(text(*band), kLead + L"Host, Editor, Host, <unknown>");
    EXPECT_EQ(band->warning()->label()->paragraphs().size(), 2u);

    // Every scan is taken, a changed list or not.
    tester_->changed.emit(Programs{L"Mixer"});
    // No update pass has run since the emit, so the band takes the list and rewrites its text
    // inside the signal call.
    EXPECT_EQ(band->programs(), Programs{L"Mixer"});
    EXPECT_EQ(text(*band), kLead + L"Mixer");
}

// n names of the given length, numbered at their start.
Programs manyNames(std::size_t n, std::size_t length) {
    Programs names;
    for (std::size_t i = 0; i < n; ++i) {
        std::wstring name = L"Program" + std::to_wstring(i) + L" ";
        while (name.size() < length)
            name += L"Plugin Host ";
        // The cut never falls before the first space, so the number stays whole. For i = 4 and
        // length 10, "Program4 " grows to 21 characters and is cut to "Program4 P".
        name.resize(std::max(length, name.find(L' ')));
        names.push_back(name);
    }
    return names;
}

TEST_F(UsageTestContainerTest, ManyOrLongNamesTakeAFewLinesAndTheRestIsCounted) {
    test::useTestFontSet();
    Fonts::freeAll();
    struct Case {
        const char* what;
        Programs programs;
        float width;
        // How many names the band names; the others are counted.
        std::size_t named;
    };
    // A zero in the last column means that the list must end in a count, not that no name shows:
    // the loop still asks for at least one.
    const Case cases[] = {
        {"a few short names", manyNames(5, 10), 1000, 5},
        {"1,000 long names", manyNames(1000, 200), 1000, 0},
        {"1,000 long names, wide", manyNames(1000, 200), 1920, 0},
        {"1,000 short names", manyNames(1000, 12), 1000, 0},
        {"one long name", manyNames(1, 2000), 1000, 1},
        {"names with line feeds", Programs{L"Host\nTwo", L"Editor\r\nThree"}, 1000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startTester(c.programs);
        const auto band = place();
        // place() laid the band out at 600, so this also checks that the names are fitted again
        // when the width changes.
        band->setFixedWidth(c.width);
        settle();
        const Label& label = *band->warning()->label();
        ASSERT_EQ(label.text().rfind(kLead, 0), 0u);
        const std::wstring names = label.text().substr(kLead.size());
        const std::size_t more = names.rfind(L" and ");
        const bool counted = more != std::wstring::npos && names.substr(names.size() - 5) == L" more";
        // Names before " and N more", each given whole or cut by an ellipsis.
        const std::wstring listed = counted ? names.substr(0, more) : names;
        std::size_t shown = 1;
        // No sample name contains a comma, so two separators mean three names.
        for (std::size_t at = listed.find(L", "); at != std::wstring::npos; at = listed.find(L", ", at + 2))
            ++shown;
        if (c.named > 0) {
            EXPECT_FALSE(counted) << std::string(names.begin(), names.end());
            EXPECT_EQ(shown, c.named);
        } else {
            ASSERT_TRUE(counted) << std::string(names.begin(), names.end());
            EXPECT_GE(shown, 1u);
            // Shown and counted names must add up to the whole list: with 3 of 1000 shown, the
            // text ends in " and 997 more".
            EXPECT_EQ(names.substr(more), L" and " + std::to_wstring(c.programs.size() - shown) + L" more");
        }
        EXPECT_EQ(listed.find(L'\n'), std::wstring::npos) << "each name keeps to the names' line";
        // The names and their count, laid out at the band's own width, keep to two lines: the count
        // has its room kept, it does not spill onto a third.
        const Edges& padding = band->warning()->padding();
        ASSERT_FLOAT_EQ(label.size().width, c.width - padding.left - padding.right);
        const auto namesStart = std::int64_t(label.displayText().find(L'\n') + 1);
        const auto namesLines =
            std::count_if(label.lines().begin(), label.lines().end(),
                          [&](const LabelLine& line) { return line.start >= namesStart; });
        EXPECT_GE(namesLines, 1);
        EXPECT_LE(namesLines, 2) << std::string(names.begin(), names.end());
        // The sentence takes two lines at most; the names and the count about two more.
        EXPECT_LE(label.lines().size(), 5u);
        EXPECT_LE(band->size().height, 5 * 27 + 20);
        band->removeFromParent();
        // The next round's startTester destroys this tester, so its raw pointer has to leave the
        // scope first.
        scope_.pop();
    }
    Fonts::freeAll();
}

TEST_F(UsageTestContainerTest, WithoutProgramsTheBandIsCollapsedAndKeepsItsLastWords) {
    startTester({});
    const auto band = place();
    EXPECT_FALSE(band->warning()->isExpanded());
    EXPECT_FLOAT_EQ(band->size().height, 0);

    tester_->changed.emit(Programs{L"Host"});
    EXPECT_TRUE(band->warning()->isExpanded());
    tester_->changed.emit(Programs{});
    EXPECT_FALSE(band->warning()->isExpanded());
    // An empty scan collapses the band but does not touch the label, so the earlier name is still
    // there.
    EXPECT_EQ(text(*band), kLead + L"Host");
}

TEST_F(UsageTestContainerTest, SuppressedStaysCollapsedAndClearingShowsTheCurrentNamesAtTheNextPass) {
    startTester({L"Host"});
    const auto band = place();
    band->setSuppressed(true);
    settle();
    EXPECT_FALSE(band->warning()->isExpanded());
    // The band stays shut but still takes this list: Editor appears below once the flag is
    // cleared.
    tester_->changed.emit(Programs{L"Host", L"Editor"});
    EXPECT_FALSE(band->warning()->isExpanded());

    band->setSuppressed(false);
    EXPECT_FALSE(band->warning()->isExpanded());
    settle();
    EXPECT_TRUE(band->warning()->isExpanded());
    EXPECT_EQ(text(*band), kLead + L"Host, Editor");
}

TEST_F(UsageTestContainerTest, NamesAreShownAsWrittenOnOneLine) {
    // These names look like link and bold tags, and one has a line feed; they must come out
    // literally, the line feed as a space.
    startTester({L"[c=js:x|Close] [b|BOLD]", L"[b|Bold]", L"Two\nLines"});
    const auto band = place();
    const Label& label = *band->warning()->label();
    EXPECT_EQ(label.displayText(), kLead + L"[c=js:x|Close] [b|BOLD], [b|Bold], Two Lines");
    EXPECT_FALSE(label.isMouseEnabled()) << "no link";
    for (const LabelLine& paragraph : label.paragraphs()) {
        for (const LabelSpan& span : paragraph.spans) {
            EXPECT_FALSE(span.bold || !span.link.empty()) << span.start;
        }
    }
}

TEST_F(UsageTestContainerTest, WithoutATesterItHasNoChildAndIgnoresTheFlag) {
    const auto band = place();
    EXPECT_FALSE(band->warning());
    EXPECT_TRUE(band->children().empty());
    band->setSuppressed(true);
    band->setSuppressed(false);
    settle();
    EXPECT_TRUE(band->children().empty());
    EXPECT_FLOAT_EQ(band->size().height, 0);
}

TEST_F(UsageTestContainerTest, ADestroyedBandHearsNoMoreScans) {
    startTester({L"Host"});
    auto band = place();
    const boost::weak_ptr<UsageTestContainer> watch = band;
    band->removeFromParent();
    band.reset();
    // Both the tree's and the local reference are gone, so expiry shows that the signal connection
    // does not keep the band alive. The emit below has no check after it: it must simply not reach
    // the destroyed band.
    ASSERT_TRUE(watch.expired());
    tester_->changed.emit(Programs{L"Editor"});
}

}  // namespace
}  // namespace qm

// An install of nine products, four whose packages are served and five the server does not have: the
// run stops at its first failure. The dialog and the closing line name the one product that failed;
// the others left undone are named as not tried, and every product the run installed is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/frontend/journeys/nine_products.h"
#include "tests/frontend/journeys/product_list_journey.h"
#include "tests/support/log_capture.h"

namespace qm {
namespace {

using test::NineProducts;
using test::ScriptedAnswer;

// The closing line reads "Could not install: A. Not tried after that failure: B, C." These two
// constants are its fixed parts. The test cuts the names out between them, so a changed wording in
// the installer must be changed here too.
constexpr wchar_t kFailedLead[] = L"Could not install: ";
constexpr wchar_t kNotTriedLead[] = L". Not tried after that failure: ";

// Splits at each comma and space: for "Good Delay, Good Echo" the separator is found at 10 and the
// next name starts at 12. A name that itself held a comma and a space would come apart, a repeated
// name counts once, and an empty list gives one empty name.
std::set<std::wstring> namesIn(const std::wstring& list) {
    std::set<std::wstring> names;
    for (std::size_t at = 0;;) {
        const std::size_t comma = list.find(L", ", at);
        // For the last name `comma` is npos, so the count is huge and substr stops at the end of
        // the text.
        names.insert(list.substr(at, comma - at));
        if (comma == std::wstring::npos)
            return names;
        at = comma + 2;
    }
}

// Main thread: a label of the component's tree whose text starts with `start`.
bool showsTextStartingWith(const UIComponent::Ptr& root, const std::wstring& start) {
    // The root itself is tested before its children, depth first. It must not be null, since its
    // children are read next.
    if (const auto label = boost::dynamic_pointer_cast<Label>(root);
        label && label->text().starts_with(start))
        return true;
    return std::any_of(root->children().begin(), root->children().end(),
                       [&](const UIComponent::Ptr& child) { return showsTextStartingWith(child, start); });
}

TEST(FailureStopsRunJourney, OnlyTheProductTriedIsNamedAsFailedTheRestAsNotTried) {
    test::Journey journey("failure-stops-run");
    journey.sandbox().writeConfiguration(test::kAuAndVst3);
    // Packages go out whole and undelayed, so the missing ones are what ends this run.
    NineProducts::serve(journey.server(),
                        [](std::string bytes) { return ScriptedAnswer::ok(std::move(bytes)); });
    const test::LogCapture log;

    const int exitCode =
        test::runInstallerJourney(journey, {"--skipUpdate"}, [&](test::JourneyDriver& driver) {
            ASSERT_TRUE(test::waitForIdle(driver));
            test::clickOn(driver, [] { return test::topBar().modeButton(InstallerMode::SelectInstall); });
            ASSERT_TRUE(driver.waitFor([] { return test::productList().selectionCount() == 9; }))
                << "install mode chooses every product not installed";
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("nine-chosen");
            test::clickOn(driver, [] { return test::productList().actionButton(); });

            // All three are needed before reading on: the run is over, its closing line stands in
            // the bar, and the dialog is open.
            ASSERT_TRUE(driver.waitFor(
                [] {
                    return test::runningController()->mode() == InstallerMode::Idle &&
                           test::barText().starts_with(kFailedLead) && !test::dialogHosts().empty();
                },
                std::chrono::minutes(2)));
            ASSERT_TRUE(driver.waitFor(test::uiAtRest));
            driver.screenshot("failure-dialog");

            std::wstring failed;
            // A failed ASSERT in here leaves only this inner lambda. `failed` then stays empty if
            // the line could not be split, and the check after the call ends the journey.
            driver.onMainThread([&] {
                const std::wstring text = test::barText();
                const std::size_t split = text.find(kNotTriedLead);
                ASSERT_NE(split, std::wstring::npos) << wideToUtf8(text);
                ASSERT_TRUE(text.ends_with(L"."));
                // std::size counts the terminating null, hence the - 1. The lead has 19
                // characters, so with "Good Echo" as the failed name the split is at 28 and
                // substr(19, 9) yields it.
                failed = text.substr(std::size(kFailedLead) - 1, split - (std::size(kFailedLead) - 1));
                const std::wstring notTriedList = text.substr(split + std::size(kNotTriedLead) - 1);
                // Drops the closing full stop, which would otherwise stick to the last name.
                const std::set<std::wstring> notTried =
                    namesIn(notTriedList.substr(0, notTriedList.size() - 1));

                std::size_t installed = 0;
                for (const NineProducts::Product& product : NineProducts::products()) {
                    SCOPED_TRACE(wideToUtf8(product.name));
                    const bool isInstalled = test::tileOf(utf8ToWide(product.id))->plugin()->isInstalled();
                    installed += isInstalled ? 1 : 0;
                    if (product.name == failed) {
                        EXPECT_FALSE(product.served)
                            << "the product named as failed is one whose package is missing";
                        EXPECT_FALSE(isInstalled);
                        EXPECT_EQ(notTried.count(product.name), 0u);
                    } else if (!product.served) {
                        EXPECT_EQ(notTried.count(product.name), 1u) << "a failing product after the failure";
                    } else {
                        // Exactly one of the two must hold: being both installed and listed fails,
                        // and so does being neither.
                        EXPECT_NE(isInstalled, notTried.count(product.name) == 1u)
                            << "a good product is installed or named as not tried";
                    }
                }
                // The 1 is the failed product. The sum also catches a name in the line that
                // belongs to no product, which the loop above would pass over.
                EXPECT_EQ(installed + 1 + notTried.size(), NineProducts::products().size());
                // The dialog names the product whose task failed.
                ASSERT_EQ(test::dialogHosts().size(), 1u);
                // The full stop after the name keeps a longer name with the same beginning from
                // matching.
                EXPECT_TRUE(
                    showsTextStartingWith(test::dialogHosts().back(), L"Could not install " + failed + L"."));
            });
            ASSERT_FALSE(failed.empty());

            test::clickOn(driver, [] {
                const auto open = test::dialogHosts();
                return open.empty() ? nullptr : test::findText(open.back(), L"Ok");
            });
            ASSERT_TRUE(driver.waitFor([] { return test::dialogHosts().empty() && test::uiAtRest(); }));
            driver.screenshot("closing-line");
            // The log keeps the same two sentences.
            const auto lines = log.texts();
            // Compares the line only up to the start of the not-tried list, and a second such line
            // in the log fails too.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::wstring& line) {
                                        return line.starts_with(kFailedLead + failed + kNotTriedLead);
                                    }),
                      1);
            test::requestClose(driver);
        });
    // A failed install does not change the exit code: closing the window afterwards still ends
    // with 0.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(log.countContaining(L"cut short"), 0) << "a window closed after its run cuts nothing short";
}

}  // namespace
}  // namespace qm

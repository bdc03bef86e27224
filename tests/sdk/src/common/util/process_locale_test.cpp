/*
 * Checks how the process picks its locale: the native one first, then a fallback, then plain C,
 * with a warning for each name that fails. Case mapping has to work without changing the global
 * locale.
 */
#include "sdk/src/common/util/process_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"

namespace qm {
namespace {

class ProcessLocaleTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }
};

TEST_F(ProcessLocaleTest, UnusableLocalesFallBackToCWithTwoWarnings) {
    test::LogCapture log;
    // Neither name exists, so both steps fail and the warnings come in the order of the attempts.
    const std::locale chosen = chooseProcessLocale("xx_NOWHERE.BROKEN", "yy_NOWHERE");
    EXPECT_EQ(chosen, std::locale::classic());
    EXPECT_EQ(log.texts(), (std::vector<std::wstring>{L"Could not use native environment locale.",
                                                      L"Could not use fallback en_US locale."}));
}

TEST_F(ProcessLocaleTest, UsableNativeLocaleIsTakenSilently) {
    test::LogCapture log;
    // The first name works, so a system without en_US must not cause a warning here.
    EXPECT_EQ(chooseProcessLocale("C", "en_US").name(), "C");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProcessLocaleTest, CaseMappingAndTheGlobalLocaleStaysC) {
    EXPECT_EQ(toLower(L"MiXeD 42"), L"mixed 42");
    EXPECT_EQ(toLower(L'Q'), L'q');
    EXPECT_EQ(toUpper(L'q'), L'Q');
    (void)processLocale();
    // The locale has been built by now. The first check reads the global C++ locale and the second
    // asks for the C one, since a null argument only queries it.
    EXPECT_EQ(std::locale().name(), "C");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
}  // namespace qm

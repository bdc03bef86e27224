/*
 * Tests how the command client's arguments are read from a word list. The parser returns an
 * optional, so a refused list is an empty result. A table first settles which lists are accepted,
 * then accepted lists are read field by field, and a separate lookup finds the position of the
 * option in a full command line.
 */
#include "app/command_client_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Four groups of digits joined by underscores pass as a channel name; the table below shows three
// groups, a plain word and a relative path being refused.
const std::string kName = "12_34_56_78";

TEST(CommandClientArgumentsTest, AcceptsOnlyTheFormTheUserSideMakes) {
    struct Case {
        std::vector<std::string> words;
        bool accepted;
    };
    // The process id must be a bare positive decimal that fits a signed 32-bit integer: 2147483647
    // passes and 2147483648 does not. The optional words have a fixed order, --logInfo before an
    // absolute root folder.
    const Case cases[] = {
        {{"42", kName}, true},
        {{"42", kName, "--logInfo"}, true},
        {{"42", kName, "/tmp/root"}, true},
        {{"42", kName, "--logInfo", "/tmp/root"}, true},
        {{"2147483647", kName}, true},
        {{}, false},
        {{"42"}, false},
        {{"0", kName}, false},
        {{"-1", kName}, false},
        {{"+42", kName}, false},
        {{" 42", kName}, false},
        {{"42x", kName}, false},
        {{"x", kName}, false},
        {{"", kName}, false},
        {{"2147483648", kName}, false},
        {{"99999999999999999999", kName}, false},
        {{"42", ""}, false},
        {{"42", "pipe"}, false},
        {{"42", "../../etc/x"}, false},
        {{"42", "1_2_3"}, false},
        {{"42", kName, "relative/root"}, false},
        {{"42", kName, ""}, false},
        {{"42", kName, "/tmp/root", "--logInfo"}, false},
        {{"42", kName, "--logInfo", "/tmp/root", "extra"}, false},
        {{"42", kName, "--quiet"}, false},
    };
    for (const Case& c : cases) {
        // Brackets keep empty words and blanks visible in a failure, as in "[ 42][12_34_56_78]".
        std::string shown;
        for (const std::string& word : c.words)
            shown += "[" + word + "]";
        EXPECT_EQ(parseCommandClientArguments(c.words).has_value(), c.accepted) << shown;
    }
}

TEST(CommandClientArgumentsTest, ReadsEveryPart) {
    const auto parsed = parseCommandClientArguments({"4242", kName, "--logInfo", "/tmp/qm root"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->parentPid, 4242);
    EXPECT_EQ(parsed->channelName, L"12_34_56_78");
    EXPECT_TRUE(parsed->logInfo);
    EXPECT_EQ(parsed->rootPrefix, "/tmp/qm root");

    const auto plain = parseCommandClientArguments({"7", kName});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->logInfo);
    EXPECT_TRUE(plain->rootPrefix.empty());
}

TEST(CommandClientArgumentsTest, FindsTheFirstOptionAnywhere) {
    // Positions count from the program name at 0, so the first match is 2 and the repeat at 4 is
    // ignored.
    EXPECT_EQ(findCommandClientOption({"prog", "--logInfo", "--commandClient", "1", "--commandClient"}), 2u);
    EXPECT_FALSE(findCommandClientOption({"prog", "--commandclient", "-commandClient"}));
}

}  // namespace
}  // namespace qm

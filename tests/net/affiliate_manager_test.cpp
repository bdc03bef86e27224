/*
 * Checks how a code is taken from an argument in parentheses or from a file, and how it is stored.
 * The file holds a four-byte count, low byte first, followed by that many bytes of UTF-8. init
 * prefers the arguments: a code found there is saved, otherwise an existing file is loaded, and
 * with neither an empty record is written. A failure to load or save becomes one warning, while a
 * failing query of the file's status is thrown to the caller. Each test works in its own temporary
 * folder.
 */
#include "net/affiliate_manager.h"

#include <sys/stat.h>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::string_literals;

// The count is of bytes, not characters: "Zoë" has three characters but is stored with a count of
// 4.
std::string record(std::string_view utf8) {
    const auto n = static_cast<std::uint32_t>(utf8.size());
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    return bytes + std::string(utf8);
}

class AffiliateManagerTest : public ::testing::Test {
  protected:
    // Logging reads Paths: keep it inside the sandbox.
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    test::TempFolder folder_;
    // Initialised from folder_, which must therefore be declared first; the name matches the one
    // the tests give to writeFile.
    fs::path file_ = folder_.path() / "affiliate";
};

TEST_F(AffiliateManagerTest, InitTakesTheCodeFromArgumentsOrTheFile) {
    struct Case {
        const char* name;
        std::vector<std::wstring> arguments;
        std::optional<std::string> fileBefore;
        std::wstring code;
        std::string fileAfter;
    };
    // The s suffix keeps the zero bytes, which would otherwise end the string. The first count
    // stands in a literal of its own because a hex escape takes in the hex digits that follow it,
    // here those of abcdef.
    const std::vector<Case> cases = {
        {"code after an option",
         {L"--logInfo", L"(abcdef)"},
         std::nullopt,
         L"abcdef",
         "\x06\x00\x00\x00"s
         "abcdef"},
        {"first of two codes wins", {L"(first)", L"(second)"}, std::nullopt, L"first", record("first")},
        {"an argument overwrites the file", {L"[install]", L"(new)"}, record("old"), L"new", record("new")},
        {"empty parentheses give an empty code", {L"()"}, record("old"), L"", "\0\0\0\0"s},
        {"half parentheses are no code: the file decides",
         {L"(abc", L"abc)", L"(", L")"},
         record("saved"),
         L"saved",
         record("saved")},
        {"half parentheses are no code: no file", {L"(abc", L"abc)"}, std::nullopt, L"", "\0\0\0\0"s},
        {"no arguments and no file", {}, std::nullopt, L"", "\0\0\0\0"s},
        {"bytes after the record are ignored",
         {},
         record("xyz") + "trailing",
         L"xyz",
         record("xyz") + "trailing"},
        {"non-ASCII code stores its byte count",
         {L"(Zo\u00eb)"},
         std::nullopt,
         L"Zo\u00eb",
         "\x04\x00\x00\x00Zo\xc3\xab"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the file left by the case before has to go.
        fs::remove(file_);
        if (c.fileBefore) {
            folder_.writeFile("affiliate", *c.fileBefore, 0666);
        }
        AffiliateManager manager(file_);
        manager.init(c.arguments);
        EXPECT_EQ(manager.code, c.code);
        EXPECT_EQ(test::readFileText(file_), c.fileAfter);
    }
}

TEST_F(AffiliateManagerTest, LoadingLeavesTheFileUntouched) {
    folder_.writeFile("affiliate", record("kept"), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);
    // Far in the past, so a rewrite could not keep the time by chance.
    fs::last_write_time(file_, before.st_mtime - 100000);
    // Read again, so that before holds the time just set.
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);

    AffiliateManager manager(file_);
    manager.init({L"--skipUpdate"});

    struct stat after {};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_EQ(manager.code, L"kept");
    // The same inode rules out a new file put in place of the old one, and the unchanged mode
    // rules out a save, which would leave 0777.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST_F(AffiliateManagerTest, DamagedFilesGiveAnEmptyCodeAndAWarning) {
    struct Case {
        const char* name;
        std::string content;
        std::wstring reason;  // part of the warning's text
    };
    // Too short to hold a count, shorter than the count says (10 announced, 3 present), and two
    // counts over the cap.
    const std::vector<Case> cases = {
        {"two bytes", "\x05\x00"s, L""},
        {"shorter than its count",
         "\x0a\x00\x00\x00"
         "abc"s,
         L""},
        {"count above the cap",
         "\xff\xff\xff\xff"
         "abc"s,
         L"Data longer than maxLength"},
        {"count just above the cap", record(std::string(AffiliateManager::kMaxCodeBytes + 1, 'a')),
         L"Data longer than maxLength"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.writeFile("affiliate", c.content, 0666);
        test::LogCapture log;
        AffiliateManager manager(file_);
        // Set beforehand, so that the empty code below shows that a failed load clears the old
        // value.
        manager.code = L"stale";
        manager.init({});

        EXPECT_EQ(manager.code, L"");
        EXPECT_EQ(test::readFileText(file_), c.content) << "the file is not repaired";
        const auto lines = log.warningTexts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(L"Could not load affiliate file: ")) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::wstring::npos) << lines[0];
    }
}

TEST_F(AffiliateManagerTest, TheLongestAllowedCodeIsRead) {
    // Exactly at the cap, one byte below the refused case above. Each q is one byte, so bytes can
    // be widened to characters one to one.
    const std::string code(AffiliateManager::kMaxCodeBytes, 'q');
    folder_.writeFile("affiliate", record(code), 0666);
    AffiliateManager manager(file_);
    manager.load();
    EXPECT_EQ(manager.code, std::wstring(code.begin(), code.end()));
}

TEST_F(AffiliateManagerTest, SavedFileIsWorldWritableAndReplacesAPlantedLink) {
    const fs::path victim = folder_.writeFile("victim", "precious", 0600);
    fs::create_symlink(victim, file_);

    AffiliateManager manager(file_);
    manager.init({L"(code)"});

    EXPECT_EQ(test::readFileText(victim), "precious");
    EXPECT_EQ(test::fileMode(victim), 0600u);
    // symlink_status looks at the entry itself without following a link, so this proves that the
    // link was replaced, not written through.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    EXPECT_EQ(test::fileMode(file_), 0777u);
    EXPECT_EQ(test::readFileText(file_), record("code"));
}

TEST_F(AffiliateManagerTest, APlantedLinkIsNeitherReadNorReplacedWithoutACode) {
    // The target holds a valid record, so following the link would give the code "secret" instead
    // of an empty one.
    const fs::path victim = folder_.writeFile("victim", record("secret"), 0600);
    fs::create_symlink(victim, file_);
    test::LogCapture log;

    AffiliateManager manager(file_);
    manager.init({});

    EXPECT_EQ(manager.code, L"");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_)));
    EXPECT_EQ(test::readFileText(victim), record("secret"));
    const auto lines = log.warningTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"Could not load affiliate file: "), std::wstring::npos);
}

TEST_F(AffiliateManagerTest, SaveFailureIsLoggedAndKeepsTheCode) {
    test::LogCapture log;
    // The parent folder does not exist and saving does not create it; the code still stays in
    // memory.
    AffiliateManager manager(folder_.path() / "missing-folder" / "affiliate");
    manager.init({L"(abc)"});

    EXPECT_EQ(manager.code, L"abc");
    const auto lines = log.warningTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(L"Could not save affiliate file: ")) << lines[0];
}

TEST_F(AffiliateManagerTest, AFailingStatusQueryReachesTheCaller) {
    // A name longer than the system allows is no missing file: the query itself fails.
    AffiliateManager manager(folder_.path() / std::string(300, 'n') / "affiliate");
    EXPECT_THROW(manager.init({}), fs::filesystem_error);
}

}  // namespace
}  // namespace qm

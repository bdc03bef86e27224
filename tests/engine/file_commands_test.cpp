/*
 * Runs the file commands of executeCommand (create, copy, merge, move, unzip, delete, relax) on
 * real files and checks three things: the result, the error text and what is left on disk. The
 * base fixture gives a test its own temp folder and a run() that puts that folder's path in place
 * of "@" in the words; the derived fixture adds a folder in the shared data folder that everyone
 * may write and a folder of root's that planted links lead to. Tests about other accounts first
 * let that account prepare links or files, then run the command as root. The sandbox's data
 * folder, the umask, HOME, the current folder and the transfer hook belong to the whole process,
 * so tests work in uniquely named subfolders and change the rest only around the commands that
 * need it.
 */
#include "engine/file_commands.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/word_list.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/world_writable.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/folder_chain.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scoped_account_database.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::fileMode;
using test::readFileText;

// GoogleTest builds a new fixture object for each test, so no test sees the temp folder of
// another. The sandbox root is different: its data folder and locations outlive a test, and what a
// test makes there it has to clear away itself.
class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }  // the info lines go to the sandbox's log

    // "@" in a word stands for the temp folder.
    std::string expand(const std::string& text) const {
        // The text is read once, character by character, and what is put in is not scanned again.
        // The same function expands expected error texts, so a table can write '@/dst' on both
        // sides. A word cannot hold a literal "@", since each one is replaced.
        std::string result;
        for (const char c : text) {
            result += c == '@' ? temp_.path().string() : std::string(1, c);
        }
        return result;
    }

    // The words are given in UTF-8 and widened after expansion, so a path that is already absolute
    // passes through unchanged as long as it holds no "@". The caller's text goes on to
    // executeCommand without being cleared here, which lets a test see whether a command touched
    // it.
    CommandResult run(const std::vector<std::string>& words, std::wstring& text,
                      const CommandContext& context = {}) const {
        CommandWords wide;
        for (const std::string& word : words) {
            wide.push_back(utf8ToWide(expand(word)));
        }
        return executeCommand(wide, text, context);
    }

    test::TempFolder temp_;
};

TEST_F(FileCommandsTest, WordListsGiveTheirResultAndExactText) {
    // "src.txt" and "existing/src.txt" share a name but differ in content, so the table can tell a
    // merge that keeps the existing file ("kept") from one that writes over it ("source"). The
    // folder and the socket below both end in ".zip" to get past a look at the name alone.
    temp_.writeFile("src.txt", "source");
    temp_.writeFile("existing/src.txt", "kept");
    temp_.makeFolder("a-folder.zip");
    // A socket cannot be opened as a file: the open itself fails (ENXIO).
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (temp_.path() / "a-socket.zip").string();
    // The path has to fit with its closing null byte, hence strictly less than the array's size;
    // strcpy below does no check of its own. A very long temp folder path ends the test here.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // It is bind that creates the socket's entry in the temp folder. Nothing has to listen on it,
    // as the unzip case only tries to open it like a file.
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    {
        // The archive is closed before the table runs, because a zip's directory is written at its
        // end and the unzip cases need to read a finished file.
        test::ZipBuilder zip(temp_.path() / "package.zip");
        zip.file("Foo.vst3/Contents/Info.plist", "plist");
        zip.close();
    }
    // Refusals of the command's own end with this sentence. Texts that begin with "Could not" end
    // with the system's error instead, so they are written out in the table.
    const std::string check = ". Please check installation folders.";
    struct Case {
        std::vector<std::string> words;
        CommandResult result;
        std::string text;
    };
    // The number of words is checked before any path. The root guard counts real names only:
    // "//qm-no-such-folder//x//" and "/qm-no-such-folder/./x/." both count two, one short of the
    // three needed. Texts with doubled quotes show a path in Boost's stream form, which escapes
    // with "&", so a&b"c appears as "a&&b&"c". The cases share one temp folder and run in order;
    // "@/dst" and "@/out" must still be missing when a later case names them, which holds because
    // the commands aimed at them fail.
    const std::vector<Case> cases = {
        {{}, CommandResult::Failed, "Empty command received."},
        {{"create", "/a/b/c", "x"},
         CommandResult::Failed,
         "Broken create command received: [create, /a/b/c, x]"},
        {{"copy", "/a/b/c"}, CommandResult::Failed, "Broken copy command received: [copy, /a/b/c]"},
        {{"merge"}, CommandResult::Failed, "Broken merge command received: [merge]"},
        {{"move", "/a/b/c", "/a/b/d", "/a/b/e"},
         CommandResult::Failed,
         "Broken move command received: [move, /a/b/c, /a/b/d, /a/b/e]"},
        {{"unzip", "/a.zip", "/a/b/c"},
         CommandResult::Failed,
         "Broken unzip command received: [unzip, /a.zip, /a/b/c]"},
        {{"delete"}, CommandResult::Failed, "Broken delete command received: [delete]"},
        {{"relax", "", ""}, CommandResult::Failed, "Broken relax command received: [relax, , ]"},
        {{"Create", "/a/b/c"}, CommandResult::Failed, "Unknown command received: [Create, /a/b/c]"},
        {{"term"}, CommandResult::Failed, "Unknown command received: [term]"},
        // The root guard. None of these targets lies three real levels below "/".
        {{"create", "/qm-no-such-folder/sub"},
         CommandResult::Failed,
         "Cannot create folder in root. Please check installation folders."},
        {{"create", "/qm-no-such-folder/sub/"},
         CommandResult::Failed,  // a trailing "/" adds no level
         "Cannot create folder in root. Please check installation folders."},
        {{"copy", "@/src.txt", "/qm-no-such-folder/x"},
         CommandResult::Failed,
         "Cannot copy files to root. Please check installation folders."},
        {{"merge", "@/src.txt", "//qm-no-such-folder//x//"},
         CommandResult::Failed,
         "Cannot merge files to root. Please check installation folders."},
        {{"move", "@/src.txt", "/qm-no-such-folder/./x/."},
         CommandResult::Failed,
         "Cannot move files to root. Please check installation folders."},
        {{"unzip", "@/package.zip", "Foo.vst3", "/qm-no-such-folder"},
         CommandResult::Failed,
         "Cannot unzip into root. Please check installation folders."},
        {{"delete", "@/victim/sub/../.."},
         CommandResult::Failed,  // deep, but ".." would climb to the temp folder
         "Cannot remove files from root. Please check installation folders."},
        {{"relax", "/qm-no-such-folder/sub/"},
         CommandResult::Failed,
         "Cannot set permissions in root. Please check installation folders."},
        // Paths that must be absolute.
        {{"delete", "relative/path"},
         CommandResult::Failed,
         "Absolute path required, got: '\"relative/path\"'" + check},
        {{"relax", "a&b\"c"}, CommandResult::Failed, "Absolute path required, got: '\"a&&b&\"c\"'" + check},
        {{"unzip", "package.zip", "", "@/out"},
         CommandResult::Failed,
         "Absolute path required, got: '\"package.zip\"'" + check},
        {{"unzip", "@/package.zip", "", "out"},
         CommandResult::Failed,
         "Absolute path required, got: '\"out\"'" + check},
        // Missing sources and existing targets.
        {{"copy", "@/missing", "@/dst"},
         CommandResult::Failed,
         "Could not copy '@/missing' to '@/dst': No such file or directory"},
        {{"move", "@/missing", "@/dst"},
         CommandResult::Failed,
         "Could not move '@/missing' to '@/dst': No such file or directory"},
        {{"copy", "@/src.txt", "@/existing/src.txt"},
         CommandResult::Failed,
         "Could not copy '@/src.txt' to '@/existing/src.txt': File exists"},
        {{"merge", "@/src.txt", "@/existing/src.txt"}, CommandResult::Done, ""},
        {{"create", "@/src.txt"},
         CommandResult::Failed,
         "Could not create directory '@/src.txt': File exists"},
        {{"unzip", "@/missing.zip", "", "@/out"},
         CommandResult::Failed,
         "Source zip does not exist: '\"@/missing.zip\"'" + check},
        {{"unzip", "@/a-folder.zip", "", "@/out"},
         CommandResult::Failed,
         "Error when executing command: Unable to read zip file: '@/a-folder.zip'"},
        {{"unzip", "@/a-socket.zip", "", "@/out"},
         CommandResult::Failed,
         "Error when executing command: Unable to read zip file: '@/a-socket.zip': No such device or "
         "address"},
        {{"unzip", "@/package.zip", "Foo.vst3", "@/VST3/Foo.vst3"}, CommandResult::Done, ""},
        {{"delete", "@/nothing-here"}, CommandResult::Done, ""},
    };
    for (const Case& c : cases) {
        // The text starts empty for each case, so the expected "" of the successful ones also
        // proves that they write nothing into it.
        std::wstring text;
        const CommandResult result = run(c.words, text);
        // Failure messages show the words as the table has them, with "@" unexpanded, which makes
        // the failing row easy to find.
        std::vector<std::wstring> shown;
        for (const std::string& word : c.words) {
            shown.push_back(utf8ToWide(word));
        }
        EXPECT_EQ(result, c.result) << wideToUtf8(formatWordList(shown));
        EXPECT_EQ(wideToUtf8(text), expand(c.text)) << wideToUtf8(formatWordList(shown));
    }
    // What the refused and failed commands must not have done, and what the others did.
    EXPECT_FALSE(fs::exists("/qm-no-such-folder"));
    // "@/victim/sub/../.." comes out at the temp folder itself, so a delete that resolved the ".."
    // would have taken away everything this test made.
    EXPECT_TRUE(fs::exists(temp_.path()));
    EXPECT_EQ(readFileText(temp_.path() / "existing/src.txt"), "kept");
    EXPECT_TRUE(fs::is_regular_file(temp_.path() / "src.txt"));
    // The failed unzips must not leave an empty destination behind: a package that is missing or
    // cannot be read is found out before "out" is made.
    EXPECT_FALSE(fs::exists(temp_.path() / "out"));
    // The entry named in the unzip command is laid onto the destination, not put inside it:
    // Foo.vst3/Contents/Info.plist arrives as VST3/Foo.vst3/Contents/Info.plist, with no second
    // Foo.vst3 in between.
    EXPECT_EQ(readFileText(temp_.path() / "VST3/Foo.vst3/Contents/Info.plist"), "plist");
}

// In the elevated process the words come from the client: a line feed in one must not start a
// forged log line.
TEST_F(FileCommandsTest, LogsTheWordsWithTheirControlCharactersEscaped) {
    // The capture has to exist before the command runs, since the line is written at the start of
    // its execution.
    test::LogCapture log;
    std::wstring text;
    // The target is one single name below "/", so the root guard refuses it and nothing is deleted
    // even when the test runs as root. The log line is written all the same, because logging comes
    // before the checks.
    EXPECT_EQ(executeCommand({L"delete", L"/x\n[2024-01-01 00:00:00:forged 1~1:INFO] y\r"}, text),
              CommandResult::Failed);
    const std::vector<test::CapturedLogLine> lines = log.lines();
    // Exactly one line: the refusal goes back to the caller in the text and is not logged here as
    // well.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text(),
              L"Executing command: [delete, /x\\n[2024-01-01 00:00:00:forged 1~1:INFO] y\\r]");
    // Looks at the raw line, not only its text part. The first line break found must be the last
    // character, so the whole record has just the one that ends it.
    EXPECT_EQ(lines[0].line.find_first_of(L"\r\n"), lines[0].line.size() - 1) << wideToUtf8(lines[0].line);
}

TEST_F(FileCommandsTest, SuccessLeavesTheErrorTextAsItWas) {
    // A caller that reuses one string for several commands must go by the result: after a success
    // the string can still hold the text of an earlier failure.
    std::wstring text = L"earlier";
    EXPECT_EQ(run({"create", "@/made"}, text), CommandResult::Done);
    EXPECT_EQ(text, L"earlier");
}

// The data folder is shared by every account, so what "create" makes there is open to everyone;
// anywhere else (the presets folder in HOME) the folder gets what the umask gives, and one made open
// by an earlier version loses what the umask takes away, never gaining anything.
TEST_F(FileCommandsTest, CreateOpensTheFolderToEveryoneInTheDataFolderAndFollowsTheUmaskElsewhere) {
    const fs::path data = test::processSandboxRoot().dataFolder();
    fs::create_directories(data);
    // The data folder is shared with the other tests of the process, so the folders go below a
    // random name that cannot meet theirs.
    const fs::path area = data / fs::unique_path("create-%%%%%%%%");
    struct Cleanup {
        fs::path area;
        // Runs on each way out of the test, including a failed ASSERT. The error_code form is used
        // because an exception from a destructor would end the whole program.
        ~Cleanup() {
            boost::system::error_code ignored;
            fs::remove_all(area, ignored);
        }
    } cleanup{area};
    // "existing" is the mode of a folder made beforehand, or nullopt when the command has to make
    // it. "mode" is what the folder must have afterwards.
    struct Case {
        fs::path target;
        std::optional<unsigned> existing;
        mode_t umask;
        unsigned mode;
    };
    // In the data folder the outcome is 0777 even under a umask of 077. Elsewhere a new folder
    // gets 0777 without the umask's bits: 022 gives 0755 and 077 gives 0700. An existing folder
    // keeps the bits it has minus the umask's: 0777 under 002 becomes 0775, while 0700 under 022
    // stays 0700 and is not widened to 0755.
    const std::vector<Case> cases = {
        {area / "Plug-Ins/VST3/Quillmarsh", 0700, 022, 0777},
        {area / "new/a/b", std::nullopt, 077, 0777},
        {temp_.path() / "Presets/Quillmarsh", std::nullopt, 022, 0755},
        {temp_.path() / "Closed/Quillmarsh", std::nullopt, 077, 0700},
        {temp_.path() / "Earlier/Quillmarsh", 0777, 022, 0755},
        {temp_.path() / "Private/Quillmarsh", 0700, 022, 0700},
        {temp_.path() / "Group/Quillmarsh", 0777, 002, 0775},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        // create_directories is subject to the umask, so the starting mode is set in a second step
        // that gives it exactly.
        if (c.existing) {
            fs::create_directories(c.target);
            fs::permissions(c.target, fs::perms(*c.existing));
        }
        // Set only after the preparation, so the case's umask is in force for the command and not
        // for the folders made beforehand.
        const test::ScopedUmask umask(c.umask);
        std::wstring text;
        EXPECT_EQ(executeCommand({L"create", utf8ToWide(c.target.string())}, text), CommandResult::Done)
            << wideToUtf8(text);
        EXPECT_EQ(fileMode(c.target), c.mode);
    }

    // Relative folders are resolved against the current folder.
    std::wstring text;
    // The current folder belongs to the process. It is put back before anything is checked, so a
    // failing command cannot leave later tests in this temp folder.
    const fs::path previous = fs::current_path();
    fs::current_path(temp_.path());
    const CommandResult relative = run({"create", "Folder/Sub/Deep"}, text);
    fs::current_path(previous);
    EXPECT_EQ(relative, CommandResult::Done) << wideToUtf8(text);
    EXPECT_TRUE(fs::is_directory(temp_.path() / "Folder/Sub/Deep"));
}

// The target already exists as a folder when seen through the link, so the command counts as done.
// The mode is read from the real folder, where a chmod that followed the link would show.
TEST_F(FileCommandsTest, CreateNeverChangesTheModeBehindALink) {
    const fs::path outside = temp_.makeFolder("outside", 0700);
    fs::create_symlink(outside, temp_.path() / "link");
    std::wstring text;
    EXPECT_EQ(run({"create", "@/link"}, text), CommandResult::Done);
    EXPECT_EQ(fileMode(outside), 0700u);
}

TEST_F(FileCommandsTest, CopyAndMergeWorkOnTrees) {
    temp_.writeFile("src/a.txt", "new a");
    temp_.writeFile("src/sub/b.txt", "new b");
    temp_.writeFile("dst/a.txt", "old a");
    std::wstring text;

    // Copy refuses as soon as the destination exists, here a folder with one file in it. Merge
    // then accepts the same pair: it adds sub/b.txt and keeps the a.txt that was there.
    EXPECT_EQ(run({"copy", "@/src", "@/dst"}, text), CommandResult::Failed);
    EXPECT_EQ(run({"merge", "@/src", "@/dst"}, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(readFileText(temp_.path() / "dst/a.txt"), "old a");
    EXPECT_EQ(readFileText(temp_.path() / "dst/sub/b.txt"), "new b");

    // The destination's missing parents, "deep" and "new", are made by the command itself.
    EXPECT_EQ(run({"copy", "@/src", "@/deep/new/copy"}, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(readFileText(temp_.path() / "deep/new/copy/sub/b.txt"), "new b");

    // The move comes last because it takes "src" away, which the commands above still read.
    EXPECT_EQ(run({"move", "@/src", "@/moved/here"}, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_FALSE(fs::exists(temp_.path() / "src"));
    EXPECT_EQ(readFileText(temp_.path() / "moved/here/a.txt"), "new a");
}

TEST_F(FileCommandsTest, DeleteRemovesTreesAndLinksButNeverWhatLinksPointTo) {
    const fs::path kept = temp_.writeFile("kept/inside.txt", "kept");
    temp_.writeFile("tree/a/b/c.txt", "x");
    // One link lies inside the tree, one is the target itself and one points at nothing. For each
    // the link has to go while "kept" stays whole, so the walk down a tree must not enter a linked
    // folder.
    fs::create_symlink(temp_.path() / "kept", temp_.path() / "tree/a/link-to-kept");
    fs::create_symlink(temp_.path() / "kept", temp_.path() / "folder-link");
    fs::create_symlink(temp_.path() / "gone", temp_.path() / "dangling");
    std::wstring text;

    EXPECT_EQ(run({"delete", "@/tree/"}, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(run({"delete", "@/folder-link"}, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(run({"delete", "@/dangling"}, text), CommandResult::Done) << wideToUtf8(text);

    // exists() on a plain path follows links and would call the dangling one missing even if it
    // were still there. symlink_status looks at the entry itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_.path() / "tree")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_.path() / "folder-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_.path() / "dangling")));
    EXPECT_EQ(readFileText(kept), "kept");
}

TEST_F(FileCommandsTest, RelaxOpensDataButLeavesCodeProtectedFilesAndLinksAlone) {
    const fs::path data = temp_.makeFolder("data", 0755);
    // This file lies in a folder called "cache" that is not directly below the data folder, so the
    // special rule for the download cache must not apply and the file is opened like any other.
    const fs::path dataFile = temp_.writeFile("data/presets/cache/a.preset", "{}", 0644);
    const fs::path cachedIndex = temp_.writeFile("data/cache/index.json", "{}", 0644);
    const fs::path cachedMeta = temp_.writeFile("data/cache/index.json.meta", "\n\"e\"\n", 0600);
    const fs::path cachedPackage = temp_.writeFile("data/cache/files/a/p.zip", "zip", 0640);
    temp_.makeFolder("data/cache/files/a", 0755);
    // Bundles hold code and are left alone with all they contain, whether they lie at the top, as
    // here, or deeper among the presets like Foo.vst3 below.
    const fs::path bundleBinary =
        temp_.writeFile("data/Quillmarsh Installer.app/Contents/MacOS/x", "code", 0755);
    temp_.writeFile("data/Quillmarsh Installer.app/Contents/Info.plist", "plist", 0644);
    const fs::path nestedBundle = temp_.writeFile("data/presets/Foo.vst3/Contents/Info.plist", "plist", 0644);
    const fs::path outside = temp_.writeFile("outside.txt", "secret", 0600);
    fs::create_symlink(outside, data / "link-to-outside");
    std::vector<fs::path> protectedFiles;
    // These names directly below the data folder keep their mode. The last entry lies several
    // levels down in installer.staging, so the exemption has to cover a whole folder and not just
    // the name itself. 0600 is chosen so that any opening up shows.
    for (const char* name : {"session", "server.txt", "installer.update", "installer.update.part",
                             "installer.update.meta", "installer.staging/Contents/MacOS/x"}) {
        protectedFiles.push_back(temp_.writeFile(std::string("data/") + name, "x", 0600));
    }
    std::wstring text;

    EXPECT_EQ(run({"relax", "@/data"}, text), CommandResult::Done) << wideToUtf8(text);

    // Files as well as folders end at 0777; the preset file started at 0644. The command was given
    // a folder in the temp folder, so the special names are matched from the folder it is handed.
    EXPECT_EQ(fileMode(data), 0777u);
    EXPECT_EQ(fileMode(dataFile), 0777u) << "only the data folder's own cache is special";
    EXPECT_EQ(fileMode(dataFile.parent_path()), 0777u);
    // The download cache's folders are shared, its files keep the mode their writer gave them.
    EXPECT_EQ(fileMode(data / "cache"), 0777u);
    EXPECT_EQ(fileMode(data / "cache/files"), 0777u);
    EXPECT_EQ(fileMode(data / "cache/files/a"), 0777u);
    EXPECT_EQ(fileMode(cachedIndex), 0644u);
    EXPECT_EQ(fileMode(cachedMeta), 0600u);
    EXPECT_EQ(fileMode(cachedPackage), 0640u);
    EXPECT_EQ(fileMode(bundleBinary), 0755u);
    EXPECT_EQ(fileMode(nestedBundle), 0644u);
    EXPECT_EQ(fileMode(outside), 0600u);
    for (const fs::path& file : protectedFiles) {
        EXPECT_EQ(fileMode(file), 0600u) << file;
    }
}

// Refusals for lack of permission, for real: the command runs as an unprivileged user against
// folders and files owned by root.
// The number of the system call that failed comes with the text, so callers decide by it and not by
// the text the locale translates; a refusal of the command's own, or success, gives 0.
TEST_F(FileCommandsTest, AFailedSystemCallGivesItsErrorNumber) {
    temp_.writeFile("file.txt", "content");
    temp_.writeFile("tree/other.txt", "other");
    struct Case {
        std::vector<std::string> words;
        CommandResult result;
        int number;
    };
    // The rows share files and run in order: "tree/other.txt" is the source of a copy before
    // "tree" is deleted. Deleting "file.txt/x", a path below a plain file, counts as nothing to
    // delete and gives Done with 0. Relax on a missing folder gives NeedsPrivileges with ENOENT,
    // so that result alone does not say that permission was the cause; the number does.
    const Case cases[] = {
        {{"create", "@/file.txt"}, CommandResult::Failed, EEXIST},
        {{"create", "@/file.txt/sub"}, CommandResult::Failed, ENOTDIR},
        {{"copy", "@/missing.txt", "@/copy.txt"}, CommandResult::Failed, ENOENT},
        {{"copy", "@/tree/other.txt", "@/file.txt"}, CommandResult::Failed, EEXIST},
        {{"move", "@/missing.txt", "@/moved.txt"}, CommandResult::Failed, ENOENT},
        {{"relax", "@/missing"}, CommandResult::NeedsPrivileges, ENOENT},
        {{"delete", "@/file.txt/x"}, CommandResult::Done, 0},
        {{"delete", "@/tree"}, CommandResult::Done, 0},
        {{"delete", "@/a/../b"}, CommandResult::Failed, 0},
        {{"create", "@/x", "extra"}, CommandResult::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(expand(c.words.front() + " " + c.words.back()));
        // The words are widened here and not through run(), which has no parameter for the error
        // number.
        CommandWords wide;
        for (const std::string& word : c.words) {
            wide.push_back(utf8ToWide(expand(word)));
        }
        std::wstring text;
        // Starts at a value no row expects, so the rows with 0 prove that the command writes the
        // number on success and on its own refusals and does not just leave it alone.
        int number = -1;
        EXPECT_EQ(executeCommand(wide, text, {}, &number), c.result) << wideToUtf8(text);
        EXPECT_EQ(number, c.number);
    }
}

TEST_F(FileCommandsTest, PermissionRefusalsAskForPrivileges) {
    // The test needs two accounts: root, who makes and owns the files, and an unprivileged user to
    // run the commands. Root running them itself would get past the permission checks and see no
    // refusal.
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path locked = temp_.makeFolder("locked", 0755);  // root's, not writable by others
    temp_.writeFile("locked/file.txt", "root's");
    temp_.writeFile("open/mine.txt", "readable", 0644);
    // "open" is writable by everyone but still belongs to root. The user can add and remove
    // entries in it, yet cannot change its mode, and that difference is what the create and relax
    // rows below depend on.
    temp_.makeFolder("open", 0777);
    temp_.writeFile("open/tree/root-file", "root's", 0644);
    {
        test::ZipBuilder zip(temp_.path() / "package.zip");
        zip.file("Foo.vst3/Contents/Info.plist", "plist");
        zip.close();
    }
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    // Two system errors lead to the same result. "Permission denied" comes from writing into a
    // folder without the right to, which is also why deleting a file depends on the folder
    // "locked" and not on the file's own mode. "Operation not permitted" comes from changing the
    // mode of something the user does not own, as create does with the existing "open" and relax
    // with "open/tree".
    const std::vector<Case> cases = {
        {{"create", "@/locked/new"}, "Could not create directory '@/locked/new': Permission denied"},
        {{"create", "@/open"}, "Could not set permissions on '@/open': Operation not permitted"},
        {{"copy", "@/open/mine.txt", "@/locked/copy.txt"},
         "Could not copy '@/open/mine.txt' to '@/locked/copy.txt': Permission denied"},
        {{"merge", "@/open/mine.txt", "@/locked/sub/copy.txt"},
         "Could not create directory '@/locked/sub': Permission denied"},
        {{"move", "@/open/mine.txt", "@/locked/moved.txt"},
         "Could not move '@/open/mine.txt' to '@/locked/moved.txt': Permission denied"},
        {{"delete", "@/locked/file.txt"}, "Could not delete '@/locked/file.txt': Permission denied"},
        {{"relax", "@/open/tree"}, "Could not set permissions on '@/open/tree': Operation not permitted"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& word : c.words) {
            args.push_back(expand(word));
        }
        const test::RunResult run = test::runHelperAsUser("file_command", args);
        ASSERT_TRUE(run.exitedWith(0)) << run.output;
        // The helper prints the result as a number on the first line and the error text after it.
        // Each refusal in the table has to give the same 2, with the whole text matching.
        EXPECT_EQ(run.output, "2\n" + expand(c.text)) << args.front();
    }

    // Handled apart from the table because the text goes on with details of the unpacking; only
    // its start and the reason are compared.
    const test::RunResult unzip = test::runHelperAsUser(
        "file_command", {"unzip", expand("@/package.zip"), "Foo.vst3", expand("@/locked/Foo.vst3")});
    EXPECT_TRUE(unzip.output.starts_with("2\nError when executing command: ")) << unzip.output;
    EXPECT_NE(unzip.output.find("Permission denied"), std::string::npos) << unzip.output;

    // A refused command must leave both sides as they were. This matters most for the move, whose
    // source "open/mine.txt" must not be gone when its destination could not be written.
    EXPECT_EQ(readFileText(locked / "file.txt"), "root's");
    EXPECT_EQ(fileMode(locked), 0755u);
    EXPECT_FALSE(fs::exists(locked / "Foo.vst3"));
    EXPECT_FALSE(fs::exists(locked / "copy.txt"));
    EXPECT_TRUE(fs::exists(temp_.path() / "open/mine.txt"));
}

// Another account plants links in the shared data folder, as a folder on the way to a target or as
// the package itself; the root side runs the commands and must not act on anything behind them.
class SharedFolderLinkTest : public FileCommandsTest {
  protected:
    // Modes are set in a step of their own, because create_directory alone would give what the
    // umask leaves. The victim folder holds a folder of 0700 and files of 0600, so a change of
    // mode, a deletion or a copy made through a link can be seen afterwards. Its "x" is made by
    // writeFile as the file's parent and closed to others only then.
    void SetUp() override {
        FileCommandsTest::SetUp();
        const fs::path data = test::processSandboxRoot().dataFolder();
        fs::create_directories(data);
        fs::permissions(data, fs::all_all);
        area_ = data / fs::unique_path("shared-%%%%%%%%");
        fs::create_directory(area_);
        fs::permissions(area_, fs::all_all);
        victim_ = temp_.makeFolder("victim", 0755);
        temp_.writeFile("victim/x/file", "root's", 0600);
        fs::permissions(victim_ / "x", fs::perms(0700));
        temp_.writeFile("victim/secret.zip", secretZip(), 0600);
    }
    void TearDown() override {
        // area_ lies in the data folder and not in temp_, so it has to be removed here. remove_all
        // takes links away without entering them, so the planted ones do not lead it into the
        // victim folder.
        boost::system::error_code ignored;
        fs::remove_all(area_, ignored);
    }

    // Returns the archive's bytes, so that callers can write the same package under several names,
    // owners and modes. The scratch folder is needed only for the call, and the archive is closed
    // before it is read back, as it is incomplete until then.
    static std::string secretZip() {
        test::TempFolder scratch;
        test::ZipBuilder zip(scratch.path() / "s.zip");
        zip.file("secret.txt", "root only");
        zip.close();
        return readFileText(scratch.path() / "s.zip");
    }

    // Runs a command as uid 65534 that must succeed.
    void asOther(const std::vector<std::string>& command) const {
        // An ASSERT leaves only this function. A command that fails here marks the test as failed,
        // but the test's own body goes on.
        const test::RunResult result = test::runAsUser(command);
        ASSERT_TRUE(result.exitedWith(0)) << result.output;
    }

    fs::path area_;
    fs::path victim_;
};

TEST_F(SharedFolderLinkTest, NoCommandActsBehindALinkedFolderOnTheWay) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // "dependencies" is a link; "presets" is a real folder of the other account holding a link.
    asOther({"ln", "-s", victim_.string(), (area_ / "dependencies").string()});
    asOther({"mkdir", (area_ / "presets").string()});
    asOther({"ln", "-s", victim_.string(), (area_ / "presets/Foo").string()});
    // A file of the other account's own, used as the source of a move and a copy into the linked
    // folder. It has to survive both.
    asOther({"sh", "-c", "echo data > '" + (area_ / "moving.txt").string() + "'"});
    {
        test::ZipBuilder zip(temp_.path() / "package.zip");
        zip.file("planted.txt", "unpacked");
        zip.close();
    }
    temp_.writeFile("merging/a.txt", "merged", 0644);
    const std::string dependencies = (area_ / "dependencies").string();
    const std::string presets = (area_ / "presets/Foo").string();
    // In each row the link is a folder on the way and not the last name, so looking at the target
    // alone would miss it. Sources are covered as well as destinations: the second move and the
    // last copy would bring root's files out to "taken" and "leaked.txt", where the other account
    // could get at them.
    const std::vector<std::vector<std::string>> commands = {
        {"delete", dependencies + "/x"},
        {"delete", presets + "/x/file"},
        {"unzip", temp_.path().string() + "/package.zip", "", dependencies + "/new"},
        {"unzip", temp_.path().string() + "/package.zip", "", presets + "/Factory Presets"},
        {"create", dependencies + "/made/deeper"},
        {"create", presets + "/made"},
        {"move", (area_ / "moving.txt").string(), dependencies + "/moved.txt"},
        {"move", dependencies + "/x", (area_ / "taken").string()},
        {"relax", dependencies + "/x"},
        {"relax", presets + "/x/file"},
        {"copy", (area_ / "moving.txt").string(), dependencies + "/copied.txt"},
        {"merge", temp_.path().string() + "/merging", presets + "/merged"},
        {"copy", dependencies + "/x/file", (area_ / "leaked.txt").string()},
    };
    for (const auto& words : commands) {
        std::wstring text;
        // The result is Failed and not NeedsPrivileges: the commands already run as root, and
        // asking for more rights would not turn the link into a folder.
        EXPECT_EQ(run(words, text), CommandResult::Failed) << words.front() << " " << words.back();
        EXPECT_NE(text.find(L"symbolic link"), std::wstring::npos) << wideToUtf8(text);
    }

    EXPECT_EQ(readFileText(victim_ / "x/file"), "root's");
    EXPECT_EQ(fileMode(victim_ / "x"), 0700u);
    EXPECT_EQ(fileMode(victim_ / "x/file"), 0600u);
    // Each name is what one of the commands above would have made behind the link, so a command
    // that reported a failure after having written something is caught too.
    for (const char* name : {"new", "Factory Presets", "made", "moved.txt", "copied.txt", "merged"}) {
        EXPECT_FALSE(fs::exists(victim_ / name)) << name;
    }
    EXPECT_FALSE(fs::exists(area_ / "taken"));
    EXPECT_FALSE(fs::exists(area_ / "leaked.txt"));
    EXPECT_TRUE(fs::exists(area_ / "moving.txt"));
}

TEST_F(SharedFolderLinkTest, APackageLinkedToARootOnlyZipIsNotUnpacked) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    asOther({"mkdir", (area_ / "cache").string()});
    // Here the link is the package itself, the last name of the path. Root could read the zip
    // behind it, and unpacking would put its root-only content into a folder with ordinary modes.
    asOther({"ln", "-s", (victim_ / "secret.zip").string(), (area_ / "cache/Foo-1.0.zip").string()});
    // Only the parent is made. "Foo" would come from the unpacking, so its absence shows that the
    // link was refused before anything was written.
    const fs::path destination = temp_.makeFolder("out", 0755) / "Foo";

    std::wstring text;
    EXPECT_EQ(run({"unzip", (area_ / "cache/Foo-1.0.zip").string(), "", destination.string()}, text),
              CommandResult::Failed);
    EXPECT_NE(text.find(L"symbolic link"), std::wstring::npos) << wideToUtf8(text);
    EXPECT_FALSE(fs::exists(destination));
}

// HOME lies in a folder another account can write: a user bank folder is reached from HOME, so a link
// that account plants on the way is refused, named, and nothing behind it is deleted or written.
TEST_F(SharedFolderLinkTest, BankFoldersAreReachedFromHomeWithoutFollowingALink) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // Outside the data folder, whose own walk would refuse the link anyway.
    const fs::path homeFolder = test::processSandboxRoot().root() / fs::unique_path("shared-home-%%%%%%%%");
    fs::create_directory(homeFolder);
    fs::permissions(homeFolder, fs::all_all);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            boost::system::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{homeFolder};
    // Declared after the cleanup object, so HOME is put back first and the folder it named is
    // removed after that.
    const test::ScopedEnvironment home("HOME", homeFolder.string());
    const fs::path banks = homeFolder / "Library/Audio/Presets/quillMarsh";
    // Made by the other account, so the folders from "Library" down belong to it and it may put a
    // link among them.
    asOther({"mkdir", "-p", banks.string()});
    asOther({"ln", "-s", victim_.string(), (banks / "Foo Synth").string()});
    temp_.writeFile("AUPresets/Bright.aupreset", "au bright", 0644);
    const std::string bankFolder = (banks / "Foo Synth/Factory Banks").string();
    const std::vector<std::vector<std::string>> commands = {
        {"delete", (banks / "Foo Synth/x").string()},
        {"copy", temp_.path().string() + "/AUPresets", bankFolder},
        {"create", bankFolder},
    };
    for (const auto& words : commands) {
        SCOPED_TRACE(words.front());
        std::wstring text;
        EXPECT_EQ(run(words, text), CommandResult::Failed);
        // The text has to name the link's own path, "Foo Synth", and neither the longer target nor
        // the place the link leads to, so the user learns which entry to look at.
        EXPECT_NE(text.find(L"'" + utf8ToWide((banks / "Foo Synth").string()) + L"' is a symbolic link"),
                  std::wstring::npos)
            << wideToUtf8(text);
    }
    EXPECT_EQ(readFileText(victim_ / "x/file"), "root's");
    EXPECT_FALSE(fs::exists(victim_ / "Factory Banks"));
}

// An access ACL in the kernel's form: version 2, then each entry's tag, permissions and id, all
// little-endian.
std::vector<std::uint8_t> aclEntries(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::vector<std::uint8_t> bytes = {2, 0, 0, 0};
    for (const auto& [tag, permissions, id] : entries) {
        for (const auto& [value, size] : {std::pair{tag, 2}, std::pair{permissions, 2}, std::pair{id, 4}})
            for (int i = 0; i < size; ++i)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// Links on the way to a bank folder outside the data folder follow the rule of secure-path checks: a
// link of root or of the user (or of the served user) in a folder nobody else can write, or in a
// sticky one, is followed; any other link, HOME itself too, is refused and named, and nothing behind it
// changes. A folder its group may write counts as one nobody else can when the group is the user's own
// (a umask of 002), not when another account belongs to it or an ACL entry lets another one in. As
// root here, the other account is uid 65534 unless it is the served user; the groups are the test's.
TEST_F(FileCommandsTest, LinksOnTheWayToBankFoldersAreFollowedOnlyWhenNoOtherAccountDecidesThem) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const uid_t other = test::kUnprivilegedUid;
    constexpr gid_t kOwnGroup = 4200;     // the user's own
    constexpr gid_t kServedGroup = 4201;  // the served user's own
    constexpr gid_t kSharedGroup = 4202;  // the user's and another account's
    const std::vector<AccountEntry> accounts = {
        {"me", ::geteuid(), kOwnGroup}, {"served", other, kServedGroup}, {"mate", 4300, kSharedGroup}};
    // Replaces the system's accounts, so the outcome does not depend on the machine. A group's
    // members come from two places: the group's own list and the accounts that have it as their
    // main group. kSharedGroup lists "me" and is the main group of "mate", so two accounts can
    // write through it. The other two groups have an empty list and one account each, which makes
    // them that user's own.
    const test::ScopedAccountDatabase database({[](gid_t group) {
                                                    return group == kSharedGroup
                                                               ? std::optional(std::vector<std::string>{"me"})
                                                               : std::optional(std::vector<std::string>{});
                                                },
                                                [&accounts] { return std::optional(accounts); }});
    // lchown changes a link itself where chown would change the folder behind it, and the link's
    // owner is what several rows are about. Without a group the owner's number is used for both.
    const auto own = [](const fs::path& path, uid_t owner, std::optional<gid_t> group = std::nullopt) {
        ASSERT_EQ(::lchown(path.c_str(), owner, group.value_or(owner)), 0) << path;
    };
    struct Case {
        const char* name;
        unsigned audioMode;  // of HOME/Library/Audio, which holds the "Presets" link
        uid_t audioOwner;
        uid_t linkOwner;
        bool homeIsLink;  // HOME itself a link in a folder everyone may write
        std::optional<uid_t> served;
        const wchar_t* refusal;  // after "'<link>' is a symbolic link"; nullptr: followed
        std::optional<gid_t> audioGroup = std::nullopt;  // else the owner's uid
        bool aclEntryForOther = false;                   // the folder's ACL lets the other account write
    };
    // A link is followed when neither its owner nor anyone able to replace it is a stranger. In a
    // sticky folder others may add entries but not rename or remove someone else's, so 01777 is
    // accepted where 0777 is not. Group write counts as the user's alone only for a group nobody
    // else is in: 0775 passes with kOwnGroup and is refused with kSharedGroup. Having one's own
    // group does not help when others may write too, as the 0777 row with kOwnGroup shows.
    const Case cases[] = {
        {"the user's own link", 0755, 0, 0, false, std::nullopt, nullptr},
        {"the user's own link in a sticky folder", 01777, 0, 0, false, std::nullopt, nullptr},
        {"the served user's own link", 0755, other, other, false, other, nullptr},
        {"a link of another account", 0755, 0, other, false, std::nullopt, L" owned by another account"},
        {"a link in a folder others may write", 0777, 0, 0, false, std::nullopt,
         L" in a folder another account can write"},
        {"a link in a folder others may write, not its group, not sticky", 0757, 0, 0, false, std::nullopt,
         L" in a folder another account can write"},
        {"a link in a folder others and the user's own group may write", 0777, 0, 0, false, std::nullopt,
         L" in a folder another account can write", kOwnGroup},
        {"a link in another account's folder", 0755, other, 0, false, std::nullopt,
         L" in a folder another account can write"},
        {"HOME itself a link in a folder others may write", 0755, 0, 0, true, std::nullopt,
         L" in a folder another account can write"},
        {"the user's own link in a folder the user's own group may write", 0775, 0, 0, false, std::nullopt,
         nullptr, kOwnGroup},
        {"the served user's link in a folder the served user's group may write", 0775, other, other, false,
         other, nullptr, kServedGroup},
        {"a link in a folder a shared group may write", 0775, 0, 0, false, std::nullopt,
         L" in a folder another account can write", kSharedGroup},
        {"a link in a folder the user's group and an ACL entry let write", 0755, 0, 0, false, std::nullopt,
         L" in a folder another account can write", kOwnGroup, true},
    };
    temp_.writeFile("AUPresets/Bright.aupreset", "au bright", 0644);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row builds a separate tree, so the owners, modes and entries left by one cannot
        // influence the next.
        const std::string rowName = std::string("row").append(std::to_string(row++));
        const fs::path base = temp_.makeFolder(rowName, 0755);
        // The real place the "Presets" link leads to. Results are read from here directly, so the
        // checks do not themselves depend on the link.
        const fs::path disk = base / "disk/Presets";
        const fs::path oldPreset = disk / "quillMarsh/Foo Synth/Factory Banks/x/old.aupreset";
        temp_.writeFile(rowName + "/disk/Presets/quillMarsh/Foo Synth/Factory Banks/x/old.aupreset", "old",
                        0644);
        const fs::path realHome = temp_.makeFolder(rowName + "/home", 0755);
        const fs::path audio = realHome / "Library/Audio";
        fs::create_directories(audio);
        ASSERT_EQ(::chmod(audio.c_str(), c.audioMode), 0);
        own(audio, c.audioOwner, c.audioGroup);
        // Set after chmod and chown, because a later chmod would rewrite the mask. With mode 0775
        // and the user's own group, the folder then looks just like the row that is followed; only
        // the entry for the other account tells them apart, so reading the mode alone is not
        // enough.
        if (c.aclEntryForOther) {
            // The folder's owner, the other account and the mask rwx; the owning group and others r-x.
            const std::vector<std::uint8_t> acl = aclEntries({{0x01, 7, 0xFFFFFFFF},
                                                              {0x02, 7, other},
                                                              {0x04, 5, 0xFFFFFFFF},
                                                              {0x10, 7, 0xFFFFFFFF},
                                                              {0x20, 5, 0xFFFFFFFF}});
            // A skip leaves the test at once. The only row with an entry is the last one, so all
            // the others have been checked by then.
            if (::setxattr(audio.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
                GTEST_SKIP() << "the file system takes no ACL: " << std::strerror(errno);
            ASSERT_EQ(test::fileMode(audio) & 0777, 0775u);  // the group bits show the mask
        }
        fs::create_directory_symlink(disk, audio / "Presets");
        own(audio / "Presets", c.linkOwner);
        fs::path home = realHome;
        fs::path refused = audio / "Presets";
        // In this row the inner "Presets" link is one that would be followed. The refusal must
        // come from HOME being a link in a folder of 0777, and it must name that link and not the
        // inner one.
        if (c.homeIsLink) {
            const fs::path shared = temp_.makeFolder(rowName + "/shared", 0777);
            home = shared / "home";
            fs::create_directory_symlink(realHome, home);
            refused = home;
        }
        const fs::path banks = home / "Library/Audio/Presets/quillMarsh/Foo Synth/Factory Banks";
        // The commands use four different names below the same bank folder, so each outcome stands
        // for itself whatever the one before did.
        const std::vector<std::vector<std::string>> commands = {
            {"delete", (banks / "x").string()},
            {"create", (banks / "made").string()},
            {"copy", "@/AUPresets", (banks / "copied").string()},
            {"merge", "@/AUPresets", (banks / "merged").string()},
        };
        for (const auto& words : commands) {
            SCOPED_TRACE(words.front());
            std::wstring text;
            const CommandResult result = run(words, text, {.servedUser = c.served});
            if (c.refusal == nullptr) {
                EXPECT_EQ(result, CommandResult::Done) << wideToUtf8(text);
            } else {
                EXPECT_EQ(result, CommandResult::Failed);
                EXPECT_NE(
                    text.find(L"'" + utf8ToWide(refused.string()) + L"' is a symbolic link" + c.refusal),
                    std::wstring::npos)
                    << wideToUtf8(text);
            }
        }
        const fs::path landed = disk / "quillMarsh/Foo Synth/Factory Banks";
        // Reading through "disk" shows that a followed link led to the right place: "x" is gone
        // there and the new folders have arrived there. For a refused one the old preset must
        // still be in place and none of the new names may exist.
        if (c.refusal == nullptr) {
            EXPECT_FALSE(fs::exists(landed / "x"));
            EXPECT_TRUE(fs::is_directory(landed / "made"));
            EXPECT_EQ(readFileText(landed / "copied/Bright.aupreset"), "au bright");
            EXPECT_EQ(readFileText(landed / "merged/Bright.aupreset"), "au bright");
        } else {
            EXPECT_EQ(readFileText(oldPreset), "old");
            for (const char* name : {"made", "copied", "merged"})
                EXPECT_FALSE(fs::exists(landed / name)) << name;
        }
    }
}

// Another account swaps a folder on the way for a link after a copy, merge or move reached both its
// sides: the command still acts on the folders it reached, never on what the link leads to.
TEST_F(SharedFolderLinkTest, AFolderSwappedForALinkAfterTheCheckLeadsNowhere) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    temp_.writeFile("source/a.txt", "root's copy", 0644);
    // Covers the time between the check of a path and its use. The hook runs in that gap, once the
    // command has reached both folders and before it transfers anything.
    struct Case {
        const char* word;
        bool sourceSide;  // the source's folder is swapped, else the destination's
    };
    int row = 0;
    for (const Case c : {Case{"copy", false}, Case{"merge", false}, Case{"copy", true}, Case{"merge", true},
                         Case{"move", true}, Case{"move", false}}) {
        SCOPED_TRACE(std::string(c.word) + (c.sourceSide ? " source" : " destination"));
        const fs::path way = area_ / std::string("way").append(std::to_string(row++));
        // The folder has the same inner path, x/file, as the victim folder but with different
        // content, "other's" and a line feed against "root's". A command that went by the path
        // again after the swap would therefore bring out the wrong text.
        asOther({"mkdir", "-p", (way / "x").string()});
        asOther({"sh", "-c", "echo other\\'s > '" + (way / "x/file").string() + "'"});
        std::vector<std::string> words = {c.word, "", ""};
        // With the source side swapped, the destination lies in root's temp folder, and "taken" is
        // removed first because copy refuses an existing one. With the destination side swapped,
        // "landed" lies in the swapped folder; copy and merge then read root's "source", while
        // move takes a file the other account makes for it.
        if (c.sourceSide) {
            words[1] = (way / "x").string();
            words[2] = (temp_.path() / "taken" / c.word).string();
            fs::remove_all(temp_.path() / "taken");
        } else {
            words[1] = c.word == std::string("move") ? (area_ / "moving").string()
                                                     : temp_.path().string() + "/source";
            words[2] = (way / "landed").string();
            asOther({"sh", "-c", "echo moved > '" + (area_ / "moving").string() + "'"});
        }
        bool swapped = false;
        // Takes the hook away again at the end of the iteration, also when an ASSERT leaves early.
        // The lambda holds references to this iteration's variables, so it must not be called
        // after they are gone.
        struct Hook {
            explicit Hook(TransferHook hook) { setTransferHook(std::move(hook)); }
            ~Hook() { setTransferHook({}); }
        } hook([&] {
            swapped = true;
            // The real folder lives on under the name "checked" while its old path becomes a link
            // to the victim folder. A folder already opened stays the same folder when it is
            // renamed, whereas a path looked up again would now lead to the victim.
            fs::rename(way, area_ / "checked");
            fs::create_directory_symlink(victim_, way);
        });

        std::wstring text;
        // The swap is not an error for the command: it finishes its work in the folders it had
        // already reached.
        EXPECT_EQ(run(words, text), CommandResult::Done) << wideToUtf8(text);

        // Without this, a hook that was never called would let the checks below pass with nothing
        // having been swapped.
        ASSERT_TRUE(swapped);
        if (c.sourceSide) {
            EXPECT_EQ(readFileText(fs::path(words[2]) / "file"), "other's\n");
            EXPECT_EQ(readFileText(victim_ / "x/file"), "root's");
        } else {
            EXPECT_TRUE(fs::exists(area_ / "checked/landed"));
            EXPECT_FALSE(fs::exists(victim_ / "landed"));
        }
        // remove() takes away just the link, never what it leads to. "checked" has to go as well,
        // because the next row renames its own folder to that name.
        fs::remove(way);
        fs::remove_all(area_ / "checked");
    }
}

// A package named by its path (as the elevated process gets it) may have been put in place of the one
// its caller checked: only one of root or of the user served, that nobody else can change, is unpacked.
TEST_F(SharedFolderLinkTest, APackageOnlyAnotherAccountCouldHavePutIsNotUnpacked) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    asOther({"mkdir", (area_ / "cache").string()});
    temp_.writeFile("package.zip", secretZip(), 0644);
    const fs::path others = area_ / "cache/Others.zip";
    // Copied by the other account so that the file belongs to it. "package.zip" is written with
    // 0644 above so that this account can read it.
    asOther({"cp", (temp_.path() / "package.zip").string(), others.string()});
    // The served account gives its own package a second name, through which it can change it later.
    const fs::path linked = area_ / "cache/Linked.zip";
    asOther({"cp", (temp_.path() / "package.zip").string(), linked.string()});
    asOther({"ln", linked.string(), (area_ / "cache/Again.zip").string()});
    const fs::path rootLinked = temp_.writeFile("RootLinked.zip", secretZip(), 0644);
    fs::create_hard_link(rootLinked, area_ / "cache/RootAgain.zip");
    // The mode is set again after writing, so that the umask cannot take away the very bits the
    // cases are about.
    const auto writable = [&](const char* name, unsigned mode) {
        const fs::path open = temp_.writeFile(name, secretZip(), 0644);
        fs::permissions(open, fs::perms(mode));
        return open;
    };
    // 0666 has both write bits, 0602 only that of others and 0620 only that of the group. A check
    // that looked at just one of them would let one of the last two through.
    const fs::path open = writable("Open.zip", 0666);
    const fs::path othersOnly = writable("OthersOnly.zip", 0602);
    const fs::path groupOnly = writable("GroupOnly.zip", 0620);
    struct Case {
        const char* name;
        fs::path package;
        std::optional<uid_t> servedUser;
        std::wstring refusal;  // empty: unpacked
    };
    const std::wstring othersText = utf8ToWide(others.string());
    // The same file, Others.zip, is refused when nobody or a third account is served and unpacked
    // when its owner is the one served. The served user's ownership is not enough when the file
    // has a second name, and neither is root's.
    const Case cases[] = {
        {"another account's, serving nobody else", others, std::nullopt,
         L"'" + othersText + L"' is not owned by root or the current user"},
        {"another account's, serving a third", others, test::kUnprivilegedUid + 1,
         L"'" + othersText + L"' is not owned by root or the current user"},
        {"the served user's", others, test::kUnprivilegedUid, L""},
        {"root's but writable by others", open, test::kUnprivilegedUid,
         L"'" + utf8ToWide(open.string()) + L"' is writable by group or others"},
        {"root's but writable by others only", othersOnly, std::nullopt,
         L"'" + utf8ToWide(othersOnly.string()) + L"' is writable by group or others"},
        {"root's but writable by group only", groupOnly, std::nullopt,
         L"'" + utf8ToWide(groupOnly.string()) + L"' is writable by group or others"},
        {"the served user's, with a second name", linked, test::kUnprivilegedUid,
         L"'" + utf8ToWide(linked.string()) + L"' has more than one name"},
        {"root's, with a second name", rootLinked, std::nullopt,
         L"'" + utf8ToWide(rootLinked.string()) + L"' has more than one name"},
        {"root's", temp_.path() / "package.zip", std::nullopt, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = temp_.path() / "out" / "Foo";
        // Two rows do unpack, so the destination is cleared each time; otherwise "Foo" from one of
        // them would make the next refusal look as if something had been written.
        fs::remove_all(destination.parent_path());
        temp_.makeFolder("out", 0755);

        std::wstring text;
        const CommandResult result =
            run({"unzip", c.package.string(), "", destination.string()}, text, {.servedUser = c.servedUser});

        if (c.refusal.empty()) {
            EXPECT_EQ(result, CommandResult::Done) << wideToUtf8(text);
            EXPECT_EQ(readFileText(destination / "secret.txt"), "root only");
        } else {
            EXPECT_EQ(result, CommandResult::Failed);
            // The whole text is compared, so only the reason expected for this row may appear. The
            // missing destination shows that the package is judged before any folder is made for
            // it.
            EXPECT_EQ(text, L"The package is not used: " + c.refusal);
            EXPECT_FALSE(fs::exists(destination));
        }
    }
}

// A chain of folders planted deeper than the walk goes: relax still ends as done, with what is listed
// after the chain opened up, a bundle inside the chain left alone, and the chain below the cap as it is.
TEST_F(SharedFolderLinkTest, RelaxGetsPastADeepChainAnotherAccountPlanted) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // Four levels more than the walk's limit, so the chain goes on well past the place where the
    // walk stops, and there are untouched folders left to look at.
    const std::size_t depth = kWorldWritableMaxDepth + 4;
    test::makeFolderChain(area_, "d", depth, 0700, test::kUnprivilegedUid);
    struct Cleanup {
        fs::path area;
        // Removes the chain before the fixture's TearDown, which then meets a folder of ordinary
        // depth.
        ~Cleanup() { test::removeFolderChain(area, "d"); }
    } cleanup{area_};
    const fs::path deep = test::folderChainPath(area_, "d", kWorldWritableMaxDepth - 1);
    asOther({"mkdir", "-m", "0755", (deep / "Foo.vst3").string(), (deep / "Foo.vst3/Contents").string()});
    asOther({"sh", "-c", "echo x > '" + (deep / "Foo.vst3/Contents/Info.plist").string() + "'"});
    std::vector<fs::path> siblings;
    // True when the listing has an entry behind the chain's first folder. That folder has already
    // been made, so the search ends at a real entry and the step past it stays within the list.
    const auto listedAfterChain = [&] {
        const std::vector<std::string> order = test::listingOrder(area_);
        return std::find(order.begin(), order.end(), "d") + 1 != order.end();
    };
    // The order of a listing is up to the file system, so siblings are added until there are at
    // least two and one of them comes after the chain. Only such a sibling shows that the walk
    // goes on after giving up on the chain. The limit of 64 keeps the loop from running on, and
    // the ASSERT after it stops the test if no sibling landed there.
    while (siblings.size() < 64 && (siblings.size() < 2 || !listedAfterChain())) {
        // Appended: `"s" + std::string` trips g++ 12's false -Wstringop-overflow at -O3.
        siblings.push_back(area_ / std::string("s").append(std::to_string(siblings.size())));
        asOther(
            {"sh", "-c",
             "echo x > '" + siblings.back().string() + "' && chmod 600 '" + siblings.back().string() + "'"});
    }
    ASSERT_TRUE(listedAfterChain());

    std::wstring text;
    // Captures from here on, so that the count below holds only what relax itself logs.
    test::LogCapture log;
    EXPECT_EQ(run({"relax", area_.string()}, text), CommandResult::Done) << wideToUtf8(text);

    for (const fs::path& sibling : siblings)
        EXPECT_EQ(fileMode(sibling), 0777u) << sibling;
    // With a limit of N, the folders at N - 1 and N are opened to 0777 and the one at N + 1 keeps
    // 0700. The bundle at the last level before the limit keeps 0755, so its exemption holds that
    // deep as well.
    EXPECT_EQ(fileMode(deep), 0777u);
    EXPECT_EQ(fileMode(deep / "Foo.vst3"), 0755u);
    EXPECT_EQ(fileMode(test::folderChainPath(area_, "d", kWorldWritableMaxDepth)), 0777u);
    EXPECT_EQ(fileMode(test::folderChainPath(area_, "d", kWorldWritableMaxDepth + 1)), 0700u);
    // One warning for the whole chain, however many levels lie below the limit.
    EXPECT_EQ(log.warningTexts().size(), 1u);
}

TEST_F(SharedFolderLinkTest, RelaxLeavesAFileWithASecondNameAlone) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    // The other account's own file elsewhere, given a second name in the shared folder.
    const fs::path elsewhere = temp_.writeFile("elsewhere/own", "other's", 0600);
    ASSERT_EQ(::chown(elsewhere.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);
    asOther({"mkdir", (area_ / "banks").string()});
    asOther({"ln", elsewhere.string(), (area_ / "banks/linked").string()});
    const fs::path single = area_ / "banks/single";
    asOther({"sh", "-c", "echo x > '" + single.string() + "' && chmod 600 '" + single.string() + "'"});

    std::wstring text;
    EXPECT_EQ(run({"relax", area_.string()}, text), CommandResult::Done) << wideToUtf8(text);
    EXPECT_EQ(fileMode(elsewhere), 0600u);
    EXPECT_EQ(fileMode(single), 0777u);  // the walk itself went on
}

// The data folder shared through its group (set-group-ID, 2777 or 2775): the folders the presets'
// unpack makes there are open to every account like any in the data folder, and carry the group.
TEST_F(FileCommandsTest, PresetsUnpackedInAGroupSharedDataFolderAreReadByAnotherAccount) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    const fs::path data = test::processSandboxRoot().dataFolder();
    fs::create_directories(data);
    const fs::path package = temp_.path() / "presets.zip";
    test::ZipBuilder(package).file("Bank/Sub/Warm.preset", "warm", 0644).close();
    const test::ScopedUmask usual(022);
    // Two forms of sharing: 02777 lets everyone write in the data folder, 02775 only its owner and
    // group. The folders made inside must come out the same for both.
    for (const mode_t shared : {mode_t{02777}, mode_t{02775}}) {
        SCOPED_TRACE(testing::Message() << "data folder " << std::oct << shared);
        ASSERT_EQ(::chown(data.c_str(), 0, test::kUnprivilegedGid), 0);
        ASSERT_EQ(::chmod(data.c_str(), shared), 0);
        const fs::path area = data / fs::unique_path("made-%%%%%%%%");
        const fs::path presets = area / "presets/foo/Factory Presets";
        std::wstring text;

        // The result is only kept here and checked once the data folder is back at 0777, because a
        // failed ASSERT would leave the test with the mode still changed for those that follow.
        const CommandResult result = run({"unzip", package.string(), "", presets.string()}, text);

        ::chmod(data.c_str(), 0777);
        ASSERT_EQ(result, CommandResult::Done) << wideToUtf8(text);
        // Reading the file as the other account tests each folder on the way at once, which the
        // modes checked next cannot prove by themselves.
        const test::RunResult read =
            test::runAsUser({"/bin/cat", (presets / "Bank/Sub/Warm.preset").string()});
        EXPECT_TRUE(read.exitedWith(0) && read.output == "warm") << read.output;
        // Under the umask of 022 a plain mkdir would give 0755, so 0777 shows that the modes are
        // set on purpose, from the first folder made down to those that come from the package.
        for (const fs::path& made : {area, area / "presets", presets, presets / "Bank", presets / "Bank/Sub"})
            EXPECT_EQ(fileMode(made), 0777u) << made;
        // The test runs as root, while the data folder was given to another group. A new folder
        // has that group only if it took it over from its parent.
        struct stat info {};
        EXPECT_TRUE(::lstat(area.c_str(), &info) == 0 && info.st_gid == test::kUnprivilegedGid)
            << "the group is the data folder's";
        fs::remove_all(area);
    }
}

// Root's commands under any umask: the folders made for a bundle in its install location are code,
// never writable by others and always readable; what is copied into the user's home is as the umask
// makes it; the data folder's content is open to every account.
TEST_F(FileCommandsTest, FoldersGetTheModeOfTheirPlaceWhateverTheUmask) {
    const test::SandboxRoot& sandbox = test::processSandboxRoot();
    const fs::path data = sandbox.dataFolder();
    fs::create_directories(data);
    fs::permissions(data, fs::all_all);
    const fs::path plugins = sandbox.root() / "Library/Audio/Plug-Ins/VST3/Quillmarsh";
    const fs::path userPresets = sandbox.home() / "Library/Audio/Presets/quillMarsh";
    const fs::path bundlePackage = temp_.path() / "bundle.zip";
    test::ZipBuilder(bundlePackage)
        .file("Foo.vst3/Contents/Info.plist", "plist", 0644)
        .file("Foo.vst3/Contents/x86_64-linux/Foo.so", "code", 0755)
        .close();
    const fs::path presetPackage = temp_.path() / "presets.zip";
    test::ZipBuilder(presetPackage)
        .file("Bank/Warm.preset", "warm", 0644)
        .file("AUPresets/Pads/Warm.aupreset", "au warm", 0666)
        .close();
    for (const mode_t umask : {mode_t{000}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << umask);
        // Folders that already exist would keep the mode of the row before, so both locations are
        // cleared and everything is made anew under this row's umask.
        fs::remove_all(sandbox.root() / "Library/Audio");
        fs::remove_all(sandbox.home() / "Library/Audio");
        const fs::path area = data / fs::unique_path("made-%%%%%%%%");
        const fs::path presets = area / "presets/foo/Factory Presets";
        const fs::path banks = userPresets / "Foo Synth/Factory Banks";
        std::wstring text;
        {
            // Covers the three commands and no more, so the checks and the next row's preparation
            // run under the usual umask. The copy comes last because its source, "AUPresets", is
            // what the second unzip puts into the data folder.
            const test::ScopedUmask scoped(umask);
            ASSERT_EQ(
                run({"unzip", bundlePackage.string(), "Foo.vst3", (plugins / "Foo.vst3").string()}, text),
                CommandResult::Done)
                << wideToUtf8(text);
            ASSERT_EQ(run({"unzip", presetPackage.string(), "", presets.string()}, text), CommandResult::Done)
                << wideToUtf8(text);
            ASSERT_EQ(run({"copy", (presets / "AUPresets").string(), banks.string()}, text),
                      CommandResult::Done)
                << wideToUtf8(text);
        }

        // 0755 in all three rows: a umask of 000 must not make it 0777, which would let others
        // change code, and 077 must not make it 0700, which would keep them from loading it.
        for (const fs::path& code :
             {sandbox.root() / "Library/Audio", sandbox.root() / "Library/Audio/Plug-Ins",
              plugins.parent_path(), plugins, plugins / "Foo.vst3", plugins / "Foo.vst3/Contents",
              plugins / "Foo.vst3/Contents/x86_64-linux"})
            EXPECT_EQ(fileMode(code), 0755u) << code;
        // Under 000, 022 and 077 this gives 0777, 0755 and 0700. "Pads" counts as well: its source
        // folder in the data folder has 0777 and must not pass that mode on.
        for (const fs::path& home : {sandbox.home() / "Library/Audio", userPresets, banks, banks / "Pads"})
            EXPECT_EQ(fileMode(home), 0777u & ~umask) << home;
        // The package gives this file 0666, so the copy in the home ends at 0666, 0644 and 0600
        // under the three umasks.
        EXPECT_EQ(fileMode(banks / "Pads/Warm.aupreset"), 0666u & ~umask);
        for (const fs::path& shared :
             {area, area / "presets", presets, presets / "Bank", presets / "AUPresets/Pads"})
            EXPECT_EQ(fileMode(shared), 0777u) << shared;
        fs::remove_all(area);
    }
}

// Root writes in an install location only through folders no other account can change: a folder of
// root's that others could write is closed to them as the walk passes it; a folder of another account
// on the way stops the command, named, with nothing written in it.
TEST_F(FileCommandsTest, RootWritesInALocationOnlyThroughFoldersNoOtherAccountCanChange) {
    QM_REQUIRE_ROOT("to give a folder to uid " << test::kUnprivilegedUid);
    const test::SandboxRoot& sandbox = test::processSandboxRoot();
    const fs::path plugins = sandbox.root() / "Library/Audio/Plug-Ins";
    fs::create_directories(plugins);
    const fs::path package = temp_.path() / "bundle.zip";
    test::ZipBuilder(package).file("Foo.vst3/Contents/Info.plist", "plist", 0644).close();
    const fs::path open = plugins / fs::unique_path("open-%%%%%%%%");
    const fs::path others = plugins / fs::unique_path("others-%%%%%%%%");
    // Both names are handed over before the folders are made. Removing one that does not exist is
    // no error, so an early end of the test is covered as well.
    struct Cleanup {
        std::vector<fs::path> folders;
        ~Cleanup() {
            boost::system::error_code ignored;
            for (const fs::path& folder : folders)
                fs::remove_all(folder, ignored);
        }
    } cleanup{{open, others}};
    fs::create_directory(open);
    // Belongs to root but is writable by everyone. The walk can put that right itself, unlike the
    // owner of the second folder below.
    fs::permissions(open, fs::perms(0777));
    fs::create_directory(others);
    ASSERT_EQ(::chown(others.c_str(), test::kUnprivilegedUid, test::kUnprivilegedGid), 0);

    std::wstring text;
    // "Sub" does not exist yet, so the walk passes through "open" and then makes a folder in it
    // before it gets to the bundle.
    EXPECT_EQ(run({"unzip", package.string(), "Foo.vst3", (open / "Sub/Foo.vst3").string()}, text),
              CommandResult::Done)
        << wideToUtf8(text);
    // The mode stays changed after the command: 0777 has become 0755 on a folder that was there
    // before, not just on those the command made.
    EXPECT_EQ(fileMode(open), 0755u);
    EXPECT_TRUE(fs::exists(open / "Sub/Foo.vst3/Contents/Info.plist"));

    EXPECT_EQ(run({"unzip", package.string(), "Foo.vst3", (others / "Sub/Foo.vst3").string()}, text),
              CommandResult::Failed);
    EXPECT_NE(text.find(L"'" + utf8ToWide(others.string()) + L"' is a folder owned by another account"),
              std::wstring::npos)
        << wideToUtf8(text);
    // Not even "Sub" may have been made, so the owner is checked before the walk creates anything
    // in the folder.
    EXPECT_TRUE(fs::is_empty(others));
}

}  // namespace
}  // namespace qm

/*
 * Checks how an Error records where it was made, renders itself as text and carries a chain of
 * causes. Path shortening is tested first, because the texts expected later contain shortened
 * paths. The rendering tests then build errors from three fixed locations and compare whole
 * strings, so a change of one line break shows. The last tests cover ownership: copies must be
 * deep, moves must leave a defined state, error numbers must follow their own link, and very long
 * chains must not use recursion.
 */
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/source_tree_path.h"

#include <cerrno>
#include <locale>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <boost/thread/thread.hpp>

namespace qm {
namespace {

// These locations are shared by the tests below. In the expected texts the first becomes
// "sdk/src/common/util/job.cpp:42" and the second "net/src/loader.cpp:17", while the third has no
// marker folder and stays "cache.cpp:5". The second and fourth values appear in no expected text.
constexpr SourceLocation kJobLocation{"./../sdk/src/common/util/job.cpp", "run", 42, 7};
constexpr SourceLocation kLoaderLocation{"/build/x/net/src/loader.cpp", "load", 17};
constexpr SourceLocation kCacheLocation{"cache.cpp", "", 5};

// The cut keeps one folder name before the marker. In "out/gen/generated/y.h" the marker follows
// "gen" and the separator before that is at index 3, so the result starts at index 4:
// "gen/generated/y.h". Without such a separator, or with it at index 0, the path stays whole.
TEST(ShortenSourcePath, CutsAtTheFolderHoldingSrcOrGenerated) {
    struct Case {
        char const* path;
        char const* expected;
    };
    Case const cases[] = {
        {"./../sdk/src/common/util/error", "sdk/src/common/util/error"},
        // The last marker decides.
        {"/home/b/proj/src/a/src/x.cpp", "a/src/x.cpp"},
        // "/src/" is looked for before "/generated/", even when the latter comes later.
        {"x/a/src/b/generated/c.h", "a/src/b/generated/c.h"},
        {"out/gen/generated/y.h", "gen/generated/y.h"},
        {"C:\\build\\proj\\src\\x.cpp", "proj\\src\\x.cpp"},
        {"C:\\out\\gen\\generated\\y.h", "gen\\generated\\y.h"},
        // A reverse-slash "src" ranks above a forward-slash "generated".
        {"x\\proj\\src\\a/generated/b", "proj\\src\\a/generated/b"},
        // A forward-slash marker with only reverse slashes before it.
        {"C:\\proj/src/x.cpp", "proj/src/x.cpp"},
        // Unchanged: no marker, marker at the start, no separator before it, or only one at 0.
        {"lib/util/error.cpp", "lib/util/error.cpp"},
        {"a/srcs/b.cpp", "a/srcs/b.cpp"},
        {"/src/x.cpp", "/src/x.cpp"},
        {"proj/src/x.cpp", "proj/src/x.cpp"},
        {"/proj/src/x.cpp", "/proj/src/x.cpp"},
        {"\\proj\\src\\x.cpp", "\\proj\\src\\x.cpp"},
        {"", ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(shortenSourcePath(c.path), c.expected) << c.path;
    }
}

// This file's name as the compiler wrote it, and the same form for a file outside any "src" folder.
std::string const kThisFile = std::source_location::current().file_name();
std::string const kThisFileInTree = "tests/sdk/src/common/util/error_test.cpp";
// The length difference is the part the build put in front, so
// "/w/tests/sdk/src/common/util/error_test.cpp" would give "/w/engine/plugin_repository.cpp". The
// two strings above must be defined first, because objects at namespace scope in one file are
// initialised in order of definition.
std::string const kEngineFile =
    kThisFile.substr(0, kThisFile.size() - kThisFileInTree.size()) + "engine/plugin_repository.cpp";

TEST(SourceTreePath, CutsTheBuildsWayToTheSourceTreeAndNothingElse) {
    // kEngineFile was cut by length alone, so the checks below mean something only if the
    // compiler's name really ends in the expected path.
    ASSERT_TRUE(kThisFile.ends_with(kThisFileInTree)) << kThisFile;
    EXPECT_EQ(sourceTreePath(kThisFile), kThisFileInTree);
    EXPECT_EQ(sourceTreePath(kEngineFile), "engine/plugin_repository.cpp");
    for (char const* other :
         {"/usr/include/boost/x.hpp", "engine/x.cpp", "./../sdk/src/common/util/error", ""}) {
        EXPECT_EQ(sourceTreePath(other), other);
    }
}

// The path below the source tree has no "src" or "generated" folder, so this result depends on the
// source tree cut and not on the marker rule.
TEST(ErrorDescribe, ShowsFilesOutsideSrcRelativeToTheSourceTree) {
    SourceLocation const where{kEngineFile.c_str(), "load", 69};
    Error const error(L"Failed.", where);
    EXPECT_EQ(error.describe(), L"[ engine/plugin_repository.cpp:69 ]\nFailed.\n");
    EXPECT_EQ(error.userDescription().details, L"- engine/plugin_repository.cpp:69\n\n2.2.2");
}

TEST(Error, ConstructorsRecordTheCallersPlace) {
    // Each pair is one expression on one line, so __LINE__ is the constructor call's line.
    auto const plain = std::pair{Error(L"m"), __LINE__};
    // The place must come from the call. If it were taken inside the constructor, it would name
    // the header and the check on "error_test.cpp" below would fail.
    auto const detailed = std::pair{Error(L"m", {{L"Path", L"/tmp"}}), __LINE__};

    for (auto const* made : {&plain, &detailed}) {
        auto const& [error, line] = *made;
        ASSERT_TRUE(error.location.has_value());
        EXPECT_EQ(error.location->line, static_cast<std::uint32_t>(line));
        EXPECT_TRUE(std::string(error.location->file).ends_with("error_test.cpp")) << error.location->file;
    }
    // An Error made without arguments records no place at all, which the rendering tests see as
    // ":0".
    EXPECT_FALSE(Error().location.has_value());
}

// The message is stored as an ordinary entry under the key "Message". Details follow as given, and
// the repeated "URL" shows that equal keys are neither merged nor sorted.
TEST(Error, EntriesStartWithTheMessageThenDetailsInOrder) {
    Error const error(L"Download failed.",
                      {{L"URL", L"https://h/f"}, {L"Error", L"timeout"}, {L"URL", L"again"}}, kJobLocation);
    Error::Entries const expected{{L"Message", L"Download failed."},
                                  {L"URL", L"https://h/f"},
                                  {L"Error", L"timeout"},
                                  {L"URL", L"again"}};
    EXPECT_EQ(error.entries, expected);
    EXPECT_FALSE(error.cause);
}

TEST(ErrorDescribe, PrintsLocationMessageAndIndentedDetails) {
    Error const error(L"Request failed.", {{L"URL", L"https://example.test/a"}}, kJobLocation);
    EXPECT_EQ(error.describe(),
              L"[ sdk/src/common/util/job.cpp:42 ]\n"
              L"Request failed.\n"
              L"  URL: https://example.test/a\n");
}

TEST(ErrorDescribe, EmptyErrorIsOneLine) {
    EXPECT_EQ(Error().describe(), L"[ :0 ]\n");
}

// The comparison is case-sensitive. "Second" has the exact key, so it is printed like a message,
// without key or indent, while "message" is indented as a detail.
TEST(ErrorDescribe, OnlyTheExactKeyMessageCountsAsMessage) {
    Error const error(L"First", {{L"Message", L"Second"}, {L"message", L"lower"}, {L"Error", L"e"}},
                      kCacheLocation);
    EXPECT_EQ(error.describe(),
              L"[ cache.cpp:5 ]\n"
              L"First\n"
              L"Second\n"
              L"  message: lower\n"
              L"  Error: e\n");
}

TEST(ErrorDescribe, ChainFollowsOutermostFirstSeparatedByEmptyLines) {
    Error error(L"Install failed.", kJobLocation);
    error.setCause(Error(L"File load failed.", {{L"Path", L"/p"}}, kLoaderLocation));
    // Attached through error.cause, so the line above must already have put the middle link in
    // place.
    error.cause->setCause(Error(L"Disk full.", kCacheLocation));
    EXPECT_EQ(error.describe(),
              L"[ sdk/src/common/util/job.cpp:42 ]\n"
              L"Install failed.\n"
              L"\n"
              L"[ net/src/loader.cpp:17 ]\n"
              L"File load failed.\n"
              L"  Path: /p\n"
              L"\n"
              L"[ cache.cpp:5 ]\n"
              L"Disk full.\n");
}

TEST(ErrorDescribe, ConvertsUtf8FileNamesAndIgnoresTheGlobalLocale) {
    // A global locale that groups digits must not change the line number.
    struct Grouping : std::numpunct<wchar_t> {
        Grouping() : std::numpunct<wchar_t>(1) {}  // owned here, not by the locale
        // The character has the value 3, meaning groups of three digits. A stream that used this
        // locale would print 1234567 as 1,234,567.
        std::string do_grouping() const override { return "\3"; }
        wchar_t do_thousands_sep() const override { return L','; }
    };
    // Static, so the facet outlives every locale object that still refers to it.
    static Grouping grouping;
    std::locale const previous = std::locale::global(std::locale(std::locale::classic(), &grouping));

    Error const error(L"x", SourceLocation{"./b/src/\xc3\xbcn\xc3\xaf.cpp", "", 1234567});
    std::wstring const text = error.describe();
    ErrorDescription const description = error.userDescription();
    // Restored before the checks, so that neither their output nor later tests run under the
    // grouping locale.
    std::locale::global(previous);

    EXPECT_EQ(text, L"[ b/src/\u00fcn\u00ef.cpp:1234567 ]\nx\n");
    EXPECT_EQ(description.details, L"- b/src/\u00fcn\u00ef.cpp:1234567\n\n2.2.2");
}

// Each part joins the chain in its own way: messages are separated by one line break, and details
// give one block per link with an empty line after it. The report is the full describe() text
// under the line that also closes the details.
TEST(ErrorUserDescription, TwoLevelChain) {
    Error error(L"Could not install.", kJobLocation);
    error.setCause(Error(L"Could not read the file.", {{L"Error", L"No such file"}}, kLoaderLocation));

    ErrorDescription const description = error.userDescription();
    EXPECT_EQ(description.message, L"Could not install.\nCould not read the file.");
    EXPECT_EQ(description.details,
              L"- sdk/src/common/util/job.cpp:42\n"
              L"\n"
              L"- net/src/loader.cpp:17\n"
              L"  Error: No such file\n"
              L"\n"
              L"2.2.2");
    EXPECT_EQ(description.report, L"2.2.2\n" + error.describe());
}

TEST(ErrorUserDescription, EmptyError) {
    ErrorDescription const description = Error().userDescription();
    EXPECT_EQ(description.message, L"");
    EXPECT_EQ(description.details, L"- :0\n\n2.2.2");
    EXPECT_EQ(description.report, L"2.2.2\n[ :0 ]\n");
}

TEST(ErrorUserDescription, MessageLinesSkipTheBreakWhileTheTextIsEmpty) {
    // An empty first message adds nothing, so the next message starts the text without a break;
    // a detail keyed exactly "Message" is a message, "message" is a detail.
    Error error(L"", {{L"message", L"detail"}}, kJobLocation);
    error.setCause(Error(L"Inner", {{L"Message", L"More"}}, kCacheLocation));

    ErrorDescription const description = error.userDescription();
    EXPECT_EQ(description.message, L"Inner\nMore");
    // "Inner" and "More" are missing here because the details hold only places and entries that
    // are not messages. The empty first message leaves no gap either.
    EXPECT_EQ(description.details,
              L"- sdk/src/common/util/job.cpp:42\n"
              L"  message: detail\n"
              L"\n"
              L"- cache.cpp:5\n"
              L"\n"
              L"2.2.2");
}

// Three links with different places and details, so a lost, swapped or shared link changes the
// text of describe().
Error threeLevelChain() {
    Error error(L"Outer", {{L"Key", L"outer value"}}, kJobLocation);
    error.setCause(Error(L"Middle", kLoaderLocation));
    error.cause->setCause(Error(L"Inner", {{L"Error", L"deepest"}}, kCacheLocation));
    return error;
}

TEST(ErrorCopy, IsDeepAndOutlivesItsSource) {
    auto source = std::make_unique<Error>(threeLevelChain());
    std::wstring const expected = source->describe();

    Error copy(*source);
    Error assigned(L"Old", kJobLocation);
    // The target gets a cause of its own, so the assignment has to replace an existing chain and
    // not merely fill an empty one.
    assigned.setCause(Error(L"Old cause"));
    assigned = *source;

    EXPECT_NE(copy.cause.get(), source->cause.get());
    EXPECT_NE(copy.cause->cause.get(), source->cause->cause.get());
    source.reset();  // under ASan, any shared link would now be a use after free
    EXPECT_EQ(copy.describe(), expected);
    EXPECT_EQ(assigned.describe(), expected);
    EXPECT_EQ(copy.cause->cause->location->line, kCacheLocation.line);
}

// Moving takes the entries and the cause but leaves the location behind, so a moved-from error can
// still tell where it was made.
TEST(ErrorMove, LeavesSourceWithOnlyItsLocation) {
    Error source = threeLevelChain();
    std::wstring const expected = source.describe();

    Error moved(std::move(source));
    EXPECT_EQ(moved.describe(), expected);
    EXPECT_TRUE(source.entries.empty());  // NOLINT(bugprone-use-after-move): a moved-from error is defined
    EXPECT_FALSE(source.cause);
    ASSERT_TRUE(source.location.has_value());
    EXPECT_EQ(source.location->line, kJobLocation.line);

    Error target(L"Old", kCacheLocation);
    target.setCause(Error(L"Old cause"));
    target = std::move(moved);
    EXPECT_EQ(target.describe(), expected);
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(ErrorMove, AssigningFromOwnCauseKeepsTheTail) {
    // The source lives inside the chain the target drops.
    Error error = threeLevelChain();
    std::wstring const tail = error.cause->describe();
    // Dropping the old chain destroys the source of this assignment, so its contents have to be
    // taken out first. The expected text is saved beforehand for the same reason.
    error = std::move(*error.cause);
    EXPECT_EQ(error.describe(), tail);

    Error copyTarget = threeLevelChain();
    std::wstring const copyTail = copyTarget.cause->cause->describe();
    // The same hazard when copying: the source is the innermost link, which the target owns
    // through two causes.
    copyTarget = *copyTarget.cause->cause;
    EXPECT_EQ(copyTarget.describe(), copyTail);
}

// The number of a failed system call rides with its error wherever the error goes: copied, assigned,
// moved, or wrapped as another error's cause, at any depth.
TEST(ErrorNumber, TravelsWithItsErrorThroughCopiesMovesAndCauses) {
    Error inner(L"Inner", kCacheLocation);
    inner.setErrorNumber(EBUSY);
    Error middle(L"Middle", kLoaderLocation);
    middle.setCause(inner);
    Error outer(L"Outer", kJobLocation);
    outer.setCause(middle);
    // This changes the copy that outer owns. From the outside in, the chain now holds no number,
    // ENOSPC and EBUSY, so chainErrorNumber() stops at ENOSPC.
    outer.cause->setErrorNumber(ENOSPC);

    EXPECT_EQ(inner.errorNumber, EBUSY);
    EXPECT_EQ(outer.errorNumber, std::nullopt);
    EXPECT_EQ(outer.chainErrorNumber(), ENOSPC) << "the outermost number decides";
    EXPECT_EQ(outer.cause->cause->chainErrorNumber(), EBUSY);

    struct Case {
        const char* how;
        Error error;
    };
    Error assigned(L"Old");
    // outer has no number of its own, so the assignment must also clear this EIO. Otherwise the
    // old failure would seem to belong to the new error.
    assigned.setErrorNumber(EIO);
    assigned = outer;
    Error moveAssigned(L"Old");
    moveAssigned.setErrorNumber(EIO);
    moveAssigned = Error(outer);
    Error toMove(outer);
    Case cases[] = {{"copied", Error(outer)},
                    {"assigned", assigned},
                    {"moved", Error(std::move(toMove))},
                    {"move-assigned", std::move(moveAssigned)}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(c.error.errorNumber, std::nullopt);
        ASSERT_TRUE(c.error.cause && c.error.cause->cause);
        EXPECT_EQ(c.error.cause->errorNumber, ENOSPC);
        EXPECT_EQ(c.error.cause->cause->errorNumber, EBUSY);
    }

    // The cases above have a root without a number. Here the root itself has one, which must
    // survive a move and then a copy.
    Error ownNumber(L"Own");
    ownNumber.setErrorNumber(ETXTBSY);
    Error moved(std::move(ownNumber));
    EXPECT_EQ(moved.errorNumber, ETXTBSY);
    Error copied(moved);
    EXPECT_EQ(copied.errorNumber, ETXTBSY);
    EXPECT_EQ(Error(L"None").chainErrorNumber(), std::nullopt);
}

// A chain far deeper than the stack of the thread below could unwind link by link.
constexpr std::size_t kDeepChainLength = 100'000;

// Links are hung directly on the last one, so each step costs the same however long the chain is.
// The count starts at 1 because the root is a link too, which gives exactly kDeepChainLength
// links.
Error deepChain(std::wstring const& message) {
    Error root(message);
    Error* tail = &root;
    for (std::size_t i = 1; i < kDeepChainLength; ++i) {
        tail->cause = std::make_unique<Error>(L"link");
        tail = tail->cause.get();
    }
    return root;
}

// Walks in a loop, since it also runs on the small stack.
std::size_t chainLength(Error const& error) {
    std::size_t length = 0;
    for (Error const* link = &error; link != nullptr; link = link->cause.get()) {
        ++length;
    }
    return length;
}

// Runs body on a thread with a small stack, where recursion over a deep chain overflows at once.
template <typename Body>
void onSmallStack(Body body) {
    boost::thread::attributes attributes;
    // 512 KiB shared by 100,000 links leaves about 5 bytes for each, less than a single return
    // address on a 64-bit machine, so one call per link cannot fit.
    attributes.set_stack_size(512 * 1024);
    boost::thread worker(attributes, std::move(body));
    // Joining here keeps the caller's variables alive for as long as the body uses them by
    // reference.
    worker.join();
}

TEST(ErrorChain, DeepChainsAreCopiedAssignedAndDestroyedWithoutRecursion) {
    std::size_t copiedLength = 0;
    std::size_t assignedLength = 0;
    std::wstring firstLine;
    onSmallStack([&] {
        auto original = std::make_unique<Error>(deepChain(L"original"));
        Error copy(*original);
        // The original goes first, so the count below walks links that belong to the copy alone.
        original.reset();
        copiedLength = chainLength(copy);

        Error target = deepChain(L"target");
        target = std::move(copy);  // drops the target's own deep chain
        assignedLength = chainLength(target);
        // The full message has a line for each link, so only the eight letters of "original" are
        // kept. Building it also has to manage on the small stack.
        firstLine = target.userDescription().message.substr(0, 8);

        Error overwritten = deepChain(L"overwritten");
        // Replaces a deep chain with a single error, so the assignment has to free all the old
        // links. The chains still alive are destroyed on this same thread when the body ends.
        overwritten = Error(L"short");
        Error withCause(L"outer");
        withCause.setCause(deepChain(L"inner"));
    });
    EXPECT_EQ(copiedLength, kDeepChainLength);
    EXPECT_EQ(assignedLength, kDeepChainLength);
    EXPECT_EQ(firstLine, L"original");
}

}  // namespace
}  // namespace qm

/*
 * Checks how a Session is read from JSON, written to a file, loaded again and changed in memory.
 * Parsing, assign and merge are held to one rule: the preferred user is the email of a listed
 * user, or empty when there are none. The file tests plant links, folders, oversized and malformed
 * files in a temporary folder and check that the result is refused or replaced, without the
 * session id showing in logs or errors. The last tests connect handlers to the changed signal and
 * compare what they saw at the time of each emission.
 */
#include "net/session.h"

#include <sys/stat.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/common/util/event_token_provider.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_as_user.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

// Malformed text makes read_json throw, so a typing error in a test's JSON fails the test before
// Session is involved.
pt::ptree jsonTree(const std::string& json) {
    std::istringstream in(json);
    pt::ptree tree;
    pt::read_json(in, tree);
    return tree;
}

// Sets the members directly, with no check of the preferred user. Tests rely on this to start from
// states that parse would correct, such as a preferred user "nobody".
Session makeSession(std::wstring id, std::vector<SessionUser> users, std::wstring preferred) {
    Session session;
    session.id = std::move(id);
    session.users = std::move(users);
    session.preferredUser = std::move(preferred);
    return session;
}

class SessionTest : public ::testing::Test {
  protected:
    // Logging reads Paths: keep it inside the sandbox.
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    test::TempFolder folder_;
    // Initialised from folder_, so it must stay declared after it. This is just a path; no file
    // exists there until a test creates one.
    fs::path file_ = folder_.path() / "session";
};

TEST_F(SessionTest, ParseReadsMembersAndNormalisesThePreferredUser) {
    struct Case {
        const char* name;
        std::string json;
        std::wstring id;
        std::vector<SessionUser> users;
        std::wstring preferred;
    };
    // An empty text for "users" gives a tree node without children, which reads the same as a
    // missing list. That matters because it is how the writer stores an empty list. Expected users
    // are written name first, then email.
    const std::vector<Case> cases = {
        {"preferred user kept when it is one of the users",
         R"({"id":"s1","users":[{"email":"a@x","name":"A"},{"email":"b@x","name":"B"}],"preferredUser":"b@x"})",
         L"s1",
         {{L"A", L"a@x"}, {L"B", L"b@x"}},
         L"b@x"},
        {"no users: preferred user dropped", R"({"id":"s2","preferredUser":"b@x"})", L"s2", {}, L""},
        {"the writer's empty list", R"({"id":"s3","users":"","preferredUser":""})", L"s3", {}, L""},
        {"unknown preferred user becomes the first",
         R"({"id":"s4","users":[{"email":"a@x","name":"A"},{"email":"b@x","name":"B"}],"preferredUser":"c@x"})",
         L"s4",
         {{L"A", L"a@x"}, {L"B", L"b@x"}},
         L"a@x"},
        {"matching is case-sensitive",
         R"({"id":"s5","users":[{"email":"a@x","name":"A"},{"email":"b@x","name":"B"}],"preferredUser":"B@X"})",
         L"s5",
         {{L"A", L"a@x"}, {L"B", L"b@x"}},
         L"a@x"},
        {"missing preferred user is optional",
         R"({"id":"s6","users":[{"email":"a@x","name":"A"}]})",
         L"s6",
         {{L"A", L"a@x"}},
         L"a@x"},
        {"other members ignored",
         R"({"extra":{"deep":[1,2]},"id":"s7","users":[{"name":"A","email":"a@x","age":"3"}],"more":true})",
         L"s7",
         {{L"A", L"a@x"}},
         L"a@x"},
        {"UTF-8 and escapes decoded",
         "{\"id\":\"s\\u00e9\",\"users\":[{\"email\":\"zo\xc3\xab@x\",\"name\":\"Zo\\u00eb \\\"Q\\\"\"}]}",
         L"s\u00e9",
         {{L"Zo\u00eb \"Q\"", L"zo\u00eb@x"}},
         L"zo\u00eb@x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Session session = Session::parse(jsonTree(c.json));
        EXPECT_EQ(session.id, c.id);
        EXPECT_EQ(session.users, c.users);
        EXPECT_EQ(session.preferredUser, c.preferred);
    }
}

// Each row leaves out one required member, and the error must name it. In the last row the user is
// a bare text with no members, so the lookup of its email fails first.
TEST_F(SessionTest, ParseFailsForMissingRequiredMembersWithoutShowingTheId) {
    struct Case {
        std::string json;
        std::string missing;
    };
    const std::vector<Case> cases = {
        {R"({"users":[{"email":"a@x","name":"A"}]})", "id"},
        {R"({"id":"SECRET-ID","users":[{"name":"A"}]})", "email"},
        {R"({"id":"SECRET-ID","users":[{"email":"a@x","name":"A"},{"email":"b@x"}]})", "name"},
        {R"({"id":"SECRET-ID","users":["a@x"]})", "email"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            Session::parse(jsonTree(c.json));
            // Reached only when parse did not throw. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "parse accepted a session without " << c.missing;
        } catch (const pt::ptree_bad_path& e) {
            const std::string text = e.what();
            // The parentheses belong to the searched text, so "id" cannot match by chance inside
            // another word of the message.
            EXPECT_NE(text.find("(" + c.missing + ")"), std::string::npos) << text;
            EXPECT_EQ(text.find("SECRET-ID"), std::string::npos) << text;
        }
    }
}

TEST_F(SessionTest, FileHoldsTheKeysInOrderAndAnEmptyUserListAsEmptyText) {
    const Session withUsers = makeSession(L"id1", {{L"Ann", L"ann@x"}, {L"Bob", L"bob@x"}}, L"bob@x");
    const std::string json = withUsers.toJson();
    const auto id = json.find("\"id\": \"id1\"");
    const auto users = json.find("\"users\": [");
    const auto email = json.find("\"email\": \"ann@x\"");
    const auto name = json.find("\"name\": \"Ann\"");
    const auto preferred = json.find("\"preferredUser\": \"bob@x\"");
    // These checks must be fatal and come before the comparisons: npos is the largest size_t, so a
    // missing key on the right of "<" would count as being in order.
    ASSERT_NE(id, std::string::npos) << json;
    ASSERT_NE(users, std::string::npos) << json;
    ASSERT_NE(email, std::string::npos) << json;
    ASSERT_NE(name, std::string::npos) << json;
    ASSERT_NE(preferred, std::string::npos) << json;
    EXPECT_LT(id, users);
    EXPECT_LT(users, email);
    EXPECT_LT(email, name);
    EXPECT_LT(name, preferred);
    EXPECT_NE(json.find("\n    \"id\""), std::string::npos) << "pretty-printed: " << json;

    const Session empty = makeSession(L"id2", {}, L"");
    // A property tree does not tell an empty array from an empty value, and the JSON writer prints
    // both as "". Comparing the whole text also fixes the indent of four spaces and the final line
    // break.
    EXPECT_EQ(empty.toJson(),
              "{\n    \"id\": \"id2\",\n    \"users\": \"\",\n    \"preferredUser\": \"\"\n}\n");
}

// The sessions hold characters that JSON must escape, text outside ASCII, a user with an empty
// name and an empty id. An empty id loads again; only a missing one is an error.
TEST_F(SessionTest, SaveAndLoadRoundTripIntoAnOwnerOnlyFile) {
    const std::vector<Session> sessions = [] {
        std::vector<Session> list;
        list.push_back(
            makeSession(L"abc/+&=\"\\ \u00e9", {{L"Zo\u00eb \"Z\"", L"z@x"}, {L"", L"y@x"}}, L"y@x"));
        list.push_back(makeSession(L"no-users", {}, L""));
        list.push_back(makeSession(L"", {}, L""));
        return list;
    }();
    for (const Session& original : sessions) {
        SCOPED_TRACE(std::string(original.toJson()));
        // All the sessions go to the same path, so each save after the first has to replace an
        // existing file and still leave mode 0600.
        ASSERT_TRUE(original.save(file_));
        EXPECT_EQ(test::fileMode(file_), 0600u);
        const Session loaded = Session::load(file_);
        EXPECT_EQ(loaded.id, original.id);
        EXPECT_EQ(loaded.users, original.users);
        EXPECT_EQ(loaded.preferredUser, original.preferredUser);
    }
    // Each save replaced the file; nothing was left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The folder must hold one entry, which would show a temporary file left behind. With a single
    // expected name, the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"session"});
}

// The link is put where the session will be saved. Saving must swap the link for a new file;
// opening the path for writing would follow it and overwrite the victim.
TEST_F(SessionTest, SaveReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    const fs::path victim = folder_.writeFile("victim", "precious", 0644);
    fs::create_symlink(victim, file_);

    ASSERT_TRUE(makeSession(L"id", {{L"A", L"a@x"}}, L"a@x").save(file_));

    EXPECT_EQ(test::readFileText(victim), "precious");
    // The content alone would not show a change of mode made through the link, so the victim's
    // 0644 is checked as well.
    EXPECT_EQ(test::fileMode(victim), 0644u);
    // symlink_status looks at the entry itself. Plain status would follow a link and report its
    // target as a regular file, hiding the failure this test looks for.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    EXPECT_EQ(Session::load(file_).id, L"id");
}

// A save that cannot work returns false and throws nothing. It logs one warning that names the
// path but not the id, and it does not create the missing folder.
TEST_F(SessionTest, SaveFailureIsLoggedWithoutTheIdAndIsNotFatal) {
    test::LogCapture log;
    const fs::path unreachable = folder_.path() / "missing-folder" / "session";

    EXPECT_FALSE(makeSession(L"SECRET-ID", {}, L"").save(unreachable));

    const auto lines = log.warningTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"Could not save session file: "), std::wstring::npos) << lines[0];
    EXPECT_NE(lines[0].find(L"missing-folder"), std::wstring::npos) << lines[0];
    EXPECT_EQ(lines[0].find(L"SECRET-ID"), std::wstring::npos) << lines[0];
    EXPECT_FALSE(fs::exists(unreachable.parent_path()));
}

TEST_F(SessionTest, LoadFailsForFilesThatHoldNoSession) {
    // Carries the id that must not show, so the case of the link to this valid content would
    // reveal any message that quotes the file.
    const std::string valid = makeSession(L"SECRET-ID", {}, L"").toJson();
    struct Case {
        const char* name;
        // Puts the case's obstacle at the path that load is then given; for the missing file it
        // does nothing.
        std::function<void(const fs::path&)> plant;
        std::string expected;  // the whole text, or a part of it
        bool exact;
    };
    const std::vector<Case> cases = {
        {"missing file", [](const fs::path&) {}, "Session file does not exist", true},
        {"empty file", [&](const fs::path& p) { folder_.writeFile(p.filename().string(), "", 0600); },
         "<unspecified file>(1)", false},
        {"not JSON", [&](const fs::path& p) { folder_.writeFile(p.filename().string(), "{\"id\": ", 0600); },
         "<unspecified file>", false},
        {"no id",
         [&](const fs::path& p) { folder_.writeFile(p.filename().string(), "{\"users\":\"\"}", 0600); },
         "No such node (id)", false},
        {"link to a valid session",
         [&](const fs::path& p) { fs::create_symlink(folder_.writeFile("real", valid, 0600), p); },
         "symbolic link", false},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file", false},
        {"oversized file",
         [&](const fs::path& p) {
             // One byte over the limit, the smallest size that must be refused.
             folder_.writeFile(p.filename().string(), std::string(Session::kMaxFileSize + 1, ' '), 0600);
         },
         "too large", false},
        {"nested deeper than the reader's stack allows",
         [&](const fs::path& p) {
             // The text before the brackets is 25 characters long, so the file ends 39 bytes below
             // kMaxFileSize. It passes the size check, and the nesting has to be what stops it.
             folder_.writeFile(
                 p.filename().string(),
                 "{\"id\": \"SECRET-ID\", \"x\": " + std::string(Session::kMaxFileSize - 64, '['), 0600);
         },
         "<unspecified file>(1): nesting too deep", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, session0, session1 and so on, because what a case plants stays
        // in the folder until the test ends.
        const fs::path path = folder_.path() / ("session" + std::to_string(index++));
        c.plant(path);
        try {
            Session::load(path);
            ADD_FAILURE() << "loaded a session";
        } catch (const std::runtime_error& e) {
            // The property tree's parse and path errors derive from std::runtime_error, so this
            // one handler serves them as well as the errors about the file itself.
            const std::string text = e.what();
            if (c.exact) {
                EXPECT_EQ(text, c.expected);
            } else {
                EXPECT_NE(text.find(c.expected), std::string::npos) << text;
            }
            EXPECT_EQ(text.find("SECRET-ID"), std::string::npos) << text;
        }
    }
}

TEST_F(SessionTest, AnotherAccountCannotReadTheSavedSession) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    ASSERT_TRUE(makeSession(L"SECRET-ID", {}, L"").save(file_));

    // Reads the file through cat under another account. A non-zero exit code shows that the read
    // failed, and the output is searched as well in case part of the content was printed.
    const test::RunResult other = test::runAsUser({"cat", file_.string()});
    EXPECT_NE(other.exitCode, 0);
    EXPECT_EQ(other.output.find("SECRET-ID"), std::string::npos) << other.output;
}

// Records each emission with the state the handler saw.
struct ChangeLog {
    EventTokenProvider owner;
    std::vector<std::wstring> seen;
    // The handler keeps a pointer to this log, so the log must stay at the same address and not be
    // copied or moved while it is connected.
    void watch(Session& session) {
        session.changed.connect(owner.eventToken(), [this](Session& s) {
            // Written as id|preferred user|user count and taken inside the handler, so an emission
            // that came before the change was complete would record old values.
            seen.push_back(s.id + L"|" + s.preferredUser + L"|" + std::to_wstring(s.users.size()));
        });
    }
};

// The two operations differ in whose preferred user wins. merge keeps its own if the new list
// still has it, and otherwise takes the first new user, even when the other session prefers
// someone else: b@x merged with {a@x, c@x} preferring c@x gives a@x. assign takes the other's
// choice and falls back to the first user only when that choice is not in the list.
TEST_F(SessionTest, AssignMergeAndResetEachEmitOnceAfterTheChange) {
    const std::vector<SessionUser> ab = {{L"A", L"a@x"}, {L"B", L"b@x"}};
    const std::vector<SessionUser> ac = {{L"A", L"a@x"}, {L"C", L"c@x"}};
    struct Case {
        const char* name;
        Session before;
        std::function<void(Session&)> change;
        std::wstring expected;  // id|preferred|user count, as seen by the one handler call
    };
    std::vector<Case> cases;
    cases.push_back({"merge keeps a preferred user that is still there", makeSession(L"old", ab, L"b@x"),
                     [&](Session& s) { s.merge(makeSession(L"new", ab, L"a@x")); }, L"new|b@x|2"});
    cases.push_back({"merge replaces a preferred user that is gone", makeSession(L"old", ab, L"b@x"),
                     [&](Session& s) { s.merge(makeSession(L"new", ac, L"c@x")); }, L"new|a@x|2"});
    cases.push_back({"merge into an empty session", Session(),
                     [&](Session& s) { s.merge(makeSession(L"new", ac, L"c@x")); }, L"new|a@x|2"});
    cases.push_back({"merge of a session without users", makeSession(L"old", ab, L"b@x"),
                     [&](Session& s) { s.merge(makeSession(L"new", {}, L"")); }, L"new||0"});
    cases.push_back({"assign takes the other's preferred user", makeSession(L"old", ab, L"a@x"),
                     [&](Session& s) { s.assign(makeSession(L"new", ac, L"c@x")); }, L"new|c@x|2"});
    cases.push_back({"assign normalises", makeSession(L"old", ab, L"a@x"),
                     [&](Session& s) { s.assign(makeSession(L"new", ac, L"nobody")); }, L"new|a@x|2"});
    // Here source and target are one object, so clearing the target before reading the source
    // would lose the users. The unknown "nobody" still has to be corrected to a@x.
    cases.push_back({"assign to itself normalises", makeSession(L"self", ab, L"nobody"),
                     [](Session& s) { s.assign(s); }, L"self|a@x|2"});
    cases.push_back(
        {"reset empties", makeSession(L"old", ab, L"b@x"), [](Session& s) { s.reset(); }, L"||0"});
    cases.push_back({"reset of an empty session", Session(), [](Session& s) { s.reset(); }, L"||0"});

    // Not const, because each change works on the stored session itself. Handlers are connected
    // only now, after the list is complete: a copied Session starts without handlers, so
    // connecting earlier could lose them when the vector grows.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeLog log;
        log.watch(c.before);
        c.change(c.before);
        // Comparing with a list of one entry checks the number of emissions as well as the state
        // seen; a second emission would make the lists differ.
        EXPECT_EQ(log.seen, std::vector<std::wstring>{c.expected});
    }
}

// Each operation replaces the contents of the session, yet the connection made before the first
// one must still deliver all three changes.
TEST_F(SessionTest, HandlersStayConnectedAcrossChanges) {
    Session session;
    ChangeLog log;
    log.watch(session);
    session.assign(makeSession(L"one", {{L"A", L"a@x"}}, L""));
    session.merge(makeSession(L"two", {}, L""));
    session.reset();
    EXPECT_EQ(log.seen, (std::vector<std::wstring>{L"one|a@x|1", L"two||0", L"||0"}));

    // A copy (such as a future's session) starts with no handlers.
    Session copy = session;
    // Resetting the copy emits on the copy's own signal, so the log must stay at the three entries
    // made through the original.
    copy.reset();
    EXPECT_EQ(log.seen.size(), 3u);
}

}  // namespace
}  // namespace qm

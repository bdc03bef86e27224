/*
 * Drives ServerApi against a scripted HTTP server and checks both ends: the request targets the
 * server recorded and the futures the caller gets back. A test first queues answers or sets a
 * fallback for a path, then posts calls, waits until the futures finish, and reads their state,
 * session and error. The cases cover parameter encoding, parsing of good and bad answers, the
 * order of completion, the response size limit and cancellation when the service is destroyed.
 * Error texts are also searched for ids and user information, which must not appear in them.
 */
#include "net/server_api.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/http_system.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/run_until_finished.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

using test::ScriptedAnswer;

// The preferred user "nobody" matches neither email, so a parsed session must fall back to the
// first user, a@x. The extra member "other" shows that unknown members beside "session" are
// ignored.
const std::string kSessionAnswer =
    R"({"session":{"id":"S-1","users":[{"email":"a@x","name":"Ann"},{"email":"b@x","name":"Bob"}],)"
    R"("preferredUser":"nobody"},"other":1})";

// The process's peak resident memory so far, in bytes.
std::int64_t peakResidentBytes() {
    // Linux lists the resident set's high-water mark here as "VmHWM:" followed by a number in kB.
    // Reading word by word skips the padding between the two, and the factor 1024 turns 2048 kB
    // into 2097152 bytes.
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            std::int64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    // Reached when the file cannot be read or has no such entry; -1 cannot be mistaken for a real
    // size.
    return -1;
}

// Gives each test its own server and HTTP system. The order of the members matters, because they
// are destroyed in reverse: the scope that points at http_ goes before http_ itself, and the
// server outlives both, so it is still there while the client side shuts down.
class ServerApiTest : public ::testing::Test {
  protected:
    // Request lines are logged, and logging reads Paths: keep it inside the sandbox.
    static void SetUpTestSuite() { test::processSandboxRoot(); }

    std::wstring baseUrl() const { return utf8ToWide(server_.url("/")); }

    // A template because getSession and claimInstall return different future types. It returns
    // void because gtest's fatal assertions contain a plain return.
    template <class Future>
    void waitFor(const boost::shared_ptr<Future>& future) {
        // A failure here leaves this helper alone, not the calling test, so callers still check
        // the state themselves. The two states printed tell whether the request or the future
        // behind it got stuck.
        ASSERT_TRUE(test::runUntilFinished({future}))
            << "future " << int(future->state()) << " request " << int(future->request->state());
    }

    test::ScriptedHttpServer server_;
    HTTPSystem http_{L"test"};
    ContextScope scope_{&http_};
    EventTokenProvider owner_;
};

TEST_F(ServerApiTest, GetSessionSendsItsParametersEncoded) {
    struct Case {
        std::wstring sessionId;
        std::wstring affiliate;
        bool quicksync;
        std::string target;
    };
    const std::vector<Case> cases = {
        {L"abc", L"", false, "/data/getSession?session_id=abc"},
        {L"", L"", false, "/data/getSession?session_id="},
        {L"a&b=c+d/e f\u00e9", L"", false, "/data/getSession?session_id=a%26b%3dc%2bd%2fe%20f%c3%a9"},
        {L"abc", L"aff code", false, "/data/getSession?session_id=abc&affiliate=aff%20code"},
        {L"abc", L"", true, "/data/getSession?session_id=abc&quicksync=true"},
        {L"abc", L"x&y", true, "/data/getSession?session_id=abc&affiliate=x%26y&quicksync=true"},
    };
    server_.setFallback("/data/getSession", ScriptedAnswer::ok(kSessionAnswer));
    ServerApi api(baseUrl());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.target);
        const auto future = api.getSession(c.sessionId, c.affiliate, c.quicksync);
        waitFor(future);
        EXPECT_EQ(future->state(), TaskState::Done);
        const auto requests = server_.requests("/data/getSession");
        // The server's record grows over the whole loop, so case i must find exactly i + 1
        // requests. This also catches a call that sends its request twice, and it makes back() the
        // request of this case.
        ASSERT_EQ(requests.size(), i + 1);
        EXPECT_EQ(requests.back().method, "GET");
        EXPECT_EQ(requests.back().target, c.target);
    }
}

// Unlike the affiliate in getSession, an empty install id is not left out: both names stay in the
// query with nothing after "=".
TEST_F(ServerApiTest, ClaimInstallAlwaysSendsBothValues) {
    struct Case {
        std::wstring sessionId;
        std::wstring installId;
        std::string target;
    };
    const std::vector<Case> cases = {
        {L"s1", L"i1", "/data/claimInstall?session_id=s1&install_id=i1"},
        {L"s1", L"", "/data/claimInstall?session_id=s1&install_id="},
        {L"", L"", "/data/claimInstall?session_id=&install_id="},
        {L"s=1", L"i+d \u00fc", "/data/claimInstall?session_id=s%3d1&install_id=i%2bd%20%c3%bc"},
    };
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(R"({"session":{"id":"x"},"response":[]})"));
    ServerApi api(baseUrl());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.target);
        const auto future = api.claimInstall(c.sessionId, c.installId);
        waitFor(future);
        EXPECT_EQ(future->state(), TaskState::Done);
        const auto requests = server_.requests("/data/claimInstall");
        ASSERT_EQ(requests.size(), i + 1);
        EXPECT_EQ(requests.back().target, c.target);
    }
}

TEST_F(ServerApiTest, ValidAnswersGiveTheSession) {
    server_.enqueue("/data/getSession", ScriptedAnswer::ok(kSessionAnswer));
    server_.enqueue("/data/claimInstall",
                    ScriptedAnswer::ok(R"({"response":["ok","Zo\u00eb"],"session":{"id":"S-2"}})"));
    ServerApi api(baseUrl());

    const auto session = api.getSession(L"S-1", L"", false);
    const auto claim = api.claimInstall(L"S-1", L"I-1");
    // Waiting for the claim is enough. It was posted second and futures end in the order posted,
    // so the session's future must have ended before it; the assertion below checks that before
    // the result is read.
    waitFor(claim);

    ASSERT_EQ(session->state(), TaskState::Done);
    EXPECT_EQ(session->session.id, L"S-1");
    // SessionUser is filled name first, then email, the reverse of the order in the JSON text, so
    // a mix-up of the two members would show here.
    EXPECT_EQ(session->session.users, (std::vector<SessionUser>{{L"Ann", L"a@x"}, {L"Bob", L"b@x"}}));
    EXPECT_EQ(session->session.preferredUser, L"a@x");
    EXPECT_TRUE(session->error().empty());

    ASSERT_EQ(claim->state(), TaskState::Done);
    EXPECT_EQ(claim->session.id, L"S-2");
    EXPECT_TRUE(claim->session.users.empty());
    EXPECT_EQ(claim->responses, (std::vector<std::wstring>{L"ok", L"Zo\u00eb"}));
}

// Failures come in two shapes. An answer that arrives but cannot be used puts its reason in a
// third entry named "Error" and has no cause; an HTTP error status keeps two entries and carries
// the reason in the cause. Both begin with the same message and the redacted URL.
TEST_F(ServerApiTest, BadAnswersFailWithTheirReason) {
    struct Case {
        const char* name;
        bool claim;
        ScriptedAnswer answer;
        std::optional<std::wstring> errorDetail;  // part of the "Error" detail; none: a cause instead
        std::wstring causeMessage;
        // How often the server must be asked. It is 1 in each row, so neither an unusable answer
        // nor a 404 may be tried again.
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {"empty object", false, ScriptedAnswer::ok("{}"), L"No such node (session)", L"", 1},
        {"not JSON", false, ScriptedAnswer::ok("<html>oops</html>"), L"<unspecified file>(1)", L"", 1},
        {"empty body", false, ScriptedAnswer::ok(""), L"<unspecified file>", L"", 1},
        {"nested deeper than the reader's stack allows", false,
         ScriptedAnswer::ok("{\"session\":\n" + std::string(512 * 1024, '[')),
         L"<unspecified file>(2): nesting too deep", L"", 1},
        {"session without id", false, ScriptedAnswer::ok(R"({"session":{"users":""}})"), L"No such node (id)",
         L"", 1},
        {"user without name", true,
         ScriptedAnswer::ok(R"({"session":{"id":"x","users":[{"email":"a@x"}]},"response":[]})"),
         L"No such node (name)", L"", 1},
        {"claim without response", true, ScriptedAnswer::ok(R"({"session":{"id":"x"}})"),
         L"No such node (response)", L"", 1},
        {"not found", false, ScriptedAnswer::withStatus(404, "gone"), std::nullopt, L"HTTP error code: 404",
         1},
        {"claim not found", true, ScriptedAnswer::withStatus(404), std::nullopt, L"HTTP error code: 404", 1},
    };
    // A URL with user information: neither it nor the ids may show in any error text.
    const std::wstring base = utf8ToWide(server_.urlWithUserInfo("user:pass", "/"));
    ServerApi api(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.claim ? "/data/claimInstall" : "/data/getSession";
        // Cases for the same path share one server record, so only the difference from this count
        // belongs to the current case.
        const std::size_t before = server_.requestCount(path);
        server_.enqueue(path, c.answer);

        boost::shared_ptr<ApiRequestFuture> future;
        // Built from the plain server URL, without "user:pass", because that is how the URL must
        // look in the error. The empty affiliate in the getSession call adds nothing to it.
        std::wstring shownUrl = utf8ToWide(server_.url(path));
        if (c.claim) {
            future = api.claimInstall(L"SECRET-SESSION", L"SECRET-INSTALL");
            shownUrl += L"?session_id=<redacted>&install_id=<redacted>";
        } else {
            future = api.getSession(L"SECRET-SESSION", L"", false);
            shownUrl += L"?session_id=<redacted>";
        }
        waitFor(future);

        EXPECT_EQ(server_.requestCount(path) - before, c.requests);
        ASSERT_EQ(future->state(), TaskState::Failed);
        const Error& error = future->error();
        // Fatal, because the next lines index the first two entries and would read past the end of
        // a shorter list.
        ASSERT_GE(error.entries.size(), 2u);
        EXPECT_EQ(error.entries[0], (Error::Entry{L"Message", L"Request failed."}));
        EXPECT_EQ(error.entries[1], (Error::Entry{L"URL", shownUrl}));
        if (c.errorDetail) {
            ASSERT_EQ(error.entries.size(), 3u);
            EXPECT_EQ(error.entries[2].first, L"Error");
            EXPECT_NE(error.entries[2].second.find(*c.errorDetail), std::wstring::npos)
                << error.entries[2].second;
            EXPECT_FALSE(error.cause);
        } else {
            EXPECT_EQ(error.entries.size(), 2u);
            ASSERT_TRUE(error.cause);
            ASSERT_FALSE(error.cause->entries.empty());
            EXPECT_EQ(error.cause->entries[0].second, c.causeMessage);
        }
        const std::wstring text = error.describe();
        // Both ids begin with "SECRET", so one search covers the session id and the install id,
        // including any causes that describe() prints.
        EXPECT_EQ(text.find(L"SECRET"), std::wstring::npos) << text;
        EXPECT_EQ(text.find(L"user:pass"), std::wstring::npos) << text;
    }
}

// An empty array counts as a response with no entries, whereas a missing "response" member makes
// the claim fail. The answer names no preferred user, so the first one is taken.
TEST_F(ServerApiTest, ClaimInstallWithAnEmptyResponseArrayIsDone) {
    server_.enqueue(
        "/data/claimInstall",
        ScriptedAnswer::ok(R"({"session":{"id":"S","users":[{"email":"a@x","name":"A"}]},"response":[]})"));
    ServerApi api(baseUrl());
    const auto future = api.claimInstall(L"S", L"");
    waitFor(future);
    ASSERT_EQ(future->state(), TaskState::Done);
    EXPECT_TRUE(future->responses.empty());
    EXPECT_EQ(future->session.preferredUser, L"a@x");
}

TEST_F(ServerApiTest, RequestsAreAnsweredInTheOrderPosted) {
    // The first answer trickles in slowly, the later ones at once: still each future ends after its
    // own request and before the next request's future.
    const std::string first = R"({"session":{"id":"first"}})";
    server_.enqueue("/data/getSession", ScriptedAnswer::ok(first).drip(4, std::chrono::milliseconds(5)));
    server_.enqueue("/data/getSession", ScriptedAnswer::ok(R"({"session":{"id":"second"}})"));
    server_.enqueue("/data/claimInstall",
                    ScriptedAnswer::ok(R"({"session":{"id":"third"},"response":["r"]})"));
    ServerApi api(baseUrl());

    std::vector<std::wstring> order;
    // The name is captured by value because this lambda's parameter is gone by the time the
    // handler runs; order is captured by reference so that all three handlers append to one list.
    const auto record = [&](const boost::shared_ptr<ApiRequestFuture>& future, std::wstring name) {
        // A plain pointer: the handler lives in the future and must not keep it alive.
        ApiRequestFuture* const self = future.get();
        future->finished.then(owner_.eventToken(), [&order, name, self] {
            // The request behind each future had ended when the future ran.
            EXPECT_EQ(self->request->state(), TaskState::Done);
            order.push_back(name + L"=" + self->session.id);
        });
    };
    const auto one = api.getSession(L"1", L"", false);
    const auto two = api.getSession(L"2", L"", false);
    const auto three = api.claimInstall(L"3", L"i");
    record(one, L"one");
    record(two, L"two");
    record(three, L"three");

    // The handlers fill the list, so the loop runs until three names are there and not until the
    // futures report an end, which could come before the last handler has run.
    ASSERT_TRUE(runEventLoopUntil([&] { return order.size() == 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"one=first", L"two=second", L"three=third"}));
    // Asked without a path, the server lists requests for both paths together, which lets the
    // order across getSession and claimInstall be compared.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/data/getSession?session_id=1");
    EXPECT_EQ(requests[1].target, "/data/getSession?session_id=2");
    EXPECT_EQ(requests[2].target, "/data/claimInstall?session_id=3&install_id=i");
}

// The 404 is queued first and so goes to the first call. Waiting for the second is enough, as it
// ends after the first, and its session shows that the failure did not stay behind in the service.
TEST_F(ServerApiTest, AFailedRequestDoesNotDisturbLaterOnes) {
    server_.enqueue("/data/getSession", ScriptedAnswer::withStatus(404));
    server_.enqueue("/data/getSession", ScriptedAnswer::ok(kSessionAnswer));
    ServerApi api(baseUrl());
    const auto failed = api.getSession(L"a", L"", false);
    const auto done = api.getSession(L"b", L"", false);
    waitFor(done);
    EXPECT_EQ(failed->state(), TaskState::Failed);
    EXPECT_EQ(done->state(), TaskState::Done);
    EXPECT_EQ(done->session.id, L"S-1");
}

TEST_F(ServerApiTest, AnEndlessAnswerFailsClearlyWithBoundedMemory) {
    // The body opens a string that is not closed, so it never becomes complete JSON; the size
    // limit has to end the transfer.
    server_.enqueue("/data/getSession", ScriptedAnswer::endlessBody(R"({"session":{"id":"x"},"pad":")"));
    ServerApi api(baseUrl());
    // Must be read before the request is posted. The high-water mark does not fall, so the later
    // difference is the growth of the peak during this test and memory used earlier does not
    // count.
    const std::int64_t peakBefore = peakResidentBytes();
    const auto future = api.getSession(L"SECRET-SESSION", L"", false);
    waitFor(future);

    ASSERT_EQ(future->state(), TaskState::Failed);
    EXPECT_EQ(future->request->state(), TaskState::Failed);
    ASSERT_TRUE(future->error().cause);
    // The limit error is a cause of the request's failure, and its URL is redacted as well. at()
    // throws on an empty list, which fails the test instead of reading past the end.
    EXPECT_EQ(future->error().cause->entries.at(0).second,
              L"Response from " + utf8ToWide(server_.url("/data/getSession")) +
                  L"?session_id=<redacted> is larger than the limit of 4194304 bytes.");
    EXPECT_LE(future->request->receivedBytes(), HTTPRequestTask::kMaxResponseBytes);
    // What was kept, and its growth, stays well within this; an unbounded read would not.
    EXPECT_LT(peakResidentBytes() - peakBefore, 64 * 1024 * 1024);
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(ServerApiTest, DestroyingTheServiceAbortsARequestWaitingOnAStalledServer) {
    // A low-speed limit short enough that, were the transfer not aborted, the six attempts of the
    // series would end within the test's time instead of hanging it.
    HTTPLimits limits;
    limits.lowSpeedTime = std::chrono::seconds(5);
    // A second system with its own limits takes the place of the fixture's for this test. It is
    // declared before the service, so it still exists when the service is destroyed.
    HTTPSystem http(L"test", limits);
    ContextScope scope(&http);
    ScriptedAnswer silent;
    silent.stallBeforeHead = true;
    // A fallback and not a queued answer, so that any repeated attempt would meet the same
    // silence.
    server_.setFallback("/data/getSession", silent);
    auto api = std::make_unique<ServerApi>(baseUrl());
    const auto future = api->getSession(L"s", L"", false);
    // The request must have reached the server before the service goes away; otherwise the test
    // could cancel a request that had not started and would not show that a running transfer is
    // aborted.
    ASSERT_TRUE(test::waitUntil([&] { return server_.requestCount() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    api.reset();
    // The time is put into the test report but not compared with a limit, so a slow machine does
    // not fail the test.
    RecordProperty("destroy_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - start)
                                                      .count()));

    // The future is held here by a shared pointer, so its request can still be inspected after the
    // service is gone.
    EXPECT_EQ(future->request->state(), TaskState::Cancelled);
    // Cancelled before it ran; the worker may still have marked it on its way out.
    EXPECT_TRUE(future->state() == TaskState::New || future->state() == TaskState::Cancelled)
        << future->state();
    EXPECT_EQ(server_.requestCount(), 1u);       // the series was not gone through
}

}  // namespace
}  // namespace qm

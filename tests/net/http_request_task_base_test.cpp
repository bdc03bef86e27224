/*
 * Drives the retrying download loop of HTTPRequestTaskBase against a scripted local server and
 * checks what arrives, what is logged and how often the server is asked. RecordingTask passes its
 * URL and headers to performRequest() and offers an in-memory stream that a test can break, watch
 * or refuse to reset. A test queues answers under a path, runs the task and then compares state,
 * error, output and the recorded requests. Two rules shape the expected values: a failed attempt
 * is repeated up to five times, and a body that broke off is resumed with a Range field.
 */
#include "net/http_request_task_base.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/support/log_capture.h"
#include "tests/support/log_line_hook.h"
#include "tests/support/pattern_body.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"

namespace qm {
namespace {

using test::patternBody;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// A request task whose output is an in-memory stream that the test can watch and break.
class RecordingTask : public HTTPRequestTaskBase {
  public:
    static boost::shared_ptr<RecordingTask> create(const HTTPSystem* system, std::wstring url,
                                                   Headers headers = {}) {
        // Plain new is needed because the constructor is private, which a make_shared helper could
        // not reach.
        return boost::shared_ptr<RecordingTask>(
            new RecordingTask(system, std::move(url), std::move(headers)));
    }

    TaskState run() override { return performRequest(url_, headers_); }

    std::ostream& outputStream() override {
        // The hook runs when the base class asks for the stream, before the piece is written, so
        // progress read inside it does not yet include that piece.
        if (beforeWrite) {
            beforeWrite(*this);
        }
        if (failWrites) {
            // With badbit set, the following write stores nothing, and the base class can learn of
            // it only from the stream state.
            out_.setstate(std::ios::badbit);
        }
        return out_;
    }

    std::optional<Error> resetOutput() override {
        // Counted before the failure switch is looked at, so a refused reset counts too.
        ++resets;
        if (failReset) {
            return Error(L"disk full");
        }
        // str() replaces the contents but leaves the state flags alone; without clear() a stream
        // that once failed would refuse later writes.
        out_.str({});
        out_.clear();
        return std::nullopt;
    }

    std::string output() const { return out_.str(); }
    // str() leaves the write position at the start, so a write without a reset overwrites these
    // bytes instead of following them.
    void preload(const std::string& bytes) { out_.str(bytes); }

    int resets = 0;
    bool failReset = false;
    bool failWrites = false;
    std::function<void(RecordingTask&)> beforeWrite;

  private:
    RecordingTask(const HTTPSystem* system, std::wstring url, Headers headers)
        : HTTPRequestTaskBase(system), url_(std::move(url)), headers_(std::move(headers)) {}

    std::wstring url_;
    Headers headers_;
    std::ostringstream out_;
};

class HTTPRequestTaskBaseTest : public testing::Test {
  protected:
    static HTTPLimits shortLimits() {
        HTTPLimits limits;
        // A body that stays below 1000 bytes per second for one second counts as stalled, so tests
        // with a silent server finish quickly.
        limits.connectTimeout = std::chrono::seconds(5);
        limits.lowSpeedTime = std::chrono::seconds(1);
        limits.lowSpeedBytesPerSecond = 1000;
        return limits;
    }

    void SetUp() override { test::processSandboxRoot(); }

    boost::shared_ptr<RecordingTask> makeTask(std::string_view path) {
        return RecordingTask::create(&system, utf8ToWide(server.url(path)));
    }

    // An empty error gives an empty text, so table rows can state success as L"" and use the same
    // comparison as failures.
    static std::wstring message(const Error& error) {
        return error.entries.empty() ? L"" : error.entries[0].second;
    }

    ScriptedHttpServer server;
    HTTPSystem system{L"qWm Installer", shortLimits()};
    test::LogCapture log;
};

// "message (attempt 1/5)" ... "message (attempt n/5)".
std::vector<std::wstring> attemptWarnings(const std::wstring& message, int count) {
    std::vector<std::wstring> result;
    for (int i = 1; i <= count; ++i) {
        result.push_back(message + L" (attempt " + std::to_wstring(i) + L"/5)");
    }
    return result;
}

// Lets a table row append the last, unnumbered warning to the numbered ones. The left side is
// taken by value, so neither argument of the caller changes.
std::vector<std::wstring> operator+(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Statuses 500, 503, 201 and 204 are repeated, 404 fails at once and 304 counts as done. A run
// that never succeeds takes six answers, the first request plus five repeats. Each of the first
// five failures is logged with its number, the sixth without one because nothing follows it.
TEST_F(HTTPRequestTaskBaseTest, RepeatsUnexpectedStatusesAtMostSixTimes) {
    struct Case {
        const char* name;
        std::vector<int> statuses;
        TaskState state;
        std::wstring error;
        std::vector<std::wstring> warnings;
        // The output is reset only once a 200 is about to deliver its body, so the rows that end
        // in another status expect 0 resets and the preloaded text.
        int resets;
        std::string output;
    };
    const std::wstring e503 = L"HTTP error code: 503";
    const Case cases[] = {
        {"503 six times",
         {503, 503, 503, 503, 503, 503},
         TaskState::Failed,
         e503,
         attemptWarnings(e503, 5) + std::vector<std::wstring>{e503},
         0,
         "old"},
        {"503, 503, 200", {503, 503, 200}, TaskState::Done, L"", attemptWarnings(e503, 2), 1, "payload"},
        {"500 five times, then 200",
         {500, 500, 500, 500, 500, 200},
         TaskState::Done,
         L"",
         attemptWarnings(L"HTTP error code: 500", 5),
         1,
         "payload"},
        {"404 at once",
         {404},
         TaskState::Failed,
         L"HTTP error code: 404",
         {L"HTTP error code: 404"},
         0,
         "old"},
        {"304 leaves the output alone", {304}, TaskState::Done, L"", {}, 0, "old"},
        {"201 repeated",
         {201, 201, 201, 201, 201, 201},
         TaskState::Failed,
         L"HTTP error code: 201",
         attemptWarnings(L"HTTP error code: 201", 5) + std::vector<std::wstring>{L"HTTP error code: 201"},
         0,
         "old"},
        {"204 repeated",
         {204, 204, 204, 204, 204, 204},
         TaskState::Failed,
         L"HTTP error code: 204",
         attemptWarnings(L"HTTP error code: 204", 5) + std::vector<std::wstring>{L"HTTP error code: 204"},
         0,
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row index gives each case a path of its own, so requests of one row do not add to
        // the count of another. The loop variable has to be a reference, as the subtraction needs
        // an element of the array and not a copy.
        const std::string escaped = "/status" + std::to_string(&c - cases);
        for (int status : c.statuses) {
            // Unwanted statuses carry a text of their own, which must not end up in the output.
            server.enqueue(escaped, ScriptedAnswer::withStatus(status, status == 200 ? "payload" : "busy"));
        }
        // A capture per row holds only that row's lines; the fixture's log would mix the warnings
        // of all rows.
        test::LogCapture caseLog;
        auto task = makeTask(escaped);
        // Since "payload" would cover "old" completely even without a reset, the reset count below
        // is what shows that the output was emptied.
        task->preload("old");
        task->runToCompletion();

        EXPECT_EQ(task->state(), c.state);
        EXPECT_EQ(message(task->error()), c.error);
        EXPECT_EQ(server.requestCount(escaped), c.statuses.size());
        EXPECT_EQ(caseLog.warningTexts(), c.warnings);
        EXPECT_EQ(task->resets, c.resets);
        EXPECT_EQ(task->output(), c.output);
    }
}

// A connection closed before the response head is repeated like an unwanted status: one request
// and five repeats make six.
TEST_F(HTTPRequestTaskBaseTest, RepeatsTransportFailuresAndReportsTheLastOne) {
    ScriptedAnswer hangUp;
    hangUp.closeBeforeHead = true;
    server.setFallback("/down", hangUp);
    auto task = makeTask("/down");
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(server.requestCount("/down"), 6u);
    const std::wstring error = message(task->error());
    // The rest of the text comes from the transport, so only the prefix is fixed here. The logged
    // lines are then compared with the complete text.
    EXPECT_TRUE(error.starts_with(L"HTTP error: Could not send HTTP request. Error: ")) << error;
    const auto seen = log.warningTexts();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], error + L" (attempt 1/5)");
    EXPECT_EQ(seen[4], error + L" (attempt 5/5)");
    EXPECT_EQ(seen[5], error);
}

// A cancel must stop the loop before the next attempt, so one request and one request line are
// expected. The task ends without an error although a 503 has already been seen and logged.
TEST_F(HTTPRequestTaskBaseTest, ACancelBetweenAttemptsEndsTheSeries) {
    server.setFallback("/busy", ScriptedAnswer::withStatus(503));
    auto task = makeTask("/busy");
    // The cancel comes while the first failure is logged, before the second attempt.
    const test::LogLineHook hook([&](std::wstring_view line) {
        if (line.find(L"(attempt 1/5)") != std::wstring_view::npos) {
            task->cancel();
        }
    });
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Cancelled);
    EXPECT_EQ(server.requestCount("/busy"), 1u);
    EXPECT_EQ(log.countContaining(L"HTTP request: "), 1);
    EXPECT_TRUE(task->error().empty());
}

TEST_F(HTTPRequestTaskBaseTest, ResumesABrokenBodyToAnIdenticalResult) {
    const std::string body = patternBody(50000);
    struct Case {
        const char* name;
        ScriptedAnswer second;
        int resets;
    };
    // The first answer breaks after 20000 bytes, so the second request asks for the rest. A 206
    // continues the output that is already there, which leaves one reset. A 200 delivers the body
    // from byte 0 again, so the output has to be emptied a second time.
    const Case cases[] = {
        {"206 from the resume point", ScriptedAnswer::partial(body, 20000), 1},
        // 17000 bytes already held are dropped, across several pieces.
        {"206 from an earlier byte", ScriptedAnswer::partial(body, 3000), 1},
        {"200 that ignores Range restarts the body", ScriptedAnswer::ok(body), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/resume" + std::to_string(&c - cases);
        server.enqueue(path, ScriptedAnswer::ok(body).closeAfter(20000));
        server.enqueue(path, c.second);
        auto task = makeTask(path);
        task->runToCompletion();

        EXPECT_EQ(task->state(), TaskState::Done) << task->error().describe();
        EXPECT_TRUE(task->output() == body) << "output " << task->output().size() << " bytes";
        EXPECT_EQ(task->resets, c.resets);
        EXPECT_FLOAT_EQ(task->progress(), 1.0f);
        const auto sent = server.requests(path);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].header("Range"), std::nullopt);
        EXPECT_EQ(sent[1].header("Range"), "bytes=20000-");
    }
    // The fixture's log covers all three rows, and the URL of the first row narrows the count to
    // its single break.
    EXPECT_EQ(log.countContaining(L"Error when downloading from " + utf8ToWide(server.url("/resume0")) +
                                  L": Could not read HTTP responsed data. Error: "),
              1);
}

TEST_F(HTTPRequestTaskBaseTest, ABadPartialAnswerRestartsTheBodyWithoutRange) {
    const std::string body = patternBody(50000);
    struct Case {
        const char* name;
        ScriptedAnswer second;
        std::wstring warning;
    };
    // In the first row the field claims a total of 4000 although the first answer announced 50000.
    // In the second row bytes 20000 to 24999 would be missing, and appending the answer would
    // leave a hole in the output. Each row falls back to a full download, which the third queued
    // answer serves.
    const Case cases[] = {
        {"size mismatch",
         ScriptedAnswer::withStatus(206, body.substr(20000))
             .header("Content-Range", "bytes 20000-49999/4000"),
         L"Mismatching content size in Content-Range (50000/4000) - restarting (attempt 1/5)"},
        {"starts after the resume point", ScriptedAnswer::partial(body, 25000),
         L"Missing content in partial request (20000-25000) - restarting (attempt 1/5)"},
        {"unparsable", ScriptedAnswer::withStatus(206, body.substr(20000)).header("Content-Range", "bytes"),
         L"Could not find size in Content-Range '' - restarting (attempt 1/5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/restart" + std::to_string(&c - cases);
        server.enqueue(path, ScriptedAnswer::ok(body).closeAfter(20000));
        server.enqueue(path, c.second);
        server.enqueue(path, ScriptedAnswer::ok(body));
        test::LogCapture caseLog;
        auto task = makeTask(path);
        task->runToCompletion();

        EXPECT_EQ(task->state(), TaskState::Done) << task->error().describe();
        EXPECT_TRUE(task->output() == body);
        EXPECT_EQ(caseLog.countContaining(c.warning), 1);
        const auto sent = server.requests(path);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[1].header("Range"), "bytes=20000-");
        // The restart drops the 20000 bytes already held, so asking for a range again would
        // deliver an incomplete body.
        EXPECT_EQ(sent[2].header("Range"), std::nullopt);
    }
}

// The break after 1000 bytes opens a fresh count of attempts, so five 503 answers still leave one
// attempt for the 206. That makes 1 + 5 + 1 = 7 requests; if the broken answer used up an attempt
// of the same series, the last one would not be sent.
TEST_F(HTTPRequestTaskBaseTest, EachReconnectStartsANewSeriesOfAttempts) {
    const std::string body = patternBody(5000);
    server.enqueue("/series", ScriptedAnswer::ok(body).closeAfter(1000));
    for (int i = 0; i < 5; ++i) {
        server.enqueue("/series", ScriptedAnswer::withStatus(503));
    }
    server.enqueue("/series", ScriptedAnswer::partial(body, 1000));
    auto task = makeTask("/series");
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_TRUE(task->output() == body);
    EXPECT_EQ(server.requestCount("/series"), 7u);
    const auto sent = server.requests("/series");
    // The 503 answers in between must not lose the resume point, so each request after the first
    // asks for the same range.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].header("Range"), "bytes=1000-") << i;
    }
    EXPECT_EQ(log.countContaining(L"HTTP error code: 503 (attempt 5/5)"), 1);
}

// The server falls silent after 1000 bytes. The fixture's one-second low-speed limit turns that
// into a read failure, and the task then resumes as it does after a closed connection.
TEST_F(HTTPRequestTaskBaseTest, AStalledBodyIsResumed) {
    const std::string body = patternBody(5000);
    server.enqueue("/stall", ScriptedAnswer::ok(body).stallAfter(1000));
    server.enqueue("/stall", ScriptedAnswer::partial(body, 1000));
    auto task = makeTask("/stall");
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_TRUE(task->output() == body);
    EXPECT_EQ(server.requests("/stall").at(1).header("Range"), "bytes=1000-");
}

// The 500 bytes behind the announced 3000 must neither reach the output nor be taken for a fault
// that calls for a second request.
TEST_F(HTTPRequestTaskBaseTest, StopsReadingAtTheAnnouncedLength) {
    const std::string body = patternBody(3000);
    ScriptedAnswer answer = ScriptedAnswer::ok(body);
    answer.extraBytes = std::string(500, 'X');
    server.enqueue("/extra", answer);
    auto task = makeTask("/extra");
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_TRUE(task->output() == body);
    EXPECT_EQ(server.requestCount("/extra"), 1u);
}

// Without a Content-Length the closed connection is the regular end of the body, so nothing is
// repeated. The total stays unknown, and progress therefore remains 0 even after the task is done.
TEST_F(HTTPRequestTaskBaseTest, ABodyOfOpenLengthEndsWithItsConnection) {
    const std::string body = patternBody(30000);
    ScriptedAnswer answer = ScriptedAnswer::ok(body);
    answer.sendContentLength = false;
    server.enqueue("/open", answer);
    auto task = makeTask("/open");
    std::vector<float> progress;
    task->beforeWrite = [&](RecordingTask& t) { progress.push_back(t.progress()); };
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Done);
    EXPECT_TRUE(task->output() == body);
    EXPECT_EQ(server.requestCount("/open"), 1u);
    EXPECT_EQ(task->progress(), 0.0f);
    for (float p : progress) {
        EXPECT_EQ(p, 0.0f);
    }
}

TEST_F(HTTPRequestTaskBaseTest, ReportsProgressOfAnAnnouncedBody) {
    const std::string body = patternBody(40000);
    server.enqueue("/progress", ScriptedAnswer::ok(body));
    auto task = makeTask("/progress");
    EXPECT_EQ(task->progress(), 0.0f);
    std::vector<float> progress;
    task->beforeWrite = [&](RecordingTask& t) { progress.push_back(t.progress()); };
    task->runToCompletion();

    ASSERT_EQ(task->state(), TaskState::Done);
    // Four pieces hold at most 32768 bytes, so 40000 bytes need five or more. Each value is taken
    // before its piece counts, which is why the first is 0 and the last stays below 1.
    ASSERT_GE(progress.size(), 5u);  // 8192-byte pieces at most
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.back(), 1.0f);
    EXPECT_EQ(task->progress(), 1.0f);
    EXPECT_EQ(task->totalBytes(), 40000);
    EXPECT_EQ(task->receivedBytes(), 40000);
    // The last exchange stays readable for the owner.
    ASSERT_NE(task->connection(), nullptr);
    EXPECT_EQ(task->connection()->statusCode(), 200);
}

// Each answer is a 200 that breaks at byte 100. The first one moves the download from 0 to 100,
// while the later ones only deliver the same bytes again. Bytes received anew do not count as
// progress, so the series runs out instead of going on without end.
TEST_F(HTTPRequestTaskBaseTest, GivesUpOnReconnectsThatGetNoFurther) {
    const std::string body = patternBody(5000);
    // Every answer starts over and breaks at the same place; the user information and session id
    // must not show in the log or in the error.
    server.setFallback("/flaky", ScriptedAnswer::ok(body).closeAfter(100));
    const std::wstring url = utf8ToWide(server.urlWithUserInfo("me:hunter2", "/flaky?session_id=s3cret&x=1"));
    auto task = RecordingTask::create(&system, url);
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(server.requestCount("/flaky"), 7u);  // the first break got somewhere, six more did not
    // The shown URL loses its user information and the value of session_id, while host, path and
    // the harmless x=1 stay readable.
    const std::wstring shown = utf8ToWide(server.url("/flaky?session_id=<redacted>&x=1"));
    const std::wstring error = message(task->error());
    EXPECT_TRUE(error.starts_with(L"Error when downloading from " + shown +
                                  L": Could not read HTTP responsed data. Error: "))
        << error;
    EXPECT_EQ(log.countContaining(L"HTTP request: " + shown), 7);
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find(L"hunter2"), std::wstring::npos) << line;
        EXPECT_EQ(line.find(L"s3cret"), std::wstring::npos) << line;
    }
    EXPECT_EQ(task->error().describe().find(L"s3cret"), std::wstring::npos);
    // The credentials are kept out of the log only; the server still receives them.
    EXPECT_EQ(server.requests("/flaky").at(0).header("Authorization"), "Basic bWU6aHVudGVyMg==");
}

TEST_F(HTTPRequestTaskBaseTest, LogsEachRequestAndItsResponseCode) {
    server.enqueue("/logged", ScriptedAnswer::ok("x"));
    auto task = makeTask("/logged");
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done);
    const std::vector<std::wstring> expected = {L"HTTP request: " + utf8ToWide(server.url("/logged")),
                                                L"Response code: 200"};
    // The whole list is compared, so a successful run must log these two lines and nothing else.
    EXPECT_EQ(log.texts(), expected);
}

// The caller writes the field name in lower case. HTTP field names ignore case, so the task has to
// recognise it as the same field and replace it, or the resumed request would carry two ranges.
TEST_F(HTTPRequestTaskBaseTest, ACallerRangeIsReplacedWhenResuming) {
    const std::string body = patternBody(5000);
    server.enqueue("/range", ScriptedAnswer::ok(body).closeAfter(1000));
    server.enqueue("/range", ScriptedAnswer::partial(body, 1000));
    auto task = RecordingTask::create(&system, utf8ToWide(server.url("/range")), {{L"range", L"bytes=0-"}});
    task->runToCompletion();
    ASSERT_EQ(task->state(), TaskState::Done);
    const auto second = server.requests("/range").at(1);
    int rangeFields = 0;
    // Both spellings are counted, because a leftover field of the caller would appear under its
    // lower-case name.
    for (const auto& field : second.headers) {
        rangeFields += field.first == "Range" || field.first == "range" ? 1 : 0;
    }
    EXPECT_EQ(rangeFields, 1);
    EXPECT_EQ(second.header("Range"), "bytes=1000-");
}

// A failure of the local output is not repeated, as another request would not help; one request is
// expected. The outer error names the failed step, and its cause keeps the error that
// resetOutput() returned.
TEST_F(HTTPRequestTaskBaseTest, AnOutputThatCannotBeResetFailsAtOnce) {
    server.enqueue("/reset", ScriptedAnswer::ok("payload"));
    auto task = makeTask("/reset");
    task->failReset = true;
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(message(task->error()), L"Failed to reset output stream.");
    ASSERT_NE(task->error().cause, nullptr);
    EXPECT_EQ(message(*task->error().cause), L"disk full");
    EXPECT_EQ(server.requestCount("/reset"), 1u);
}

// The stream reports the failed write through its state alone, and the task must end after the one
// request instead of treating it as a broken transfer.
TEST_F(HTTPRequestTaskBaseTest, AnOutputThatCannotBeWrittenFails) {
    server.enqueue("/write", ScriptedAnswer::ok("payload"));
    auto task = makeTask("/write");
    task->failWrites = true;
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    EXPECT_EQ(message(task->error()), L"Failed to write output stream.");
    EXPECT_EQ(server.requestCount("/write"), 1u);
}

// The first task is cancelled before it starts and must not contact the server. The second is
// cancelled by the hook ahead of its first write; that piece may still be written, so the output
// holds at most kPieceSize bytes.
TEST_F(HTTPRequestTaskBaseTest, CancellationIsSeenBeforeRequestsAndBetweenPieces) {
    server.setFallback("/cancel", ScriptedAnswer::ok(patternBody(50000)));

    auto early = makeTask("/cancel");
    early->cancel();
    early->execute();
    EXPECT_EQ(early->state(), TaskState::Cancelled);
    EXPECT_EQ(server.requestCount("/cancel"), 0u);

    auto midway = makeTask("/cancel");
    midway->beforeWrite = [](RecordingTask& t) { t.cancel(); };
    midway->execute();
    EXPECT_EQ(midway->state(), TaskState::Cancelled);
    EXPECT_EQ(server.requestCount("/cancel"), 1u);
    EXPECT_LE(midway->output().size(), static_cast<std::size_t>(HTTPRequestTaskBase::kPieceSize));
}

}  // namespace
}  // namespace qm

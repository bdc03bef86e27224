/*
 * Exercises the task that downloads a URL into memory and hands out the body through response().
 * The tests cover a body joined from a broken and a resumed transfer, a failed request, the size
 * limit and a download from a real web server. Each test starts its own server and runs one task
 * per URL to completion; response() has content only after success.
 */
#include "net/http_request_task.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/src/common/util/utf.h"
#include "tests/support/pattern_body.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/static_http_server.h"

namespace qm {
namespace {

using test::patternBody;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;

class HTTPRequestTaskTest : public testing::Test {
  protected:
    void SetUp() override { test::processSandboxRoot(); }

    HTTPSystem system{L"qWm Installer"};
};

TEST_F(HTTPRequestTaskTest, KeepsTheCompleteBodyInMemory) {
    ScriptedHttpServer server;
    const std::string body = patternBody(20000);
    server.enqueue("/api/getSession", ScriptedAnswer::ok(body).closeAfter(7000));
    server.enqueue("/api/getSession", ScriptedAnswer::partial(body, 7000));
    // Scripted answers are found by path alone, so the query is missing from the enqueue() calls
    // above.
    const std::wstring url = utf8ToWide(server.url("/api/getSession?affiliate=x"));
    auto task = HTTPRequestTask::create(&system, url);
    task->runToCompletion();

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
    EXPECT_EQ(task->url(), url);
    EXPECT_TRUE(task->response() == body) << task->response().size() << " bytes";
    // Once the body is taken, the stream holds nothing any more.
    EXPECT_EQ(static_cast<std::ostringstream&>(task->outputStream()).str(), "");
}

// The 404 answer has a body, but it must not be handed out, or a caller could take an error page
// for data.
TEST_F(HTTPRequestTaskTest, AFailedRequestHasNoResponse) {
    ScriptedHttpServer server;
    server.enqueue("/missing", ScriptedAnswer::withStatus(404, "not here"));
    auto task = HTTPRequestTask::create(&system, utf8ToWide(server.url("/missing")));
    task->runToCompletion();

    EXPECT_EQ(task->state(), TaskState::Failed);
    ASSERT_FALSE(task->error().entries.empty());
    EXPECT_EQ(task->error().entries[0].second, L"HTTP error code: 404");
    EXPECT_EQ(task->response(), "");
}

// The limit itself is still allowed: kMaxResponseBytes bytes fit, one more fails. With an
// announced length the task can refuse before it reads. Without one it has to count while reading,
// which also stops a body that never ends.
TEST_F(HTTPRequestTaskTest, AnswersBeyondTheSizeLimitFailWithoutBeingKept) {
    constexpr auto kLimit = static_cast<std::size_t>(HTTPRequestTask::kMaxResponseBytes);
    const std::string atLimit = patternBody(kLimit);
    const std::string beyond = patternBody(kLimit + 1);
    // Leaves out Content-Length, so the size shows only as the bytes come in.
    const auto unannounced = [](const std::string& body) {
        ScriptedAnswer answer = ScriptedAnswer::ok(body);
        answer.sendContentLength = false;
        return answer;
    };
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool fits;
        // A value of -1 stands for a count that depends on how the bytes were split into pieces,
        // and is checked as a range.
        std::int64_t received;  // bytes the task kept
    };
    const Case cases[] = {
        {"at the limit, announced", ScriptedAnswer::ok(atLimit), true, HTTPRequestTask::kMaxResponseBytes},
        {"at the limit, unannounced", unannounced(atLimit), true, HTTPRequestTask::kMaxResponseBytes},
        {"one byte more, announced", ScriptedAnswer::ok(beyond), false, 0},  // refused before reading
        {"one byte more, unannounced", unannounced(beyond), false, -1},
        {"endless", ScriptedAnswer::endlessBody(patternBody(64 * 1024)), false, -1},
    };
    ScriptedHttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/answer" + std::to_string(&c - cases);
        server.enqueue(path, c.answer);
        const std::wstring url = utf8ToWide(server.url(path + "?session_id=secret"));
        auto task = HTTPRequestTask::create(&system, url);
        task->runToCompletion();

        EXPECT_EQ(server.requestCount(path), 1u);  // never repeated
        if (c.fits) {
            ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe();
            EXPECT_TRUE(task->response() == atLimit);
            continue;
        }
        EXPECT_EQ(task->state(), TaskState::Failed);
        // Comparing the complete entry list also proves that no other entry gives away the session
        // id.
        EXPECT_EQ(task->error().entries,
                  (Error::Entries{{L"Message", L"Response from " + utf8ToWide(server.url(path)) +
                                                   L"?session_id=<redacted> is larger than the "
                                                   L"limit of 4194304 bytes."}}));
        if (c.received >= 0) {
            EXPECT_EQ(task->receivedBytes(), c.received);
        } else {
            // The piece that would cross the limit is not kept. The count therefore ends at the
            // limit or less than one piece below it.
            EXPECT_LE(task->receivedBytes(), HTTPRequestTask::kMaxResponseBytes);
            EXPECT_GT(task->receivedBytes(),
                      HTTPRequestTask::kMaxResponseBytes - HTTPRequestTask::kPieceSize);
        }
        EXPECT_EQ(task->response(), "");
        EXPECT_EQ(task->connection(), nullptr);  // the endless connection is closed
    }
}

TEST_F(HTTPRequestTaskTest, FetchesAFileFromARealWebServer) {
    QM_REQUIRE_STATIC_SERVER();
    test::StaticHttpServer server;
    const std::string content = patternBody(300000);
    server.writeFile("files/releases/index.json", content);
    auto task = HTTPRequestTask::create(&system, utf8ToWide(server.url("/files/releases/index.json")));
    task->runToCompletion();

    ASSERT_EQ(task->state(), TaskState::Done) << task->error().describe() << server.errorLog();
    EXPECT_TRUE(task->response() == content);
    EXPECT_EQ(task->progress(), 1.0f);
    // After a success the connection stays available, so its response fields can still be read; a
    // refused oversized answer leaves a null pointer instead.
    ASSERT_NE(task->connection(), nullptr);
    EXPECT_FALSE(task->connection()->header(L"ETag").empty());
}

}  // namespace
}  // namespace qm

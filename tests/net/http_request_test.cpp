/*
 * Tests a single HTTP exchange, from the fields that go out to the way each failure is reported. A
 * request is built from method, URL and fields, send() brings in the final response head, and
 * read() then pulls the body until it returns -1. That value marks a clean end as well as a
 * failure, so errorText() has to be asked after both steps to tell them apart. The scripted server
 * misbehaves on demand, while the last test runs against a real web server.
 */
#include "net/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "net/content_range.h"
#include "net/http_system.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/pattern_body.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/static_http_server.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

using test::patternBody;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// Reads the body to its end; `error` receives the error text that ended it.
std::string readAll(HTTPRequest& request, std::int32_t capacity = 8192) {
    std::string body;
    std::string buffer(static_cast<std::size_t>(capacity), '\0');
    while (true) {
        // A successful read hands out at least one byte and never more than the capacity, so 0 is
        // not a valid answer. On -1 the helper returns what it has, and the caller must check
        // errorText() to learn whether the body is complete.
        const std::int32_t n = request.read(buffer.data(), capacity);
        if (n < 0) {
            return body;
        }
        EXPECT_GT(n, 0);
        EXPECT_LE(n, capacity);
        body.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

class HTTPRequestTest : public testing::Test {
  protected:
    // No byte rate is set here, so the default floor applies; the test with the stalled server
    // raises it for itself.
    static HTTPLimits shortLimits() {
        HTTPLimits limits;
        limits.connectTimeout = std::chrono::seconds(5);
        limits.lowSpeedTime = std::chrono::seconds(1);
        return limits;
    }

    std::wstring url(std::string_view path) const { return utf8ToWide(server.url(path)); }

    ScriptedHttpServer server;
    HTTPSystem system{L"qWm Installer", shortLimits()};
};

// Nothing is added on the caller's behalf. Even the name given to HTTPSystem does not appear as a
// User-Agent, and without Accept-Encoding the client does not ask for a compressed body.
TEST_F(HTTPRequestTest, SendsOnlyTheGivenFieldsOverHttp11) {
    server.enqueue("/file", ScriptedAnswer::ok("x"));
    HTTPRequest request(&system, L"GET", url("/file?a=1"), {{L"If-None-Match", L"\"abc\""}});
    request.send(nullptr, 0);
    ASSERT_EQ(request.errorText(), L"");

    const auto sent = server.requests("/file");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/file?a=1");
    EXPECT_EQ(sent[0].version, "HTTP/1.1");
    EXPECT_EQ(sent[0].header("If-None-Match"), "\"abc\"");
    EXPECT_EQ(sent[0].header("User-Agent"), std::nullopt);
    EXPECT_EQ(sent[0].header("Accept-Encoding"), std::nullopt);
    EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(sent[0].header("Range"), std::nullopt);
}

TEST_F(HTTPRequestTest, MakesAuthorizationFromTheUserInformationVerbatim) {
    struct Case {
        std::string userInfo;
        std::optional<std::string> authorization;
    };
    // Text with a colon is encoded in Base64, text without one goes behind "Basic " unchanged. The
    // third row keeps its escapes: decoding %40 and %3A first would encode other bytes and give a
    // different field.
    const Case cases[] = {
        {"alice:secret", "Basic YWxpY2U6c2VjcmV0"},
        {"ready-token", "Basic ready-token"},             // no ":": sent as it is
        {"al%40ce:p%3Aw", "Basic YWwlNDBjZTpwJTNBdw=="},  // percent escapes not decoded
        {"j\xC3\xB6rg:\xC3\xBC", "Basic asO2cmc6w7w="},   // UTF-8 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userInfo);
        server.enqueue("/auth", ScriptedAnswer::ok("ok"));
        // A field of the caller's own is replaced, never sent twice.
        HTTPRequest request(&system, L"GET", utf8ToWide(server.urlWithUserInfo(c.userInfo, "/auth")),
                            {{L"Authorization", L"Basic other"}});
        request.send(nullptr, 0);
        ASSERT_EQ(request.errorText(), L"");
        const auto sent = server.requests("/auth").back();
        EXPECT_EQ(sent.header("Authorization"), c.authorization);
        // header() gives back a single value, so a field sent twice would go unnoticed without
        // this count.
        int fields = 0;
        for (const auto& field : sent.headers) {
            fields += field.first == "Authorization" ? 1 : 0;
        }
        EXPECT_EQ(fields, 1);
        // The user information must be gone from the host part, leaving address and port.
        EXPECT_EQ(sent.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    }

    // An "@" behind the first "/" is part of the path, not user information.
    server.enqueue("/user@home", ScriptedAnswer::ok("ok"));
    HTTPRequest request(&system, L"GET", url("/user@home"), {});
    request.send(nullptr, 0);
    ASSERT_EQ(request.errorText(), L"");
    EXPECT_EQ(server.requests("/user@home").at(0).header("Authorization"), std::nullopt);

    // Without a path, an "@" in the query must not turn the text before it into user information
    // that is cut off: the request still reaches this server, not the host named after the "@".
    for (const char* tail : {"?mail=a@127.0.0.1:1/x", "#a@127.0.0.1:1/x"}) {
        SCOPED_TRACE(tail);
        server.enqueue("/", ScriptedAnswer::ok("here"));
        // The URL ends in "/", and cutting that one character puts "?" or "#" directly behind the
        // port. A split at the "@" would then pick port 1 as the target.
        const std::string base = server.url("/");
        HTTPRequest atInQuery(&system, L"GET", utf8ToWide(base.substr(0, base.size() - 1) + tail), {});
        atInQuery.send(nullptr, 0);
        ASSERT_EQ(atInQuery.errorText(), L"");
        EXPECT_EQ(atInQuery.statusCode(), 200);
        // Nor is that text a credential.
        EXPECT_EQ(server.requests("/").back().header("Authorization"), std::nullopt);
    }
    // Two URLs were tried, so two requests prove that both came to this server.
    EXPECT_EQ(server.requestCount("/"), 2u);
}

TEST_F(HTTPRequestTest, HandsOutSmallBodiesExactly) {
    server.enqueue("/empty", ScriptedAnswer::ok(""));
    server.enqueue("/one", ScriptedAnswer::ok("Z"));
    server.enqueue("/three", ScriptedAnswer::ok("abc"));
    char buffer[8192];

    HTTPRequest empty(&system, L"GET", url("/empty"), {});
    empty.send(nullptr, 0);
    EXPECT_EQ(empty.errorText(), L"");
    EXPECT_EQ(empty.statusCode(), 200);
    EXPECT_EQ(empty.contentLength(), 0);
    // The first read of an empty body already returns -1. Only the empty error text shows that
    // this is a regular end and not a failure.
    EXPECT_EQ(empty.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(empty.errorText(), L"");

    HTTPRequest one(&system, L"GET", url("/one"), {});
    one.send(nullptr, 0);
    ASSERT_EQ(one.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(one.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(one.errorText(), L"");

    HTTPRequest three(&system, L"GET", url("/three"), {});
    three.send(nullptr, 0);
    EXPECT_EQ(readAll(three, 1), "abc");  // capacity 1: one byte per read
    EXPECT_EQ(three.errorText(), L"");
}

TEST_F(HTTPRequestTest, PullsALargeBodyPieceByPiece) {
    // Far larger than the transport's buffer, so the transfer pauses and resumes many times.
    const std::string body = patternBody(5 * 1024 * 1024 + 123);
    server.enqueue("/big", ScriptedAnswer::ok(body));
    HTTPRequest request(&system, L"GET", url("/big"), {});
    request.send(nullptr, 0);
    ASSERT_EQ(request.errorText(), L"");
    EXPECT_EQ(request.contentLength(), static_cast<std::int64_t>(body.size()));
    const std::string received = readAll(request);
    EXPECT_EQ(request.errorText(), L"");
    // Comparing inside EXPECT_TRUE keeps a failure message short; EXPECT_EQ would print both
    // bodies of five megabytes.
    EXPECT_TRUE(received == body) << "received " << received.size() << " of " << body.size() << " bytes";
}

// Each hop sends its own X-Hop, so a value of "a" or "b" would reveal fields left over from an
// earlier response. The first redirect gives a relative target and the second an absolute one.
TEST_F(HTTPRequestTest, ReadsTheFinalResponseAfterRedirects) {
    server.enqueue("/a", ScriptedAnswer::redirect(301, "/b").header("X-Hop", "a"));
    server.enqueue("/b", ScriptedAnswer::redirect(302, server.url("/c")).header("X-Hop", "b"));
    server.enqueue("/c", ScriptedAnswer::ok("final").header("X-Hop", "c").header("ETag", "\"v1\""));
    HTTPRequest request(&system, L"GET", url("/a"), {});
    request.send(nullptr, 0);
    ASSERT_EQ(request.errorText(), L"");
    EXPECT_EQ(request.statusCode(), 200);
    EXPECT_EQ(request.header(L"X-Hop"), L"c");
    EXPECT_EQ(request.header(L"etag"), L"\"v1\"");  // field names ignore letter case
    EXPECT_EQ(request.contentLength(), 5);
    EXPECT_EQ(readAll(request), "final");
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(HTTPRequestTest, RedirectsAreBoundedAndStayOnHttp) {
    server.setFallback("/loop", ScriptedAnswer::redirect(302, "/loop"));
    HTTPRequest loop(&system, L"GET", url("/loop"), {});
    loop.send(nullptr, 0);
    EXPECT_NE(loop.errorText().find(L"redirects"), std::wstring::npos) << loop.errorText();
    // The limit counts redirects that are followed, and the original request comes on top, hence
    // the + 1.
    EXPECT_EQ(server.requestCount("/loop"), static_cast<std::size_t>(system.limits().maxRedirects + 1));

    // The target uses another scheme, so the redirect must end in an error instead of being
    // followed.
    server.enqueue("/away",
                   ScriptedAnswer::redirect(302, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"));
    HTTPRequest away(&system, L"GET", url("/away"), {});
    away.send(nullptr, 0);
    EXPECT_NE(away.errorText(), L"");
    EXPECT_EQ(server.requestCount("/away"), 1u);
    EXPECT_EQ(server.requestCount("/x"), 0u);
}

// Neither a text that is no URL nor an address with two "@" signs can become a request. The object
// stays usable all the same: the getters answer with -1 or an empty text.
TEST_F(HTTPRequestTest, ARequestThatCannotBeMadeAnswersAsWithoutAStream) {
    for (const wchar_t* bad : {L"not a url", L"http://a@b@127.0.0.1/"}) {
        SCOPED_TRACE(testing::Message() << bad);
        HTTPRequest request(&system, L"GET", bad, {});
        request.send(nullptr, 0);
        EXPECT_EQ(request.errorText(), L"Could not create HTTP request.");
        EXPECT_EQ(request.statusCode(), -1);
        EXPECT_EQ(request.contentLength(), -1);
        EXPECT_EQ(request.header(L"Content-Length"), L"");
        char buffer[16];
        EXPECT_EQ(request.read(buffer, sizeof buffer), -1);
        // read() replaces the error that send() left behind, so a caller who wants the original
        // reason must fetch it before reading.
        EXPECT_EQ(request.errorText(), L"Invalid response stream.");
    }
    // A line break inside a field value would start a second field on the wire. The whole request
    // is refused, and the count below shows that nothing was sent.
    HTTPRequest injected(&system, L"GET", url("/x"), {{L"If-None-Match", L"\"a\"\r\nX-Evil: 1"}});
    injected.send(nullptr, 0);
    EXPECT_EQ(injected.errorText(), L"Could not create HTTP request.");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HTTPRequestTest, AServerThatIsGoneFailsTheSend) {
    std::wstring gone;
    {
        // The server ends with this scope, so nothing listens on its port when the request is
        // made; the URL is kept outside for that reason.
        ScriptedHttpServer closed;
        gone = utf8ToWide(closed.url("/x"));
    }
    HTTPRequest request(&system, L"GET", gone, {});
    request.send(nullptr, 0);
    EXPECT_TRUE(request.errorText().starts_with(L"Could not send HTTP request. Error: "))
        << request.errorText();
    // The prefix alone is not enough: the transport must add its own reason behind it.
    EXPECT_GT(request.errorText().size(), std::wstring_view(L"Could not send HTTP request. Error: ").size());
    EXPECT_EQ(request.statusCode(), -1);
}

// The framing decides what a closed connection means. With a Content-Length or chunks, closing
// before the announced end is a failure; with neither, closing is how the body ends. Bytes beyond
// the Content-Length are dropped without an error.
TEST_F(HTTPRequestTest, ABodyThatEndsEarlyIsAReadFailureUnlessItsLengthIsOpen) {
    const std::string body = patternBody(5000);
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::wstring sendError;  // prefix; empty: send succeeds
        std::int32_t status;
        std::size_t bytes;       // body bytes handed out
        std::wstring readError;  // prefix; empty: the body ends cleanly
    };
    auto chunked = [&] {
        ScriptedAnswer answer = ScriptedAnswer::ok(body);
        answer.chunked = true;
        return answer;
    };
    auto openLength = [&] {
        ScriptedAnswer answer = ScriptedAnswer::ok(body);
        answer.sendContentLength = false;
        return answer;
    };
    auto extra = [&] {
        ScriptedAnswer answer = ScriptedAnswer::ok(body);
        answer.extraBytes = "TRAILING GARBAGE";
        return answer;
    };
    const std::wstring sendFailed = L"Could not send HTTP request. Error: ";
    const std::wstring readFailed = L"Could not read HTTP responsed data. Error: ";
    const Case cases[] = {
        {"close before head",
         [] {
             ScriptedAnswer a;
             a.closeBeforeHead = true;
             return a;
         }(),
         sendFailed, -1, 0, L""},
        {"close after head", ScriptedAnswer::ok(body).closeAfterHead(), readFailed, 200, 0, L""},
        {"close after 1000 of 5000", ScriptedAnswer::ok(body).closeAfter(1000), L"", 200, 1000, readFailed},
        {"chunked, close after 1000", chunked().closeAfter(1000), L"", 200, 1000, readFailed},
        {"chunked, complete", chunked(), L"", 200, 5000, L""},
        {"no length, ends with the connection", openLength(), L"", 200, 5000, L""},
        {"more bytes than Content-Length", extra(), L"", 200, 5000, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use one path, because each request takes one queued answer and the rows run one
        // after the other.
        server.enqueue("/body", c.answer);
        HTTPRequest request(&system, L"GET", url("/body"), {});
        request.send(nullptr, 0);
        // A connection closed right after the head belongs here too. The status is already known
        // as 200, yet send() itself reports a read failure, so a known status does not prove that
        // sending went well.
        if (!c.sendError.empty()) {
            EXPECT_TRUE(request.errorText().starts_with(c.sendError)) << request.errorText();
            EXPECT_EQ(request.statusCode(), c.status);
            continue;
        }
        ASSERT_EQ(request.errorText(), L"");
        EXPECT_EQ(request.statusCode(), c.status);
        // Bytes that came before a break are handed out first, and the failure follows them: 1000
        // of 5000 bytes arrive intact before the error shows.
        const std::string received = readAll(request);
        EXPECT_EQ(received.size(), c.bytes);
        EXPECT_TRUE(received == body.substr(0, c.bytes));
        if (c.readError.empty()) {
            EXPECT_EQ(request.errorText(), L"");
        } else {
            EXPECT_TRUE(request.errorText().starts_with(c.readError)) << request.errorText();
        }
    }
}

TEST_F(HTTPRequestTest, AChunkedAnswerHasNoContentLength) {
    ScriptedAnswer answer = ScriptedAnswer::ok("abc");
    answer.chunked = true;
    server.enqueue("/chunked", answer);
    HTTPRequest request(&system, L"GET", url("/chunked"), {});
    request.send(nullptr, 0);
    ASSERT_EQ(request.errorText(), L"");
    // A response without a Content-Length gives 0, just as an empty body does, while a request
    // without a response gives -1. A result of 0 must therefore not be taken to mean that there is
    // nothing to read.
    EXPECT_EQ(request.contentLength(), 0);
    EXPECT_EQ(readAll(request), "abc");
}

TEST_F(HTTPRequestTest, AStalledServerFailsInsteadOfHanging) {
    // A high floor makes the stall show within the one-second window, not after libcurl's speed
    // average has decayed.
    HTTPLimits limits = shortLimits();
    limits.lowSpeedBytesPerSecond = 1000;
    // Hides the fixture's member of the same name, so both requests below run with the raised
    // floor.
    HTTPSystem system(L"qWm Installer", limits);
    ScriptedAnswer silent;
    silent.stallBeforeHead = true;
    server.enqueue("/silent", silent);
    HTTPRequest beforeHead(&system, L"GET", url("/silent"), {});
    beforeHead.send(nullptr, 0);
    EXPECT_TRUE(beforeHead.errorText().starts_with(L"Could not send HTTP request. Error: "))
        << beforeHead.errorText();

    // The 100 bytes sent before the silence must still be handed out; only the read after them
    // fails.
    server.enqueue("/stall", ScriptedAnswer::ok(patternBody(5000)).stallAfter(100));
    HTTPRequest inBody(&system, L"GET", url("/stall"), {});
    inBody.send(nullptr, 0);
    ASSERT_EQ(inBody.errorText(), L"");
    EXPECT_EQ(readAll(inBody).size(), 100u);
    EXPECT_TRUE(inBody.errorText().starts_with(L"Could not read HTTP responsed data. Error: "))
        << inBody.errorText();
}

TEST_F(HTTPRequestTest, AbortFromAnotherThreadEndsAWaitOnAStalledServer) {
    // Default limits: without the abort each wait would last the sixty-second low-speed limit.
    HTTPSystem patient(L"qWm Installer");
    ScriptedAnswer silent;
    silent.stallBeforeHead = true;
    // One row stalls while send() waits for the head, the other while read() waits for more body.
    // The abort must end both waits, and the prefix of the error tells which call was interrupted.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::size_t bodyBytes;  // read before the stall
        std::wstring error;
    };
    const Case cases[] = {
        {"before the head", silent, 0, L"Could not send HTTP request. Error: Transfer cancelled."},
        {"inside the body", ScriptedAnswer::ok(patternBody(5000)).stallAfter(100), 100,
         L"Could not read HTTP responsed data. Error: Transfer cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/stalled" + std::to_string(&c - cases);
        server.enqueue(path, c.answer);
        HTTPRequest request(&patient, L"GET", url(path), {});
        // Written by the reading loop and polled by the aborting thread, hence atomic. The abort
        // waits for this count so that it does not come before the 100 bytes have been read.
        std::atomic<std::size_t> read{0};
        std::thread aborter([&] {
            // The request is on the wire and what the server sent has been read: the owner waits.
            test::waitUntil([&] { return server.requestCount(path) == 1 && read.load() == c.bodyBytes; });
            request.abort();
        });
        request.send(nullptr, 0);
        std::string buffer(8192, '\0');
        // If send() was already cancelled, the loop is skipped, which keeps the error text of
        // send() for the check below.
        while (request.errorText().empty()) {
            const std::int32_t n = request.read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
            if (n < 0) {
                break;
            }
            read += static_cast<std::size_t>(n);
        }
        // Joined before the checks, because the thread refers to the request and to other locals
        // of this round.
        aborter.join();
        EXPECT_EQ(request.errorText(), c.error);
        EXPECT_EQ(read.load(), c.bodyBytes);
        EXPECT_EQ(request.read(buffer.data(), 8192), -1);  // and it stays ended
        EXPECT_EQ(server.requestCount(path), 1u);
    }
}

// An abort that comes before send() is remembered. The send then fails with the same text as an
// interrupted wait, and the server is not contacted.
TEST_F(HTTPRequestTest, AnAbortedRequestSendsNothing) {
    HTTPRequest request(&system, L"GET", url("/never"), {});
    request.abort();
    request.send(nullptr, 0);
    EXPECT_EQ(request.errorText(), L"Could not send HTTP request. Error: Transfer cancelled.");
    EXPECT_EQ(server.requestCount(), 0u);
}

// The body arrives in small portions with pauses of 20 milliseconds. Such a pause must be taken
// neither for a stall nor for the end of the body.
TEST_F(HTTPRequestTest, ASlowButSteadyBodyIsNotCutOff) {
    const std::string body = patternBody(40);
    server.enqueue("/drip", ScriptedAnswer::ok(body).drip(4, std::chrono::milliseconds(20)));
    HTTPRequest request(&system, L"GET", url("/drip"), {});
    request.send(nullptr, 0);
    ASSERT_EQ(request.errorText(), L"");
    EXPECT_EQ(readAll(request), body);
    EXPECT_EQ(request.errorText(), L"");
}

TEST_F(HTTPRequestTest, PostsABody) {
    server.enqueue("/post", ScriptedAnswer::ok("done"));
    const std::string form = "a=1&b=2";
    HTTPRequest request(&system, L"POST", url("/post"), {});
    // The length is passed separately, so the body needs no terminating zero; the GET requests
    // pass a null pointer and 0.
    request.send(form.data(), static_cast<std::int32_t>(form.size()));
    ASSERT_EQ(request.errorText(), L"");
    const auto sent = server.requests("/post").at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, form);
    // An Expect field would make the client wait for an interim answer before it sends the body,
    // so it must not appear.
    EXPECT_EQ(sent.header("Expect"), std::nullopt);
}

// Plays through what a download with a cache needs: fetch a file with its validators, ask whether
// it has changed, and fetch only the part from a given byte on.
TEST(HTTPRequestStaticServer, ServesValidatorsConditionalAnswersAndRanges) {
    QM_REQUIRE_STATIC_SERVER();
    test::StaticHttpServer server;
    const std::string content = patternBody(100000);
    server.writeFile("files/releases/package.zip", content);
    const std::wstring url = utf8ToWide(server.url("/files/releases/package.zip"));
    HTTPSystem system(L"qWm Installer");

    HTTPRequest first(&system, L"GET", url, {});
    first.send(nullptr, 0);
    ASSERT_EQ(first.errorText(), L"") << server.errorLog();
    EXPECT_EQ(first.statusCode(), 200);
    EXPECT_EQ(first.contentLength(), 100000);
    const std::wstring eTag = first.header(L"ETag");
    const std::wstring lastModified = first.header(L"Last-Modified");
    // The quotes belong to the value and must be kept, since it is sent back unchanged in
    // If-None-Match.
    EXPECT_TRUE(eTag.starts_with(L"\"") && eTag.ends_with(L"\"")) << eTag;
    EXPECT_FALSE(lastModified.empty());
    EXPECT_TRUE(readAll(first) == content);

    // Each validator goes out alone, so each must be enough by itself to get a 304.
    for (const auto& [field, value] :
         {std::pair{L"If-None-Match", eTag}, std::pair{L"If-Modified-Since", lastModified}}) {
        SCOPED_TRACE(testing::Message() << field);
        HTTPRequest conditional(&system, L"GET", url, {{field, value}});
        conditional.send(nullptr, 0);
        ASSERT_EQ(conditional.errorText(), L"");
        EXPECT_EQ(conditional.statusCode(), 304);
        char buffer[64];
        // A 304 has no body, so the first read already reports the end.
        EXPECT_EQ(conditional.read(buffer, sizeof buffer), -1);
    }

    HTTPRequest ranged(&system, L"GET", url, {{L"Range", L"bytes=1000-"}});
    ranged.send(nullptr, 0);
    ASSERT_EQ(ranged.errorText(), L"");
    EXPECT_EQ(ranged.statusCode(), 206);
    // The check receives the full file size and the requested start. A start of 1000 in the result
    // means that the server began exactly there, so the body equals the file without its first
    // 1000 bytes.
    const ContentRangeCheck check = checkContentRange(ranged.header(L"Content-Range"), 100000, 1000);
    EXPECT_TRUE(check.passed) << check.message;
    EXPECT_EQ(check.first, 1000);
    EXPECT_TRUE(readAll(ranged) == content.substr(1000));
}

}  // namespace
}  // namespace qm

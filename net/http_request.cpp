#include "net/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <vector>

#include "net/curl_library.h"
#include "net/leading_integer.h"
#include "net/url_user_info.h"
#include "sdk/src/common/util/base64.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Only called once the first request has loaded the library (or to load it).
const CurlLibrary& curl() {
    return curlLibrary();
}

// libcurl hands the body over in pieces of up to this size...
constexpr long kCurlBufferSize = 64 * 1024;
// ...and the transfer pauses once this much is waiting to be read, so memory stays bounded.
constexpr std::size_t kBufferLimit = 256 * 1024;

const char* const kCancelledText = "Transfer cancelled.";

struct EasyDeleter {
    void operator()(CURL* easy) const { curl().easyCleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl().multiCleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl().urlCleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl().freeText(text); }
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A field that would break the request's framing if sent.
bool unsafeHeaderText(std::string_view text) {
    return text.find_first_of("\r\n", 0) != std::string_view::npos ||
           text.find('\0') != std::string_view::npos;
}

}  // namespace

// The exchange on libcurl: one easy handle driven by its own multi handle, so that the caller decides
// when the transfer moves on.
struct HTTPRequest::Transfer {
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<curl_slist, ListDeleter> headerList;
    std::unique_ptr<CURL, EasyDeleter> easy;
    bool added = false;  // the easy handle is in the multi handle

    std::vector<char> buffer;  // body bytes received and not yet handed out start at readPos
    std::size_t readPos = 0;
    bool paused = false;

    bool done = false;
    CURLcode result = CURLE_OK;
    std::string multiFailure;  // a failure of the multi interface itself
    bool sawHttps = false;
    bool refusedDowngrade = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::atomic<bool>* aborted = nullptr;  // the owning request's abort flag
    bool cancelled = false;

    ~Transfer() {
        if (added) {
            curl().multiRemoveHandle(multi.get(), easy.get());
        }
    }

    std::size_t pending() const { return buffer.size() - readPos; }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (transfer.pending() >= kBufferLimit) {
            transfer.paused = true;  // libcurl keeps these bytes and offers them again after the pause
            return CURL_WRITEFUNC_PAUSE;
        }
        if (transfer.readPos > 0) {
            transfer.buffer.erase(transfer.buffer.begin(),
                                  transfer.buffer.begin() + static_cast<std::ptrdiff_t>(transfer.readPos));
            transfer.readPos = 0;
        }
        transfer.buffer.insert(transfer.buffer.end(), data, data + bytes);
        return bytes;
    }

    // libcurl asks this while the transfer runs, also while it waits on the network; a non-zero
    // answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(user)->aborted->load() ? 1 : 0;
    }

    // Called before each request goes out, redirects included: never follow https back to http.
    static int beforeRequest(void* user, char*, char*, int, int) {
        auto& transfer = *static_cast<Transfer*>(user);
        char* effective = nullptr;
        curl().easyGetinfo(transfer.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
        const std::string_view url = effective != nullptr ? effective : "";
        if (startsWithIgnoringCase(url, "https:")) {
            transfer.sawHttps = true;
        } else if (transfer.sawHttps) {
            transfer.refusedDowngrade = true;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    std::wstring describeFailure() const {
        if (cancelled) {
            return utf8ToWide(kCancelledText);
        }
        if (refusedDowngrade) {
            return L"Redirect from https to http refused.";
        }
        if (!multiFailure.empty()) {
            return utf8ToWide(multiFailure);
        }
        if (errorBuffer[0] != '\0') {
            return utf8ToWide(errorBuffer);
        }
        return result == CURLE_OK ? std::wstring() : utf8ToWide(curl().easyStrerror(result));
    }

    void cancel() {
        done = true;
        cancelled = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        buffer.clear();
        readPos = 0;
    }

    void fail(const char* text) {
        done = true;
        multiFailure = text;
        if (result == CURLE_OK) {
            result = CURLE_RECV_ERROR;
        }
    }

    // Moves the transfer on until body bytes wait to be read or it has ended.
    void drive() {
        if (paused && pending() == 0) {
            paused = false;
            curl().easyPause(easy.get(), CURLPAUSE_CONT);  // may deliver the held bytes at once
        }
        while (!done && pending() == 0) {
            if (aborted->load()) {
                cancel();
                return;
            }
            int running = 0;
            if (const CURLMcode code = curl().multiPerform(multi.get(), &running); code != CURLM_OK) {
                fail(curl().multiStrerror(code));
                return;
            }
            int left = 0;
            while (const CURLMsg* message = curl().multiInfoRead(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) {
                    done = true;
                    result = message->data.result;
                }
            }
            if (result == CURLE_ABORTED_BY_CALLBACK && aborted->load()) {
                cancel();
                return;
            }
            if (done || pending() > 0) {
                return;
            }
            // Waits for the socket; the time-out only bounds a wait that libcurl's own timers end, and
            // an abort wakes it at once.
            if (const CURLMcode code = curl().multiPoll(multi.get(), nullptr, 0, 1000, nullptr);
                code != CURLM_OK) {
                fail(curl().multiStrerror(code));
                return;
            }
        }
    }
};

HTTPRequest::HTTPRequest(const HTTPSystem* system, std::wstring method, std::wstring url, Headers headers)
    : system_(system), method_(std::move(method)), url_(std::move(url)), headers_(std::move(headers)) {}

HTTPRequest::~HTTPRequest() {
    std::lock_guard lock(wakeMutex_);
    wakeTarget_ = nullptr;
}

void HTTPRequest::abort() {
    aborted_.store(true);
    std::lock_guard lock(wakeMutex_);
    if (wakeTarget_ != nullptr) {
        curl().multiWakeup(static_cast<CURLM*>(wakeTarget_));
    }
}

void HTTPRequest::send(const char* body, std::int32_t bodyLength) {
    if (transfer_) {
        return;  // a request is sent once; a new attempt is a new HTTPRequest
    }
    if (aborted_.load()) {
        errorText_ = std::wstring(L"Could not send HTTP request. Error: ") + utf8ToWide(kCancelledText);
        return;
    }
    try {
        curl();
    } catch (const std::exception& failure) {
        errorText_ = L"Could not send HTTP request. Error: " + utf8ToWide(failure.what());
        return;
    }
    static const HTTPLimits kDefaultLimits;
    const HTTPLimits& limits = system_ != nullptr ? system_->limits() : kDefaultLimits;

    // The user information becomes the "Authorization" field and never reaches libcurl or a log.
    // When the text before the "@" holds a "?" or "#", the "@" lies in a query or fragment: that text
    // is neither a credential nor to be cut off (the request would go to another host), so the URL
    // goes out as it is.
    const std::wstring textBeforeAt = urlUserInfo(url_);
    const bool atInQuery = textBeforeAt.find_first_of(L"?#") != std::wstring::npos;
    const std::wstring userInfo = atInQuery ? std::wstring() : textBeforeAt;
    const std::string address = wideToUtf8(atInQuery ? url_ : removeUrlUserInfo(url_));
    {
        std::unique_ptr<CURLU, UrlDeleter> parsed(curl().urlNew());
        char* user = nullptr;
        const bool parses =
            parsed && curl().urlSet(parsed.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
        // A second "@" would still give libcurl a user of its own.
        const bool hasUser = parses && curl().urlGet(parsed.get(), CURLUPART_USER, &user, 0) == CURLUE_OK;
        std::unique_ptr<char, CurlStringDeleter> userHolder(user);
        if (!parses || hasUser) {
            errorText_ = L"Could not create HTTP request.";
            return;
        }
    }

    auto transfer = std::make_unique<Transfer>();
    transfer->easy.reset(curl().easyInit());
    transfer->multi.reset(curl().multiInit());
    if (!transfer->easy || !transfer->multi) {
        errorText_ = L"Could not create HTTP request.";
        return;
    }
    CURL* easy = transfer->easy.get();
    transfer->aborted = &aborted_;

    // Header fields: the caller's in map order, then "Authorization" from the user information.
    curl_slist* list = nullptr;
    bool headersOk = true;
    auto addLine = [&](const std::string& line) {
        curl_slist* extended = curl().slistAppend(list, line.c_str());
        if (extended == nullptr) {
            headersOk = false;
            return;
        }
        list = extended;
    };
    for (const auto& [wideName, wideValue] : headers_) {
        const std::string name = wideToUtf8(wideName);
        const std::string value = wideToUtf8(wideValue);
        if (name.empty() || name.find(':') != std::string::npos || unsafeHeaderText(name) ||
            unsafeHeaderText(value)) {
            headersOk = false;
            continue;
        }
        if (!userInfo.empty() && equalsIgnoringCase(name, "Authorization")) {
            continue;  // replaced below
        }
        // libcurl's way of sending a field with an empty value.
        addLine(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!userInfo.empty()) {
        // "name:password" is encoded; anything else is taken to be a ready-made credential token.
        const std::wstring credential =
            userInfo.find(L':') != std::wstring::npos ? base64Encode(wideToUtf8(userInfo)) : userInfo;
        const std::string utf8Credential = wideToUtf8(credential);
        if (unsafeHeaderText(utf8Credential)) {
            headersOk = false;
        }
        addLine("Authorization: Basic " + utf8Credential);
    }
    addLine("Expect:");  // no "100-continue" round trip for bodies
    transfer->headerList.reset(list);
    if (!headersOk) {
        errorText_ = L"Could not create HTTP request.";
        return;
    }

    const std::string method = wideToUtf8(method_);
    const bool hasBody = body != nullptr && bodyLength > 0;
    bool setupOk =
        curl().easySetopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_HTTPHEADER, transfer->headerList.get()) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1") == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(limits.connectTimeout.count())) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_LOW_SPEED_TIME,
                          std::max<long>(1, static_cast<long>(limits.lowSpeedTime.count()))) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_BUFFERSIZE, kCurlBufferSize) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::beforeRequest) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_PREREQDATA, transfer.get()) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress) == CURLE_OK &&
        curl().easySetopt(easy, CURLOPT_XFERINFODATA, transfer.get()) == CURLE_OK;
    if (method == "GET" && !hasBody) {
        setupOk = setupOk && curl().easySetopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else if (method == "POST") {
        setupOk = setupOk && curl().easySetopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
        if (!hasBody) {
            setupOk =
                setupOk && curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}) == CURLE_OK;
        }
    } else {
        setupOk = setupOk && curl().easySetopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
    }
    if (!setupOk) {
        errorText_ = L"Could not create HTTP request.";
        return;
    }
    if (hasBody && (curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                      static_cast<curl_off_t>(bodyLength)) != CURLE_OK ||
                    curl().easySetopt(easy, CURLOPT_COPYPOSTFIELDS, body) != CURLE_OK)) {
        errorText_ = L"Could not create HTTP request body data.";
        return;
    }
    // Redirects: bounded, http and https only, and never from https down to http (also checked per
    // request in beforeRequest for chains that pass through https).
    const bool secure = startsWithIgnoringCase(address, "https:");
    if (curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK ||
        curl().easySetopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects) != CURLE_OK ||
        curl().easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") != CURLE_OK) {
        errorText_ = L"Could not enable automatic redirection.";
        return;
    }
    if (curl().multiAddHandle(transfer->multi.get(), easy) != CURLM_OK) {
        errorText_ = L"Could not create HTTP response stream.";
        return;
    }
    transfer->added = true;
    {
        std::lock_guard lock(wakeMutex_);
        wakeTarget_ = transfer->multi.get();
    }
    transfer_ = std::move(transfer);

    transfer_->drive();
    if (transfer_->pending() > 0) {
        return;
    }
    if (transfer_->result != CURLE_OK) {
        // Without a response head the request never got through; with one, its body failed.
        errorText_ = (statusCode() < 0 ? L"Could not send HTTP request. Error: "
                                       : L"Could not read HTTP responsed data. Error: ") +
                     transfer_->describeFailure();
        return;
    }
    if (statusCode() < 0) {
        errorText_ = L"Could not send HTTP request. Error: " + transfer_->describeFailure();
    }
}

std::int32_t HTTPRequest::statusCode() const {
    if (!transfer_) {
        return -1;
    }
    long code = 0;
    if (curl().easyGetinfo(transfer_->easy.get(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code <= 0) {
        return -1;
    }
    return static_cast<std::int32_t>(code);
}

std::int64_t HTTPRequest::contentLength() const {
    if (statusCode() < 0) {
        return -1;
    }
    // Like CFStringGetIntValue on 64 bits: no digits give 0, a value beyond the range its limit.
    return readLeadingInteger(header(L"Content-Length")).value;
}

std::wstring HTTPRequest::header(std::wstring_view name) const {
    if (statusCode() < 0) {
        return {};
    }
    const std::string field = wideToUtf8(name);
    std::string joined;
    curl_header* entry = nullptr;
    // Every occurrence of the field in the final response, joined as HTTP allows.
    for (std::size_t index = 0; curl().easyHeader(transfer_->easy.get(), field.c_str(), index, CURLH_HEADER,
                                                  -1, &entry) == CURLHE_OK;
         ++index) {
        if (index > 0) {
            joined += ", ";
        }
        joined += entry->value;
        if (index + 1 >= entry->amount) {
            break;
        }
    }
    return utf8ToWide(joined);
}

std::int32_t HTTPRequest::read(char* buffer, std::int32_t capacity) {
    if (!transfer_) {
        errorText_ = L"Invalid response stream.";
        return -1;
    }
    if (capacity < 1) {
        return -1;
    }
    Transfer& transfer = *transfer_;
    if (aborted_.load() && !transfer.cancelled) {
        transfer.cancel();
    }
    if (transfer.pending() == 0) {
        transfer.drive();
    }
    if (transfer.pending() > 0) {
        const std::size_t count = std::min(transfer.pending(), static_cast<std::size_t>(capacity));
        std::memcpy(buffer, transfer.buffer.data() + transfer.readPos, count);
        transfer.readPos += count;
        return static_cast<std::int32_t>(count);
    }
    if (transfer.result != CURLE_OK) {
        errorText_ = L"Could not read HTTP responsed data. Error: " + transfer.describeFailure();
    }
    return -1;
}

}  // namespace qm

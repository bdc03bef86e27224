/*
 * Downloads one HTTP body into the stream that outputStream() supplies, retrying failed requests
 * and resuming broken bodies. performRequest is the outer loop: while no request is open it calls
 * runSeries, which sends attempts until one yields a readable body or the transfer is over, then
 * it reads that body piece by piece. The two share request_, received_, total_ and skip_:
 * received_ is both the resume offset and the progress, and a null request_ is what makes the loop
 * reconnect. Cancellation may come from another thread, so request_ is exchanged under
 * requestMutex_, and a cancelled transfer ends with Running instead of Failed.
 */
#include "net/http_request_task_base.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "net/content_range.h"
#include "net/redact_url.h"
#include "sdk/src/common/util/log_info_text.h"
#include "sdk/src/common/util/logging.h"

namespace qm {

namespace {

// Both lengths must match as well, so "RANGE" matches but "Range-Unit" does not. Only the field's
// name is lowered, so kRange has to stay in lower case.
bool isRangeField(const std::wstring& name) {
    constexpr std::wstring_view kRange = L"range";
    return std::equal(name.begin(), name.end(), kRange.begin(), kRange.end(), [](wchar_t a, wchar_t b) {
        return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a))) == b;
    });
}

}  // namespace

HTTPRequestTaskBase::HTTPRequestTaskBase(const HTTPSystem* system) : system_(system) {}

HTTPRequestTaskBase::~HTTPRequestTaskBase() = default;

void HTTPRequestTaskBase::cancel() {
    Task::cancel();
    // Holding the lock during abort() keeps the request alive: replaceRequest cannot swap it out
    // and destroy it meanwhile.
    std::lock_guard lock(requestMutex_);
    if (request_) {
        request_->abort();
    }
}

void HTTPRequestTaskBase::replaceRequest(std::unique_ptr<HTTPRequest> next) {
    {
        std::lock_guard lock(requestMutex_);
        request_.swap(next);
        // cancel() sets the flag before it takes the lock: either it sees this request or this
        // check sees the flag.
        if (request_ && isCancelled()) {
            request_->abort();
        }
    }
    // `next` now holds the previous request; its connection closes here, outside the lock.
}

TaskState HTTPRequestTaskBase::failTooLarge(const std::wstring& shownUrl) {
    replaceRequest(nullptr);  // an endless body is not read on
    const std::wstring message = L"Response from " + shownUrl + L" is larger than the limit of " +
                                 std::to_wstring(maxBodyBytes_) + L" bytes.";
    logWarning(message);
    setError(Error(message));
    return TaskState::Failed;
}

// Gives 0 while the length is unknown, otherwise the fraction received: 512 of 2048 bytes is 0.25.
// The value can fall back when a body starts again, because received_ returns to 0.
float HTTPRequestTaskBase::progress() const {
    const std::int64_t total = total_.load();
    if (total < 1) {
        return 0.0f;
    }
    return static_cast<float>(received_.load()) / static_cast<float>(total);
}

TaskState HTTPRequestTaskBase::performRequest(const std::wstring& url, const Headers& headers) {
    total_ = 0;
    received_ = 0;
    skip_ = 0;
    // Logs and error texts use this form; the full url goes only to the request itself.
    const std::wstring shownUrl = redactUrl(url);
    // A reconnect that ends without getting further than any connection before it is a stalled one;
    // a run of them ends the transfer instead of reconnecting for ever.
    std::int64_t furthest = 0;
    int stalledReconnects = 0;
    std::array<char, kPieceSize> piece;

    while (true) {
        if (isCancelled()) {
            return TaskState::Running;
        }
        if (!request_) {
            TaskState result = TaskState::Failed;
            if (runSeries(url, shownUrl, headers, result) == SeriesOutcome::Finished) {
                return result;
            }
        }

        const std::int32_t count = request_->read(piece.data(), kPieceSize);
        std::wstring broken;
        // read() returns -1 both at the end of a body and on failure, so the error text has to be
        // looked at before the count.
        if (!request_->errorText().empty()) {
            if (isCancelled()) {
                return TaskState::Running;  // aborted, not broken: nothing to resume
            }
            broken = L"Error when downloading from " + shownUrl + L": " + request_->errorText();
        } else if (count <= 0) {
            if (total_ < 1) {
                return TaskState::Done;  // a body of unannounced length ends with its stream
            }
            // The stream ended before the announced length was reached, so this counts as a break
            // and is resumed.
            broken = L"Lost HTTP connection, retrying...";
        } else {
            // Bytes of a partial answer that were received before are dropped.
            const std::int64_t drop = std::min<std::int64_t>(skip_, count);
            skip_ -= drop;
            // Checked before the write, so the output never grows past the limit. This also
            // catches bodies whose length was not announced; a limit of 0 or less turns the check
            // off.
            if (maxBodyBytes_ > 0 && received_ + (count - drop) > maxBodyBytes_) {
                return failTooLarge(shownUrl);
            }
            if (drop < count) {
                std::ostream& out = outputStream();
                out.write(piece.data() + drop, static_cast<std::streamsize>(count - drop));
                if (!out) {
                    const std::wstring message = L"Failed to write output stream.";
                    logWarning(message);
                    setError(Error(message));
                    return TaskState::Failed;
                }
                received_ += count - drop;
            }
        }
        if (!broken.empty()) {
            logWarning(broken);
            replaceRequest(nullptr);
            // Progress is measured against the best connection so far, not the last one. After a
            // break at 500 bytes, a body that restarts from 0 and breaks at 300 still counts as
            // stalled.
            if (received_ > furthest) {
                furthest = received_;
                stalledReconnects = 0;
            } else if (++stalledReconnects >= kMaxStalledReconnects) {
                setError(Error(broken));
                return TaskState::Failed;
            }
        }
        if (total_ > 0 && received_ >= total_) {
            return TaskState::Done;  // bytes beyond the announced length are not read
        }
    }
}

// Sends requests until one can be used. ReadBody means request_ is open with its body still to be
// read, and result is left alone; Finished means result holds the state the task ends with. The
// attempt count is local, so each reconnect gets the full number of attempts again.
HTTPRequestTaskBase::SeriesOutcome HTTPRequestTaskBase::runSeries(const std::wstring& url,
                                                                  const std::wstring& shownUrl,
                                                                  const Headers& headers, TaskState& result) {
    // Empties the output for a body that starts again; false (with the error stored) when it cannot.
    auto restartOutput = [&] {
        std::optional<Error> failure = resetOutput();
        if (!failure) {
            return true;
        }
        Error error(L"Failed to reset output stream.");
        error.setCause(std::move(*failure));
        setError(std::move(error));
        result = TaskState::Failed;
        return false;
    };
    auto fail = [&](const std::wstring& message) {
        logWarning(message);
        setError(Error(message));
        result = TaskState::Failed;
        return SeriesOutcome::Finished;
    };

    for (int attempt = 1;; ++attempt) {
        if (isCancelled()) {
            result = TaskState::Running;
            return SeriesOutcome::Finished;
        }
        Headers sent = headers;
        if (received_ > 0) {
            // Headers is a map whose keys differ by letter case, so a caller's "range" would
            // otherwise be sent beside the new "Range".
            std::erase_if(sent, [](const auto& field) { return isRangeField(field.first); });
            // Offsets count from 0, so with 1000 bytes held the next one needed is number 1000:
            // "bytes=1000-".
            sent[L"Range"] = L"bytes=" + std::to_wstring(received_.load()) + L"-";
        }
        logInfoText("HTTP request: ", shownUrl);
        replaceRequest(nullptr);  // the previous exchange ends before the next one starts
        replaceRequest(std::make_unique<HTTPRequest>(system_, method_ == Method::Post ? L"POST" : L"GET", url,
                                                     std::move(sent)));
        request_->send(body_.empty() ? nullptr : body_.data(), static_cast<std::int32_t>(body_.size()));

        std::wstring message;
        if (!request_->errorText().empty()) {
            message = L"HTTP error: " + request_->errorText();
        } else {
            const std::int32_t status = request_->statusCode();
            logInfo(L"Response code: " + std::to_wstring(status));
            if (status == 304) {
                result = TaskState::Done;  // the output stays untouched
                return SeriesOutcome::Finished;
            }
            if (status == 200 || status == 202) {
                // These answers carry the body from its start even if a range was asked for, so
                // what was kept is discarded to avoid writing it twice.
                received_ = 0;
                if (!restartOutput()) {
                    return SeriesOutcome::Finished;
                }
                // A missing Content-Length gives 0, which performRequest treats as a body that
                // ends with its stream.
                total_ = request_->contentLength();
                if (maxBodyBytes_ > 0 && total_ > maxBodyBytes_) {
                    result = failTooLarge(shownUrl);
                    return SeriesOutcome::Finished;
                }
                return SeriesOutcome::ReadBody;
            }
            if (status == 206) {
                const ContentRangeCheck check =
                    checkContentRange(request_->header(L"Content-Range"), total_.load(), received_.load());
                if (check.passed) {
                    // The answer may begin before the resume point; performRequest drops this
                    // overlap.
                    skip_ = received_ - check.first;
                    return SeriesOutcome::ReadBody;
                }
                message = check.message + L" - restarting";
                // With received_ at 0 the next attempt adds no resume range and sends the caller's
                // own headers.
                received_ = 0;
                if (!restartOutput()) {
                    return SeriesOutcome::Finished;
                }
            } else if (status >= 400 && status <= 499) {
                return fail(L"HTTP error code: " + std::to_wstring(status));  // not repeated
            } else if (status < 0) {
                message = L"HTTP error: " + request_->errorText();
            } else {
                message = L"HTTP error code: " + std::to_wstring(status);
            }
        }
        // An attempt that a cancel aborted is not worth a warning.
        if (isCancelled()) {
            result = TaskState::Running;
            return SeriesOutcome::Finished;
        }
        // The last attempt fails with its message instead of a warning, hence the "- 1" below:
        // with a maximum of 5, the warnings run from 1/4 to 4/4.
        if (attempt >= kMaxAttempts) {
            return fail(message);
        }
        logWarning(message + L" (attempt " + std::to_wstring(attempt) + L"/" +
                   std::to_wstring(kMaxAttempts - 1) + L")");
    }
}

}  // namespace qm

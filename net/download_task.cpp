#include "net/download_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <exception>
#include <sstream>

#include "sdk/src/common/util/atomic_file_writer.h"
#include "net/program_start_time.h"
#include "net/redact_url.h"
#include "platform/linux/unique_fd.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/stream_io.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/world_writable.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

constexpr mode_t kPrivateFileMode = 0644;
constexpr mode_t kSharedFileMode = 0777;

fs::path withSuffix(const fs::path& path, const char* suffix) {
    return fs::path(path.string() + suffix);
}

std::wstring wide(const fs::path& path) {
    return utf8ToWide(path.string());
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

bool isConditional(const HTTPRequestTaskBase::Headers& headers) {
    return std::any_of(headers.begin(), headers.end(), [](const auto& field) {
        return equalsIgnoringCase(field.first, L"If-None-Match") ||
               equalsIgnoringCase(field.first, L"If-Modified-Since");
    });
}

// Opens a companion file that must be a regular file of its own: never through a symbolic link, never
// a FIFO or device (which could block or leak the write), never a second name of another file.
UniqueFd openCompanion(const fs::path& path, int access) {
    UniqueFd file(::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        return file;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        return UniqueFd();
    }
    return file;
}

std::wstring systemErrorText(int number) {
    return L"[" + std::to_wstring(number) + L"] " + utf8ToWide(std::strerror(number));
}

}  // namespace

boost::shared_ptr<DownloadTask> DownloadTask::create(const HTTPSystem* system, std::wstring url,
                                                     fs::path target, Headers headers) {
    return boost::shared_ptr<DownloadTask>(
        new DownloadTask(system, std::move(url), std::move(target), std::move(headers)));
}

DownloadTask::DownloadTask(const HTTPSystem* system, std::wstring url, fs::path target, Headers headers)
    : HTTPRequestTaskBase(system),
      url_(std::move(url)),
      target_(std::move(target)),
      metaPath_(withSuffix(target_, ".meta")),
      partPath_(withSuffix(target_, ".part")),
      headers_(std::move(headers)) {
    markProgramStart();
}

DownloadTask::~DownloadTask() = default;

TaskState DownloadTask::run() {
    logInfo(L"Starting download '" + redactUrl(url_) + L"' -> '" + wide(target_) + L"'");
    prepareTargetFolder();

    if (fs::exists(target_)) {
        logInfo(L"File already exists");
        std::wstring lastModified;
        std::wstring eTag;
        if (!readMetaFile(lastModified, eTag)) {
            return TaskState::Done;  // downloaded or confirmed earlier in this run
        }
        // One validator only: the ETag is the stronger one.
        if (!eTag.empty()) {
            headers_[L"If-None-Match"] = eTag;
        } else if (!lastModified.empty()) {
            headers_[L"If-Modified-Since"] = lastModified;
        }
        logInfo(L"lastModified: " + lastModified + L" eTag: " + eTag);
    }

    if (std::optional<Error> failure = resetOutput()) {
        setError(std::move(*failure));
        logWarning(L"DownloadTask - " + error().describe());
        return TaskState::Failed;
    }

    const TaskState result = performRequest(url_, headers_);
    const int closeError = partFile_.close();
    if (result == TaskState::Failed && closeError != 0) {
        error().entries.emplace_back(L"File", wide(partPath_));
        error().entries.emplace_back(L"Error", systemErrorText(closeError));
    }
    if (result != TaskState::Done) {
        return result;
    }

    if (connection() != nullptr && connection()->statusCode() == 304) {
        // "Not modified" only confirms a copy we asked about and still have.
        if (!isConditional(headers_) || !fs::exists(target_)) {
            return fail(Error(L"HTTP error code: 304"));
        }
        if (!touchMetaFile()) {
            logWarning(L"Unable to update the time of file: " + wide(metaPath_));
        }
        return TaskState::Done;
    }

    // A body that did not reach the disk whole must not replace the copy there.
    if (closeError != 0) {
        return fail(Error(L"Error writing file '" + wide(partPath_) + L"': " + systemErrorText(closeError)));
    }
    // rename replaces the target atomically: until it succeeds the old copy stays usable.
    if (::rename(partPath_.c_str(), target_.c_str()) != 0) {
        const int number = errno;
        return fail(Error(L"Unable to create: " + wide(target_), {{L"Error", systemErrorText(number)}}));
    }
    const HTTPRequest* request = connection();
    writeMetaFile(request != nullptr ? request->header(L"Last-Modified") : std::wstring(),
                  request != nullptr ? request->header(L"ETag") : std::wstring());
    logInfo(L"Download done");
    return TaskState::Done;
}

void DownloadTask::prepareTargetFolder() const {
    const fs::path folder = target_.parent_path();
    if (folder.empty() || fs::exists(folder)) {
        return;
    }
    if (!fs::create_directories(folder)) {
        logWarning(Error(L"Unable to create target directory.", {{L"Path", wide(folder)}}).describe());
    }
}

std::optional<Error> DownloadTask::resetOutput() {
    partFile_.close();
    partFile_.clear();
    // A fresh file every time: whatever is at the name (a link, another file's second name) is taken
    // away instead of being written through.
    if (::unlink(partPath_.c_str()) != 0 && errno != ENOENT) {
        return Error(L"Unable to open file for writing: " + wide(partPath_));
    }
    UniqueFd file(::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        return Error(L"Unable to open file for writing: " + wide(partPath_));
    }
    setFileMode(file.get(), partPath_);
    partFile_.attach(std::move(file));
    return std::nullopt;
}

void DownloadTask::setFileMode(int fd, const fs::path& path) const {
    if (worldWritable_) {
        boost::system::error_code error;
        makeWorldWritableQuiet(fd, error);
        if (error) {
            logWarning(L"Could not set permissions on '" + wide(path) + L"': " + utf8ToWide(error.message()));
        }
    } else if (::fchmod(fd, kPrivateFileMode) != 0) {
        logWarning(L"Could not set permissions on '" + wide(path) + L"': " +
                   utf8ToWide(std::strerror(errno)));
    }
}

bool DownloadTask::readMetaFile(std::wstring& lastModified, std::wstring& eTag) const {
    lastModified.clear();
    eTag.clear();
    const UniqueFd file = openCompanion(metaPath_, O_RDONLY);
    if (!file) {
        return true;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return true;
    }
    if (static_cast<std::int64_t>(info.st_mtim.tv_sec) > programStartTime()) {
        return false;
    }
    std::string content(kMaxMetaFileSize, '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    std::istringstream lines(content);
    lastModified = readLine(lines);
    eTag = readLine(lines);
    return true;
}

void DownloadTask::writeMetaFile(const std::wstring& lastModified, const std::wstring& eTag) const {
    std::ostringstream content;
    writeLine(content, lastModified);
    writeLine(content, eTag);
    try {
        // A new file renamed over the old one: a link planted at the name is replaced, not followed.
        writeFileAtomically(metaPath_, content.str(), worldWritable_ ? kSharedFileMode : kPrivateFileMode);
    } catch (const std::exception& e) {
        logWarning(L"Unable to open file for writing: " + wide(metaPath_) + L" (" + utf8ToWide(e.what()) +
                   L")");
    }
}

bool DownloadTask::touchMetaFile() const {
    const UniqueFd file = openCompanion(metaPath_, O_WRONLY);
    return file && ::futimens(file.get(), nullptr) == 0;
}

TaskState DownloadTask::fail(Error error) {
    logWarning(error.describe());
    setError(std::move(error));
    return TaskState::Failed;
}

}  // namespace qm

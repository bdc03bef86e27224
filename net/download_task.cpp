#include "net/download_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <exception>
#include <optional>
#include <sstream>

#include "net/program_start_time.h"
#include "net/redact_url.h"
#include "platform/linux/no_follow_walk.h"
#include "platform/linux/posix/unique_fd.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/stream_io.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// Readable by the elevated process and other accounts, replaceable (not changeable) by them.
constexpr mode_t kFileMode = 0644;
// Missing folders on the way to a target are made as create_directories makes them.
constexpr mode_t kMadeFolderMode = 0777;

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

// Opens a cache file that must be a regular file of its own: never through a symbolic link, never
// a FIFO or device (which could block or leak the write), never a second name of another file, and
// only one that root or this user wrote and nobody else can change. problem says why not.
UniqueFd openTrustedCacheFile(int folder, const fs::path& path, int access, std::wstring& problem) {
    UniqueFd file(::openat(folder, path.filename().c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        problem = L"'" + utf8ToWide(path.string()) + L"': " +
                  (errno == ELOOP ? std::wstring(L"is a symbolic link") : utf8ToWide(std::strerror(errno)));
        return file;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = L"'" + utf8ToWide(path.string()) + L"' is not a regular file";
        return UniqueFd();
    }
    if (info.st_nlink != 1) {
        problem = L"'" + utf8ToWide(path.string()) + L"' has more than one name";
        return UniqueFd();
    }
    problem = trustProblem(info, path);
    return problem.empty() ? std::move(file) : UniqueFd();
}

bool isChunked(const HTTPRequest& request) {
    return equalsIgnoringCase(request.header(L"Transfer-Encoding"), L"chunked");
}

std::wstring systemErrorText(int number) {
    return L"[" + std::to_wstring(number) + L"] " + utf8ToWide(std::strerror(number));
}

// Whether anything (a link itself included) stands at name in the open folder.
bool existsIn(int folder, const fs::path& path) {
    struct stat info {};
    return ::fstatat(folder, path.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

boost::shared_ptr<DownloadTask> DownloadTask::create(const HTTPSystem* system, std::wstring url,
                                                     fs::path target, Headers headers, fs::path top) {
    return boost::shared_ptr<DownloadTask>(
        new DownloadTask(system, std::move(url), std::move(target), std::move(headers), std::move(top)));
}

DownloadTask::DownloadTask(const HTTPSystem* system, std::wstring url, fs::path target, Headers headers,
                           fs::path top)
    : HTTPRequestTaskBase(system),
      url_(std::move(url)),
      target_(std::move(target)),
      metaPath_(withSuffix(target_, ".meta")),
      partPath_(withSuffix(target_, ".part")),
      top_(std::move(top)),
      headers_(std::move(headers)) {
    markProgramStart();
}

DownloadTask::~DownloadTask() = default;

TaskState DownloadTask::run() {
    logInfo(L"Starting download '" + redactUrl(url_) + L"' -> '" + wide(target_) + L"'");
    prepareTargetFolder();

    if (existsIn(folder_.get(), target_)) {
        logInfo(L"File already exists");
        if (const std::wstring problem = targetTrustProblem(); !problem.empty()) {
            // Another account may have put it there: it neither skips nor shapes the request.
            logWarning(L"Not using the cached copy: " + problem);
            return download();
        }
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
    return download();
}

TaskState DownloadTask::download() {
    const TaskState result = transfer();
    if (result != TaskState::Done)
        removeEmptyPart();
    return result;
}

void DownloadTask::removeEmptyPart() {
    // The folder is shared: what stands at the name now may be another process's file, or a link.
    if (!emptyPart_)
        return;
    const std::string name = partPath_.filename().string();
    struct stat info {};
    if (::fstatat(folder(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_size == 0 && fileIdentityOf(info) == *emptyPart_)
        ::unlinkat(folder(), name.c_str(), 0);
}

TaskState DownloadTask::transfer() {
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
        if (!isConditional(headers_) || !existsIn(folder_.get(), target_)) {
            return fail(Error(L"HTTP error code: 304"));
        }
        if (!touchMetaFile()) {
            logWarning(L"Unable to update the time of file: " + wide(metaPath_));
        }
        return TaskState::Done;
    }

    // A body that did not reach the disk whole must not replace the copy there.
    if (closeError != 0) {
        return fail(Error(L"Error writing file '" + wide(partPath_) + L"': " + systemErrorText(closeError))
                        .setErrorNumber(closeError));
    }
    // Without a length or chunked coding, a connection dropped in the middle looks like the end.
    if (connection() != nullptr && connection()->header(L"Content-Length").empty() &&
        !isChunked(*connection())) {
        ::unlinkat(folder_.get(), partPath_.filename().c_str(), 0);
        return fail(Error(L"Download of '" + redactUrl(url_) +
                          L"' ended without a known length, so it may be incomplete."));
    }
    // rename replaces the target atomically: until it succeeds the old copy stays usable.
    if (::renameat(folder_.get(), partPath_.filename().c_str(), folder_.get(), target_.filename().c_str()) !=
        0) {
        const int number = errno;
        return fail(Error(L"Unable to create: " + wide(target_), {{L"Error", systemErrorText(number)}})
                        .setErrorNumber(number));
    }
    const HTTPRequest* request = connection();
    writeMetaFile(request != nullptr ? request->header(L"Last-Modified") : std::wstring(),
                  request != nullptr ? request->header(L"ETag") : std::wstring());
    logInfo(L"Download done");
    return TaskState::Done;
}

void DownloadTask::prepareTargetFolder() {
    folder_.reset();
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    if (!top_.empty()) {
        // Every folder below the top is taken as it is, never through a link someone put there.
        WalkError error;
        std::optional<OpenParent> parent = openParentBelow(top_, target_, kMadeFolderMode, error);
        if (!parent) {
            throw fs::filesystem_error("Unable to reach the target directory: " + wideToUtf8(error.text()),
                                       folder, error.code);
        }
        folder_ = std::move(parent->folder);
        return;
    }
    if (!fs::exists(folder) && !fs::create_directories(folder)) {
        logWarning(Error(L"Unable to create target directory.", {{L"Path", wide(folder)}}).describe());
    }
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) {
        throw fs::filesystem_error("Unable to open the target directory", folder,
                                   boost::system::error_code(errno, boost::system::system_category()));
    }
}

int DownloadTask::folder() const {
    if (!folder_) {
        // Outside run (a caller reading or writing the companions on their own): nothing is made.
        if (!top_.empty()) {
            WalkError error;
            if (std::optional<OpenParent> parent = openParentBelow(top_, target_, std::nullopt, error))
                folder_ = std::move(parent->folder);
        } else {
            const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
            folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }
    // An invalid descriptor makes every call on it fail with EBADF: nothing is touched.
    return folder_ ? folder_.get() : -1;
}

std::optional<Error> DownloadTask::resetOutput() {
    partFile_.close();
    partFile_.clear();
    emptyPart_.reset();
    // A fresh file every time: whatever is at the name (a link, another file's second name) is taken
    // away instead of being written through.
    const int at = folder();
    const std::string name = partPath_.filename().string();
    if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) {
        const int number = errno;
        return Error(L"Unable to open file for writing: " + wide(partPath_)).setErrorNumber(number);
    }
    UniqueFd file(::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        const int number = errno;
        return Error(L"Unable to open file for writing: " + wide(partPath_)).setErrorNumber(number);
    }
    if (::fchmod(file.get(), kFileMode) != 0) {
        logWarning(L"Could not set permissions on '" + wide(partPath_) + L"': " +
                   utf8ToWide(std::strerror(errno)));
    }
    // With the status time in it, the identity cannot match another file that got this one's inode.
    if (struct stat info{}; ::fstat(file.get(), &info) == 0)
        emptyPart_ = fileIdentityOf(info);
    partFile_.attach(std::move(file));
    return std::nullopt;
}

std::wstring DownloadTask::targetTrustProblem() const {
    std::wstring problem;
    openTrustedCacheFile(folder(), target_, O_RDONLY, problem);
    return problem;
}

bool DownloadTask::readMetaFile(std::wstring& lastModified, std::wstring& eTag) const {
    lastModified.clear();
    eTag.clear();
    std::wstring problem;
    const UniqueFd file = openTrustedCacheFile(folder(), metaPath_, O_RDONLY, problem);
    if (!file) {
        if (existsIn(folder(), metaPath_)) {
            logWarning(L"Not using the cached validators: " + problem);
        }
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
        writeFileAtomically(metaPath_.filename(), content.str(), kFileMode, folder());
    } catch (const std::exception& e) {
        logWarning(L"Unable to open file for writing: " + wide(metaPath_) + L" (" + utf8ToWide(e.what()) +
                   L")");
    }
}

bool DownloadTask::touchMetaFile() const {
    std::wstring problem;
    const UniqueFd file = openTrustedCacheFile(folder(), metaPath_, O_WRONLY, problem);
    return file && ::futimens(file.get(), nullptr) == 0;
}

TaskState DownloadTask::fail(Error error) {
    logWarning(error.describe());
    setError(std::move(error));
    return TaskState::Failed;
}

}  // namespace qm

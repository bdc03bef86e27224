/*
 * Handles a cached file in two steps: check opens it, tries its first byte and notes the size, and
 * bytes later opens it again by the remembered path and loads it whole. No descriptor is kept in
 * between, so bytes measures the file anew instead of relying on the noted size. The mutex covers
 * the flags, the size and the buffer but not the two paths, so check must have returned before
 * another thread calls open or bytes. check returns its failure as an Error, while bytes throws.
 */
#include "net/lazy_file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/file_future.h"
#include "net/file_read_error.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// A file shorter than the size it had a moment ago has no error number of its own.
constexpr int kShortFileError = ENODATA;

std::string errnoText(int number) {
    return std::strerror(number);
}

std::wstring refusalText(const CachedFile& file) {
    return L"The cached copy is not used: " + file.problem;
}

// The number of bytes read into data (fewer than count only at the end of the file), or -1.
ssize_t readAt(int fd, char* data, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        // pread may deliver less than asked for: with count 10 and a first answer of 6, the next
        // round asks for 4 bytes at offset + 6.
        const ssize_t got = ::pread(fd, data + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

std::wstring fileReadErrorText(const boost::filesystem::path& path, int number, const std::string& text) {
    return L"Error reading file '" + utf8ToWide(path.string()) + L"': [" + std::to_wstring(number) + L"] " +
           utf8ToWide(text);
}

std::optional<Error> LazyFileContent::check(const boost::filesystem::path& path,
                                            const boost::filesystem::path& top) {
    path_ = path;
    top_ = top;
    const CachedFile file = openCachedFile(top, path);
    if (file.refused()) {
        return Error(refusalText(file));
    }
    if (!file.fd) {
        return Error(fileReadErrorText(path, file.error, errnoText(file.error))).setErrorNumber(file.error);
    }
    struct stat info {};
    if (::fstat(file.fd.get(), &info) != 0) {
        // Saved at once, because building the text may change errno.
        const int number = errno;
        return Error(fileReadErrorText(path, number, errnoText(number))).setErrorNumber(number);
    }
    // An empty file passes: it has no first byte to try.
    if (info.st_size > 0) {
        char first = 0;
        const ssize_t got = readAt(file.fd.get(), &first, 1, 0);
        if (got != 1) {
            // A read that returns 0 does not set errno, so the number of a short file is used
            // instead.
            const int number = got < 0 ? errno : kShortFileError;
            return Error(fileReadErrorText(path, number, errnoText(number))).setErrorNumber(number);
        }
    }
    std::lock_guard lock(mutex_);
    checked_ = true;
    checkedSize_ = static_cast<std::uint64_t>(info.st_size);
    return std::nullopt;
}

CachedFile LazyFileContent::open() const {
    return openCachedFile(top_, path_);
}

std::uint64_t LazyFileContent::size() const {
    std::lock_guard lock(mutex_);
    return loaded_ ? bytes_.size() : checkedSize_;
}

const std::string& LazyFileContent::bytes() const {
    std::lock_guard lock(mutex_);
    if (loaded_ || !checked_) {
        return bytes_;
    }
    // The number is passed by value, so a caller's errno is captured before the buffer is
    // released. loaded_ stays false, which lets a later call start over.
    const auto fail = [this](int number) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        throw FileReadError(wideToUtf8(fileReadErrorText(path_, number, errnoText(number))), number);
    };
    const CachedFile opened = openCachedFile(top_, path_);
    // A refusal has no system error number, hence the 0.
    if (opened.refused()) {
        bytes_.clear();
        throw FileReadError(wideToUtf8(refusalText(opened)), 0);
    }
    if (!opened.fd) {
        fail(opened.error);
    }
    const UniqueFd& file = opened.fd;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        fail(errno);
    }
    // The file as it is now: a later download may have replaced it since the check.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileDataSize) {
        fail(EFBIG);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    bytes_.resize(size + kFileDataPadding);
    const ssize_t got = readAt(file.get(), bytes_.data(), size, 0);
    if (got < 0) {
        fail(errno);
    }
    // The file shrank after fstat: without this test the zeros of the resized buffer would pass
    // for content.
    if (static_cast<std::size_t>(got) != size) {
        fail(kShortFileError);
    }
    // Shrinking keeps the capacity, and the padding stays zero.
    bytes_.resize(size);
    loaded_ = true;
    return bytes_;
}

}  // namespace qm

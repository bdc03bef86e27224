#include "engine/buffered_zip_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/zip_library.h"

namespace qm {

namespace {

// Large enough that reading a big package takes a few hundred reads.
constexpr std::size_t kBufferSize = 1 << 20;
// The fill after a jump: an entry's local header, and with it the whole of a small entry. Reading
// on from where the last fill ended doubles the fill up to kBufferSize, so a run of entries in file
// order costs a few hundred reads, and one in another order (a directory listed out of file order)
// reads ahead no more than about what each entry holds.
constexpr std::size_t kFirstFill = 8 * 1024;
// Reads at least this large that the buffer does not hold bypass it.
constexpr zip_uint64_t kDirectReadSize = 64 * 1024;
// libzip searches for end records in the last bytes that hold an end record with the longest comment
// and a Zip64 locator before it, from after the locator's room.
constexpr zip_uint64_t kEndRecordSize = 22;
constexpr zip_uint64_t kZip64LocatorSize = 20;
constexpr zip_uint64_t kLibzipTail = 0xFFFF + kEndRecordSize + kZip64LocatorSize;

ArchiveReadHook& readHook() {
    static ArchiveReadHook hook;
    return hook;
}

class BufferedFile final : public ArchiveFile {
  public:
    BufferedFile(UniqueFd fd, zip_uint64_t size) : fd_(std::move(fd)), size_(size) {
        zipLibrary().errorInit(&error_);
    }
    ~BufferedFile() override { zipLibrary().errorFini(&error_); }

    zip_int64_t readAt(zip_uint64_t offset, char* data, zip_uint64_t length) override {
        const zip_int64_t count = read(offset, data, length);
        if (count < 0) {
            errno = zipLibrary().errorCodeSystem(&error_);
        }
        return count;
    }

    zip_int64_t readScatteredAt(zip_uint64_t offset, char* data, zip_uint64_t length) override {
        length = std::min<zip_uint64_t>(length, size_ - std::min(offset, size_));
        if (length == 0) {
            return 0;
        }
        if (offset >= bufferStart_ && offset + length <= bufferStart_ + buffered_) {
            std::memcpy(data, buffer_.get() + (offset - bufferStart_), length);
            return static_cast<zip_int64_t>(length);
        }
        zip_uint64_t done = 0;
        while (done < length) {
            const ssize_t count = preadAt(data + done, length - done, offset + done);
            if (count < 0) {
                errno = zipLibrary().errorCodeSystem(&error_);
                return -1;
            }
            if (count == 0) {
                break;
            }
            done += static_cast<zip_uint64_t>(count);
        }
        return static_cast<zip_int64_t>(done);
    }

    zip_uint64_t size() const noexcept override { return size_; }
    int readError() const noexcept override { return readError_; }
    void showLibzipOnlyEndRecord(zip_uint64_t endRecord) noexcept override {
        hiddenFrom_ = endRecord + kEndRecordSize;
        shownSize_ = endRecord + kLibzipTail - kZip64LocatorSize;
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                position_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t shown = std::min(length, shownSize_ - std::min(position_, shownSize_));
                const zip_uint64_t real =
                    position_ < hiddenFrom_ ? std::min(shown, hiddenFrom_ - position_) : 0;
                zip_int64_t count = real > 0 ? read(position_, static_cast<char*>(data), real) : 0;
                if (count < 0) {
                    return -1;
                }
                if (static_cast<zip_uint64_t>(count) == real) {
                    std::memset(static_cast<char*>(data) + real, 0, shown - real);
                    count = static_cast<zip_int64_t>(shown);
                }
                position_ += static_cast<zip_uint64_t>(count);
                return count;
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                if (length < sizeof(zip_stat_t)) {
                    zipLibrary().errorSet(&error_, ZIP_ER_INVAL, 0);
                    return -1;
                }
                zip_stat_t* stat = static_cast<zip_stat_t*>(data);
                zipLibrary().statInit(stat);
                stat->size = shownSize_;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zipLibrary().errorToData(&error_, data, length);
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t offset =
                    zipLibrary().sourceSeekComputeOffset(position_, shownSize_, data, length, &error_);
                if (offset < 0) {
                    return -1;
                }
                position_ = static_cast<zip_uint64_t>(offset);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(position_);
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_SEEKABLE;
            default:
                zipLibrary().errorSet(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

  private:
    zip_int64_t read(zip_uint64_t from, char* data, zip_uint64_t length) {
        length = std::min<zip_uint64_t>(length, size_ - std::min(from, size_));
        zip_uint64_t done = 0;
        while (done < length) {
            const zip_uint64_t at = from + done;
            if (at < bufferStart_ || at >= bufferStart_ + buffered_) {
                if (length >= kDirectReadSize) {
                    // A large read (an entry's compressed bytes) goes straight to the caller, with
                    // no copy through the buffer, also for the rest of one that began in it: a
                    // fill for that rest would make the next read begin in the buffer again.
                    const ssize_t count = preadAt(data + done, length - done, at);
                    if (count < 0) {
                        return -1;
                    }
                    if (count == 0) {
                        break;
                    }
                    done += static_cast<zip_uint64_t>(count);
                    continue;
                }
                if (!fill(at, length - done)) {
                    return -1;
                }
                if (buffered_ == 0) {
                    break;  // the file ended early; libzip reports the short archive
                }
            }
            const zip_uint64_t offset = at - bufferStart_;
            const zip_uint64_t count = std::min<zip_uint64_t>(length - done, buffered_ - offset);
            std::memcpy(data + done, buffer_.get() + offset, count);
            done += count;
        }
        return static_cast<zip_int64_t>(done);
    }

    // The error is set when the read fails.
    ssize_t preadAt(char* data, zip_uint64_t length, zip_uint64_t at) {
        ssize_t count;
        if (const ArchiveReadHook& hook = readHook(); hook && (errno = hook(at)) != 0) {
            count = -1;
        } else {
            do {
                count = ::pread(fd_.get(), data, length, static_cast<off_t>(at));
            } while (count < 0 && errno == EINTR);
        }
        if (count < 0) {
            readError_ = errno;
            zipLibrary().errorSet(&error_, ZIP_ER_READ, readError_);
        }
        return count;
    }

    // Reads at least `wanted` bytes at `at` (fewer where the file ends) into the buffer.
    bool fill(zip_uint64_t at, zip_uint64_t wanted) {
        if (!buffer_) {
            buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
        }
        // A read a little past the buffer's end (the next local header's fields after its signature)
        // goes on reading onward as well.
        const zip_uint64_t end = bufferStart_ + buffered_;
        const bool onward = buffered_ > 0 && at >= end && at - end <= kFirstFill;
        fillSize_ = onward ? std::min(kBufferSize, 2 * fillSize_) : kFirstFill;
        const std::size_t size = static_cast<std::size_t>(
            std::min<zip_uint64_t>(kBufferSize, std::max<zip_uint64_t>(fillSize_, wanted)));
        const ssize_t count = preadAt(buffer_.get(), size, at);
        buffered_ = count < 0 ? 0 : static_cast<zip_uint64_t>(count);
        if (count < 0) {
            return false;
        }
        bufferStart_ = at;
        return true;
    }

    UniqueFd fd_;
    int readError_ = 0;
    zip_uint64_t size_;
    zip_uint64_t position_ = 0;
    // What libzip is shown: the file up to hiddenFrom_, then zeros up to shownSize_.
    zip_uint64_t hiddenFrom_ = UINT64_MAX;
    zip_uint64_t shownSize_ = size_;
    zip_uint64_t bufferStart_ = 0;
    // Only the bytes read are ever looked at: the buffer is never cleared.
    std::unique_ptr<char[]> buffer_;
    zip_uint64_t buffered_ = 0;
    std::size_t fillSize_ = kFirstFill;
    zip_error_t error_;
};

// libzip's share of the file.
using SharedFile = std::shared_ptr<BufferedFile>;

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    SharedFile* file = static_cast<SharedFile*>(state);
    if (command == ZIP_SOURCE_FREE) {
        std::unique_ptr<SharedFile> owned(file);  // taken back from libzip, which is done with it
        return 0;
    }
    return (*file)->handle(data, length, command);
}

}  // namespace

void setArchiveReadHook(ArchiveReadHook hook) {
    readHook() = std::move(hook);
}

BufferedZipSource createBufferedZipSource(UniqueFd fd, zip_uint64_t size, zip_error_t* error) {
    auto file = std::make_shared<BufferedFile>(std::move(fd), size);
    auto share = std::make_unique<SharedFile>(file);
    zip_source_t* source = zipLibrary().sourceFunctionCreate(callback, share.get(), error);
    if (source) {
        share.release();  // libzip hands it back with ZIP_SOURCE_FREE
    }
    return {source, std::move(file)};
}

}  // namespace qm

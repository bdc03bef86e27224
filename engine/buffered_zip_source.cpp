#include "engine/buffered_zip_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/zip_library.h"

namespace qm {

namespace {

// Large enough that reading a big package takes a few hundred reads.
constexpr std::size_t kBufferSize = 1 << 20;

class BufferedFile {
  public:
    BufferedFile(UniqueFd fd, zip_uint64_t size) : fd_(std::move(fd)), size_(size) {
        zipLibrary().errorInit(&error_);
    }
    ~BufferedFile() { zipLibrary().errorFini(&error_); }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                position_ = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                if (length < sizeof(zip_stat_t)) {
                    zipLibrary().errorSet(&error_, ZIP_ER_INVAL, 0);
                    return -1;
                }
                zip_stat_t* stat = static_cast<zip_stat_t*>(data);
                zipLibrary().statInit(stat);
                stat->size = size_;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zipLibrary().errorToData(&error_, data, length);
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t offset =
                    zipLibrary().sourceSeekComputeOffset(position_, size_, data, length, &error_);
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
    zip_int64_t read(char* data, zip_uint64_t length) {
        length = std::min<zip_uint64_t>(length, size_ - std::min(position_, size_));
        zip_uint64_t done = 0;
        while (done < length) {
            const zip_uint64_t at = position_ + done;
            if (at < bufferStart_ || at >= bufferStart_ + buffer_.size()) {
                if (!fill(at)) {
                    return -1;
                }
                if (buffer_.empty()) {
                    break;  // the file ended early; libzip reports the short archive
                }
            }
            const zip_uint64_t offset = at - bufferStart_;
            const zip_uint64_t count = std::min<zip_uint64_t>(length - done, buffer_.size() - offset);
            std::memcpy(data + done, buffer_.data() + offset, count);
            done += count;
        }
        position_ += done;
        return static_cast<zip_int64_t>(done);
    }

    bool fill(zip_uint64_t at) {
        buffer_.resize(kBufferSize);
        ssize_t count;
        do {
            count = ::pread(fd_.get(), buffer_.data(), buffer_.size(), static_cast<off_t>(at));
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            zipLibrary().errorSet(&error_, ZIP_ER_READ, errno);
            buffer_.clear();
            return false;
        }
        buffer_.resize(static_cast<std::size_t>(count));
        bufferStart_ = at;
        return true;
    }

    UniqueFd fd_;
    zip_uint64_t size_;
    zip_uint64_t position_ = 0;
    zip_uint64_t bufferStart_ = 0;
    std::vector<char> buffer_;
    zip_error_t error_;
};

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    BufferedFile* file = static_cast<BufferedFile*>(state);
    if (command == ZIP_SOURCE_FREE) {
        std::unique_ptr<BufferedFile> owned(file);  // taken back from libzip, which is done with it
        return 0;
    }
    return file->handle(data, length, command);
}

}  // namespace

zip_source_t* createBufferedZipSource(UniqueFd fd, zip_uint64_t size, zip_error_t* error) {
    auto file = std::make_unique<BufferedFile>(std::move(fd), size);
    zip_source_t* source = zipLibrary().sourceFunctionCreate(callback, file.get(), error);
    if (source) {
        file.release();  // libzip hands it back with ZIP_SOURCE_FREE
    }
    return source;
}

}  // namespace qm

/*
 * Gathers small writes in one fixed buffer and passes them to an owned descriptor. The first error
 * sticks: until a new file is attached or the open one is closed, later writes fail without
 * reaching the file. Because bytes may wait in the buffer, only the result of close tells whether
 * all of them were written.
 */
#include "net/file_output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

FileOutputStream::Buffer::Buffer() : storage_(kBufferSize) {
    setp(storage_.data(), storage_.data() + storage_.size());
}

void FileOutputStream::Buffer::attach(UniqueFd file) {
    close();
    file_ = std::move(file);
    error_ = 0;
    setp(storage_.data(), storage_.data() + storage_.size());
}

int FileOutputStream::Buffer::close() {
    if (!file_) {
        return 0;
    }
    // A failure stays in error_, so the descriptor is still closed and the earlier number wins.
    flushBuffer();
    if (::close(file_.release()) != 0 && error_ == 0) {
        error_ = errno;
    }
    const int error = error_;
    error_ = 0;
    setp(storage_.data(), storage_.data() + storage_.size());
    return error;
}

bool FileOutputStream::Buffer::writeAll(const char* data, std::size_t count) {
    if (!file_ || error_ != 0) {
        if (error_ == 0) {
            error_ = EBADF;
        }
        return false;
    }
    while (count > 0) {
        const ssize_t written = ::write(file_.get(), data, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        // write may accept only part: if it takes 600 of 1000 bytes, the loop continues with the
        // last 400.
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileOutputStream::Buffer::flushBuffer() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // Resetting the pointers first means that bytes the file refuses are dropped, not retried.
    setp(storage_.data(), storage_.data() + storage_.size());
    return pending == 0 || writeAll(storage_.data(), pending);
}

FileOutputStream::Buffer::int_type FileOutputStream::Buffer::overflow(int_type c) {
    if (!flushBuffer()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize FileOutputStream::Buffer::xsputn(const char* data, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    if (size <= room) {
        std::memcpy(pptr(), data, size);
        pbump(static_cast<int>(size));
        return count;
    }
    // Too big for what is left: empty the buffer, then keep small pieces, write big ones directly.
    if (!flushBuffer()) {
        return 0;
    }
    // With 262144 bytes of storage, a piece of 262143 is buffered and one of 262144 is written
    // directly.
    if (size < storage_.size()) {
        std::memcpy(pptr(), data, size);
        pbump(static_cast<int>(size));
        return count;
    }
    return writeAll(data, size) ? count : 0;
}

int FileOutputStream::Buffer::sync() {
    return flushBuffer() ? 0 : -1;
}

FileOutputStream::FileOutputStream() : std::ostream(nullptr) {
    // The base is built before buffer_, so the buffer is set here, which also clears the bad bit
    // left by the null one.
    rdbuf(&buffer_);
}

FileOutputStream::~FileOutputStream() {
    buffer_.close();
}

void FileOutputStream::attach(UniqueFd file) {
    buffer_.attach(std::move(file));
    clear();
}

int FileOutputStream::close() {
    const int error = buffer_.close();
    if (error != 0) {
        setstate(std::ios::badbit);
    }
    return error;
}

}  // namespace qm

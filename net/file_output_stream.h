// FileOutputStream: a byte output stream on a file descriptor it owns, with a buffer large enough that
// a download written in small pieces reaches the disk in few system calls. A failed write sets the
// stream's bad bit and keeps the system error number for the caller's message.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <vector>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

class FileOutputStream : public std::ostream {
  public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    FileOutputStream();
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    // Closes the current file (failures ignored), then writes to `file` from its current offset with
    // the stream's state flags cleared.
    void attach(UniqueFd file);
    bool isOpen() const { return buffer_.isOpen(); }
    // Writes what is buffered and closes the file. Returns 0 when everything reached the file, else
    // the system error number of the first failure (a failed earlier write included).
    int close();

  private:
    class Buffer : public std::streambuf {
      public:
        Buffer();
        void attach(UniqueFd file);
        bool isOpen() const { return file_.valid(); }
        // Flushes and closes; the first error number seen since attach, or 0.
        int close();

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        int sync() override;

      private:
        // Writes the buffered bytes; false (with error_ set) when the file refused them.
        bool flushBuffer();
        bool writeAll(const char* data, std::size_t count);

        UniqueFd file_;
        std::vector<char> storage_;
        int error_ = 0;
    };

    Buffer buffer_;
};

}  // namespace qm

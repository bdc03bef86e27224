// ImmutableFile: marks a file immutable (the file-system attribute that even root cannot override
// without clearing it first), so a test running as root can make a delete fail for real; the mark is
// cleared when the owner goes, through the file it opened, wherever the file has been moved meanwhile.
// ok() is false, with the reason, where the file system or the process's
// capabilities do not allow it; tests then skip visibly.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <cerrno>
#include <cstring>
#include <string>

namespace qm::test {

class ImmutableFile {
  public:
    explicit ImmutableFile(boost::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            reason_ = "cannot open " + path_.string() + ": " + std::strerror(errno);
            return;
        }
        ok_ = setImmutable(true);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    ~ImmutableFile() {
        if (ok_) {
            setImmutable(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }

  private:
    bool setImmutable(bool on) {
        const int fd = fd_;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!done) {
            reason_ = "the immutable attribute cannot be set here: " + std::string(std::strerror(errno));
        }
        return done;
    }

    boost::filesystem::path path_;
    int fd_ = -1;
    bool ok_ = false;
    std::string reason_;
};

}  // namespace qm::test

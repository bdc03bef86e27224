#include "platform/linux/named_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/linux/ignore_sigpipe.h"
#include "platform/linux/message_framing.h"
#include "platform/linux/private_folder.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::wstring systemErrorText(int error) {
    return utf8ToWide(std::strerror(error));
}

std::wstring createFailure(const std::wstring& reason) {
    return L"Could not create named pipe. Error: '" + reason + L"'";
}

std::wstring openFailure(const std::wstring& reason) {
    return L"Could not open named pipe. Error: '" + reason + L"'";
}

// The fifo behind a path-only descriptor, reached again through /proc: opening it this way cannot be
// redirected by whatever lies at the fifo's path by now.
std::string reopenPath(int pathFd) {
    return "/proc/self/fd/" + std::to_string(pathFd);
}

bool validName(std::wstring_view name) {
    return !name.empty() && name.find(L'/') == std::wstring_view::npos &&
           name.find(L'\0') == std::wstring_view::npos;
}

}  // namespace

NamedPipe::NamedPipe() = default;

NamedPipe::~NamedPipe() {
    stopThread();
}

boost::filesystem::path NamedPipe::fifoPath(std::wstring_view name) {
    return privateFolderPath() / wideToUtf8(name);
}

void NamedPipe::create(std::wstring_view name, NamedPipeMode mode) {
    start(name, mode, true);
}

void NamedPipe::open(std::wstring_view name, NamedPipeMode mode) {
    start(name, mode, false);
}

void NamedPipe::close() {
    stopThread();
    std::lock_guard lock(mutex_);
    mode_ = NamedPipeMode::None;
    state_ = NamedPipeState::Closed;
}

void NamedPipe::start(std::wstring_view name, NamedPipeMode mode, bool creating) {
    stopThread();
    ignoreSigpipe();
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        state_ = NamedPipeState::Opening;
    }
    // Made and checked on the owner's thread, which never blocks here: an owner that retries on
    // every poll costs no thread per failed try.
    if (mode != NamedPipeMode::Read && mode != NamedPipeMode::Write) {
        failSetUp(L"Invalid pipe mode");
        return;
    }
    const auto failure = creating ? createFailure : openFailure;
    if (!validName(name)) {
        failSetUp(failure(systemErrorText(EINVAL)));
        return;
    }
    std::wstring problem;
    UniqueFd folder = openPrivateFolder(creating, problem);
    if (!folder) {
        failSetUp(failure(problem));
        return;
    }
    UniqueFd pathFd = prepareFifo(folder.get(), wideToUtf8(name), creating);
    if (!pathFd)
        return;
    std::lock_guard lock(mutex_);
    thread_ = std::thread([this, nameCopy = std::wstring(name), mode, creating, folder = std::move(folder),
                           pathFd = std::move(pathFd)]() mutable {
        try {
            run(nameCopy, mode, creating, folder.get(), std::move(pathFd));
        } catch (const std::exception& e) {
            // Nothing may leave the pipe thread; the pipe ends Closed with the reason.
            {
                std::lock_guard lock(mutex_);
                openingFd_ = -1;
            }
            fail(L"Pipe thread failed: " + utf8ToWide(e.what()));
        }
    });
}

void NamedPipe::stopThread() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        state_ = NamedPipeState::Closed;
        // Opening the fifo both ways never blocks and completes the thread's blocking open, which
        // then sees the state and gives up.
        if (openingFd_ >= 0)
            pokeFd_.reset(::open(reopenPath(openingFd_).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        thread = std::move(thread_);
    }
    wake_.signal();
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(mutex_);
    pokeFd_.reset();
    wake_.drain();
}

void NamedPipe::send(std::string message) {
    if (message.size() > kMaxMessageLength) {
        logWarning(L"Dropping a pipe message of " + std::to_wstring(message.size()) +
                   L" bytes: it is too large");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (mode_ != NamedPipeMode::Write)
            return;
        queue_.push_back(std::move(message));
    }
    wake_.signal();
}

bool NamedPipe::receive(std::string& message) {
    std::lock_guard lock(mutex_);
    if (mode_ != NamedPipeMode::Read || queue_.empty())
        return false;
    message = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

std::wstring NamedPipe::errorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}

void NamedPipe::fail(std::wstring text) {
    bool repeated = false;
    {
        std::lock_guard lock(mutex_);
        state_ = NamedPipeState::Closed;
        errorText_ = text;
        repeated = text == loggedFailure_;
        loggedFailure_ = text;
    }
    if (!repeated)
        logWarning(text);
}

void NamedPipe::failSetUp(std::wstring text) {
    bool logged = false;
    {
        std::lock_guard lock(mutex_);
        state_ = NamedPipeState::Closed;
        errorText_ = text;
        logged = setUpFailureLogged_;
        setUpFailureLogged_ = true;
    }
    // An owner retries on every poll, and whatever stands in the way may change between tries: one
    // line says it, not one per try.
    if (!logged)
        logWarning(text);
}

UniqueFd NamedPipe::prepareFifo(int folder, const std::string& fileName, bool creating) {
    const auto failure = [creating](int error) {
        return creating ? createFailure(systemErrorText(error)) : openFailure(systemErrorText(error));
    };
    if (creating && ::mkfifoat(folder, fileName.c_str(), 0600) != 0 && errno != EEXIST) {
        failSetUp(failure(errno));
        return {};
    }
    // A path-only descriptor of the last element itself: a symbolic link there is not followed.
    UniqueFd pathFd(::openat(folder, fileName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!pathFd) {
        failSetUp(failure(errno));
        return {};
    }
    struct stat info {};
    if (::fstat(pathFd.get(), &info) != 0) {
        failSetUp(failure(errno));
        return {};
    }
    const bool ownFifo = S_ISFIFO(info.st_mode) && info.st_uid == ::geteuid();
    if (creating) {
        // An existing path is taken over only when it is a fifo of ours; it is then made owner-only.
        if (!ownFifo) {
            failSetUp(failure(EEXIST));
            return {};
        }
        if ((info.st_mode & 077) != 0 && ::chmod(reopenPath(pathFd.get()).c_str(), 0600) != 0) {
            failSetUp(failure(errno));
            return {};
        }
    } else if (!ownFifo || (info.st_mode & 077) != 0) {
        failSetUp(failure(S_ISLNK(info.st_mode) ? ELOOP : EPERM));
        return {};
    }
    return pathFd;
}

void NamedPipe::run(const std::wstring& name, NamedPipeMode mode, bool creating, int folder,
                    UniqueFd pathFd) {
    const std::string fileName = wideToUtf8(name);
    const std::wstring aborted = L"Aborted opening pipe '" + name + L"'";
    const std::string fifo = reopenPath(pathFd.get());
    bool stoppedEarly = false;
    {
        std::lock_guard lock(mutex_);
        stoppedEarly = state_ != NamedPipeState::Opening;
        if (!stoppedEarly)
            openingFd_ = pathFd.get();
    }
    if (stoppedEarly) {
        logInfo(aborted);
        return;
    }

    // Waits until the other end has opened the fifo too, or until stopThread opens it.
    const int access = mode == NamedPipeMode::Read ? O_RDONLY : O_WRONLY;
    UniqueFd fd;
    int openError = 0;
    do {
        fd.reset(::open(fifo.c_str(), access | O_CLOEXEC));
        openError = fd ? 0 : errno;
    } while (openError == EINTR);
    {
        std::unique_lock lock(mutex_);
        openingFd_ = -1;
        if (!fd) {
            if (state_ == NamedPipeState::Closed) {
                lock.unlock();
                logInfo(aborted);
            } else {
                lock.unlock();
                failSetUp(openFailure(systemErrorText(openError)));
            }
            return;
        }
    }
    struct stat opened {};
    ::fstat(fd.get(), &opened);
    bool stopped = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ != NamedPipeState::Opening) {
            stopped = true;
        } else {
            state_ = NamedPipeState::Open;
            loggedFailure_.clear();
        }
    }
    if (stopped) {
        logInfo(aborted);
    } else {
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
        if (mode == NamedPipeMode::Read)
            readMessages(fd.get());
        else
            writeMessages(fd.get());
    }

    std::lock_guard lock(mutex_);
    state_ = NamedPipeState::Closed;
    fd.reset();
    if (creating) {
        // Only the fifo this end made and opened; never whatever may have replaced it.
        struct stat current {};
        if (::fstatat(folder, fileName.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            current.st_dev == opened.st_dev && current.st_ino == opened.st_ino)
            ::unlinkat(folder, fileName.c_str(), 0);
    }
}

void NamedPipe::readMessages(int fd) {
    MessageFrameDecoder decoder;
    std::string buffer(64 * 1024, '\0');
    while (state_ == NamedPipeState::Open) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            wake_.drain();
        if (state_ != NamedPipeState::Open)
            return;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // 0: the writing end closed; a message cut short by it is lost.
        if (count <= 0)
            return;
        const bool accepted = decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        {
            // Messages that arrived whole before a refused length are still delivered.
            std::string message;
            std::lock_guard lock(mutex_);
            while (decoder.next(message))
                queue_.push_back(std::move(message));
        }
        if (!accepted) {
            fail(L"Could not read named pipe. Error: 'Message of " +
                 std::to_wstring(*decoder.refusedLength()) + L" bytes exceeds the limit of " +
                 std::to_wstring(kMaxMessageLength) + L" bytes'");
            return;
        }
    }
}

NamedPipe::WriteOutcome NamedPipe::writeAll(int fd, std::string_view bytes, std::size_t& written,
                                            int& error) {
    while (!bytes.empty()) {
        if (state_ != NamedPipeState::Open)
            return WriteOutcome::Stopped;
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN) {
            error = errno;
            return WriteOutcome::Failed;  // EPIPE: no reader any more
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents & POLLIN)
            wake_.drain();
    }
    return WriteOutcome::Written;
}

void NamedPipe::writeMessages(int fd) {
    while (state_ == NamedPipeState::Open) {
        std::string message;
        bool found = false;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                message = std::move(queue_.front());
                queue_.pop_front();
                found = true;
            }
        }
        if (!found) {
            // Idle: send() and stopThread() cut the wait short.
            pollfd wake{wake_.fd(), POLLIN, 0};
            if (::poll(&wake, 1, 100) > 0)
                wake_.drain();
            continue;
        }
        if (state_ != NamedPipeState::Open)
            return;
        std::size_t written = 0;
        int error = 0;
        WriteOutcome outcome =
            writeAll(fd, encodeMessageLength(static_cast<std::uint32_t>(message.size())), written, error);
        if (outcome == WriteOutcome::Written)
            outcome = writeAll(fd, message, written, error);
        if (outcome == WriteOutcome::Stopped)
            return;
        if (outcome == WriteOutcome::Failed) {
            // Nothing of the frame went out: the stream is still in step, only this message is lost.
            if (written == 0)
                continue;
            // Part of a frame is out and the rest never will be: a later reader would take the next
            // message's bytes for the rest of this one, so this end closes instead.
            fail(L"Could not write named pipe. Error: '" + systemErrorText(error) + L"'");
            return;
        }
    }
}

}  // namespace qm

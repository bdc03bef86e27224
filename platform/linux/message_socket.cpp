/*
 * Carries framed messages over one Unix stream socket. listen or connect does the setup on the
 * caller's thread, then start hands the descriptors to a worker thread in run, which takes one
 * peer if listening and moves bytes with readAvailable and writeAvailable. Callers exchange whole
 * messages with it through incoming_ and outgoing_, which mutex_ guards together with the error
 * texts and the stop flag. The descriptors, pendingBytes_ and decoder_ belong to the worker while
 * it runs. close stops and joins it, and listen and connect begin by closing what was open.
 */
#include "platform/linux/message_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/linux/message_framing.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::wstring systemErrorText(int error) {
    return utf8ToWide(std::strerror(error));
}

std::wstring widePath(const std::string& path) {
    return L"'" + utf8ToWide(path) + L"'";
}

std::wstring createFailure(const std::string& path, int error) {
    return L"Could not create socket " + widePath(path) + L". Error: '" + systemErrorText(error) + L"'";
}

std::wstring connectFailure(const std::string& path, const std::wstring& reason) {
    return L"Could not connect to socket " + widePath(path) + L". Error: '" + reason + L"'";
}

// A path through /proc that reaches the file behind descriptor fd (plus an optional name in that
// folder): what is bound or connected through it is exactly the file that was opened and checked,
// whatever lies at the original path by now, and its length does not depend on the folder's.
bool procAddress(int fd, const std::string& leaf, sockaddr_un& address) {
    std::string text = "/proc/self/fd/" + std::to_string(fd);
    if (!leaf.empty())
        text += "/" + leaf;
    // The equal case is refused too because the terminating zero needs a byte. sun_path has 108
    // bytes on Linux, so behind "/proc/self/fd/7/" (16 characters) a name of up to 91 fits.
    if (text.size() >= sizeof address.sun_path)
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool peerCredentials(int socket, ucred& credentials) {
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials;
}

}  // namespace

MessageSocket::MessageSocket() = default;

MessageSocket::~MessageSocket() {
    close();
}

// Brings the object back to a fresh start, so that the error texts read after a failed attempt
// belong to that attempt and not to an earlier one.
void MessageSocket::reopen() {
    close();
    std::lock_guard lock(mutex_);
    writeError_.clear();
    readError_.clear();
    setStateLocked(NamedPipeState::Opening);
}

// Returns true as soon as the socket listens, with the state still Opening; the peer is accepted
// later by the worker, and messages sent until then wait in the queue.
bool MessageSocket::listen(const boost::filesystem::path& path, uid_t peerUid) {
    reopen();
    const std::string text = path.string();
    const auto failed = [&](int error) {
        fail(createFailure(text, error));
        return false;
    };

    // This one descriptor serves bind, the status check and the later removal, so all of them act
    // in the same folder even if its path is renamed meanwhile.
    UniqueFd folder(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return failed(errno);
    const std::string leaf = path.filename().string();
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener)
        return failed(errno);
    // The mode of a socket's inode before bind becomes the mode of its file (less the umask): the
    // file is owner-only from its first moment, without touching the process-wide umask.
    if (::fchmod(listener.get(), 0600) != 0)
        return failed(errno);
    sockaddr_un address{};
    if (leaf.empty() || leaf == "." || leaf == ".." || !procAddress(folder.get(), leaf, address))
        return failed(ENAMETOOLONG);
    // bind does not replace an existing file; it fails with EADDRINUSE when the name is taken.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failed(errno);
    struct stat info {};
    if (::fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    if (!S_ISSOCK(info.st_mode))
        return failed(EEXIST);  // replaced under our feet: not ours to remove
    if ((info.st_mode & 077) != 0) {
        ::unlinkat(folder.get(), leaf.c_str(), 0);
        return failed(EPERM);
    }
    // Recorded before listen is called, because removeSocketFile needs the folder, name, device
    // and inode to clean up if that fails.
    folder_ = std::move(folder);
    leaf_ = leaf;
    socketDevice_ = info.st_dev;
    socketInode_ = info.st_ino;
    if (::listen(listener.get(), 4) != 0) {
        // Saved first, since the system calls in removeSocketFile may overwrite errno.
        const int error = errno;
        removeSocketFile();
        return failed(error);
    }
    path_ = text;
    peerUid_ = peerUid;
    start(std::move(listener), {});
    return true;
}

// Checks the file at path before connecting and the process behind it afterwards; any mismatch
// ends in failed, which closes the state and records the reason. On success the state is Open at
// once.
bool MessageSocket::connect(const boost::filesystem::path& path, pid_t peerPid) {
    reopen();
    const std::string text = path.string();
    const auto failed = [&](const std::wstring& reason) {
        fail(connectFailure(text, reason));
        return false;
    };
    const std::wstring process = L"process " + std::to_wstring(peerPid);

    // /proc/<pid> belongs to the user the process runs as.
    struct stat processInfo {};
    if (peerPid <= 0 || ::stat(("/proc/" + std::to_string(peerPid)).c_str(), &processInfo) != 0)
        return failed(process + L" not found");

    // O_PATH gives a handle without opening the socket for reading, which open cannot do. Together
    // with O_NOFOLLOW it yields a final symbolic link itself, which the type test below then
    // refuses.
    UniqueFd file(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return failed(systemErrorText(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return failed(systemErrorText(errno));
    if (!S_ISSOCK(info.st_mode))
        return failed(L"not a socket");
    if (info.st_uid != processInfo.st_uid)
        return failed(L"owned by user " + std::to_wstring(info.st_uid) + L", but " + process +
                      L" runs as user " + std::to_wstring(processInfo.st_uid));
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return failed(L"writable by group or others");

    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection)
        return failed(systemErrorText(errno));
    sockaddr_un address{};
    if (!procAddress(file.get(), {}, address))
        return failed(systemErrorText(ENAMETOOLONG));
    int result;
    // A non-blocking connect on a Unix socket does not stay in progress: it succeeds or fails at
    // once, with EAGAIN when the listener's backlog is full. Only an interruption is tried again.
    do {
        result = ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return failed(systemErrorText(errno));
    // The credentials the listener had when it started listening: a process that merely put its own
    // socket at the path is not the expected process, even when it runs as the same user.
    ucred peer{};
    if (!peerCredentials(connection.get(), peer))
        return failed(systemErrorText(errno));
    if (peer.pid != peerPid)
        return failed(L"the socket is served by process " + std::to_wstring(peer.pid) + L", not by " +
                      process);
    path_ = text;
    peerUid_ = peer.uid;
    start({}, std::move(connection));
    return true;
}

// Takes either a listener or a connection, and that choice sets the first state. No worker may be
// running: both callers went through reopen, which joined the old one, so the worker's fields can
// be set here without the lock.
void MessageSocket::start(UniqueFd listener, UniqueFd connection) {
    listener_ = std::move(listener);
    connection_ = std::move(connection);
    pendingBytes_.clear();
    pendingOffset_ = 0;
    decoder_ = MessageFrameDecoder();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    setStateLocked(connection_ ? NamedPipeState::Open : NamedPipeState::Opening);
    thread_ = std::thread([this] { run(); });
}

void MessageSocket::close() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Moved out so that the join happens without the lock; run needs mutex_ to see the stop
        // flag and to finish, and would otherwise never end.
        thread = std::move(thread_);
    }
    wake_.signal();
    if (thread.joinable())
        thread.join();
    // Without a thread (a failed setup) nothing else owns these.
    connection_.reset();
    if (listener_)
        removeSocketFile();
    listener_.reset();
    folder_.reset();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    // Messages received but not yet fetched are dropped here, so a caller who wants them must call
    // receive before close.
    incoming_.clear();
    outgoing_.clear();
    setStateLocked(NamedPipeState::Closed);
}

// Only queues the message; a later write failure shows in the state and writeErrorText. The length
// limit matches what a decoder accepts, and keeps the 32-bit cast in writeAvailable exact. When
// the state is Closed the message is dropped.
void MessageSocket::send(std::string message) {
    if (message.size() > kMaxMessageLength) {
        logWarning(L"Message of " + std::to_wstring(message.size()) + L" bytes not sent: longer than " +
                   std::to_wstring(kMaxMessageLength) + L" bytes");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (state_.load() == NamedPipeState::Closed)
            return;
        outgoing_.push_back(std::move(message));
    }
    wake_.signal();
}

// Does not look at the state: what arrived before the peer hung up can still be fetched
// afterwards.
bool MessageSocket::receive(std::string& message) {
    std::lock_guard lock(mutex_);
    if (incoming_.empty())
        return false;
    message = std::move(incoming_.front());
    incoming_.pop_front();
    return true;
}

// Tells whether a message is waiting without taking it. False means a timeout or a closed socket
// with nothing left; a closed socket with messages still queued gives true.
bool MessageSocket::waitForMessage(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout,
                      [&] { return !incoming_.empty() || state_.load() == NamedPipeState::Closed; });
    return !incoming_.empty();
}

std::wstring MessageSocket::writeErrorText() const {
    std::lock_guard lock(mutex_);
    return writeError_;
}

std::wstring MessageSocket::readErrorText() const {
    std::lock_guard lock(mutex_);
    return readError_;
}

// Takes mutex_ itself, so callers must not hold it. Both texts are set because a failed setup
// stops reading and writing alike.
void MessageSocket::fail(const std::wstring& text) {
    {
        std::lock_guard lock(mutex_);
        writeError_ = text;
        readError_ = text;
        setStateLocked(NamedPipeState::Closed);
    }
    logWarning(text);
}

// The caller holds mutex_. Without it a waiter could test the old state, miss this notification
// and sleep until its timeout.
void MessageSocket::setStateLocked(NamedPipeState state) {
    state_.store(state);
    changed_.notify_all();
}

// The worker's loop: each pass sleeps in poll, then handles a stop request, a new peer, incoming
// data and queued output, in that order. Leaving the loop for whatever reason leads through the
// same cleanup.
void MessageSocket::run() {
    for (;;) {
        std::array<pollfd, 2> fds{};
        fds[0] = {wake_.fd(), POLLIN, 0};
        nfds_t count = 1;
        if (listener_) {
            fds[count++] = {listener_.get(), POLLIN, 0};
        } else if (connection_) {
            // POLLOUT is requested only while bytes are left over. An idle socket is nearly always
            // writable, so asking each time would make poll return at once and the loop spin.
            const short writable = pendingOffset_ < pendingBytes_.size() ? POLLOUT : 0;
            fds[count++] = {connection_.get(), static_cast<short>(POLLIN | writable), 0};
        }
        // An interrupted poll just goes on: revents still holds the zeros set above, so nothing is
        // taken for ready.
        if (::poll(fds.data(), count, -1) < 0 && errno != EINTR)
            break;
        // Drained before the stop flag and the queue are looked at, so that a signal arriving
        // after this point ends the next poll and is not lost.
        wake_.drain();
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
        }
        if (listener_) {
            if (fds[1].revents != 0 && !acceptPeer())
                break;
            if (listener_)
                continue;  // still waiting for the peer
            // A peer just taken: what was queued while Opening goes out now.
        } else if (!connection_) {
            // A hang-up or error also goes to readAvailable, which first collects the data still
            // buffered and then meets the end or the error.
            break;
        } else if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !readAvailable()) {
            break;
        }
        // Tried on each pass without waiting for POLLOUT, since a fresh message usually fits into
        // the socket buffer right away.
        if (!writeAvailable())
            break;
    }
    bool stopping;
    {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
    }
    // Closing on purpose: what is queued (the "term" of a closing client) still goes out when the
    // socket takes it at once.
    if (stopping && connection_ && state_.load() == NamedPipeState::Open)
        writeAvailable();
    connection_.reset();
    if (listener_)
        removeSocketFile();
    listener_.reset();
    std::lock_guard lock(mutex_);
    // Set last, so that whoever sees Closed from here finds the descriptors released and the
    // socket file dealt with.
    setStateLocked(NamedPipeState::Closed);
}

// True means carry on, whether a peer was taken or none is there yet; false means that the
// listener failed. The loop goes through the waiting connections until one is accepted or accept4
// reports EAGAIN.
bool MessageSocket::acceptPeer() {
    for (;;) {
        UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return true;
            // ECONNABORTED concerns only one client that gave up before it was accepted; the
            // listener still works.
            if (error == EINTR || error == ECONNABORTED)
                continue;
            fail(L"Could not accept on socket " + widePath(path_) + L". Error: '" + systemErrorText(error) +
                 L"'");
            return false;
        }
        ucred peer{};
        if (!peerCredentials(connection.get(), peer) || peer.uid != peerUid_) {
            logWarning(L"Refused a connection to socket " + widePath(path_) + L" from process " +
                       std::to_wstring(peer.pid) + L" of user " + std::to_wstring(peer.uid));
            continue;
        }
        // One peer is all this socket serves. Dropping the file and the listener stops further
        // connections, and the empty listener_ makes run poll the connection from now on.
        connection_ = std::move(connection);
        removeSocketFile();
        listener_.reset();
        std::lock_guard lock(mutex_);
        if (state_.load() == NamedPipeState::Opening)
            setStateLocked(NamedPipeState::Open);
        return true;
    }
}

// Reads until the socket is empty (true) or the connection is finished (false). An orderly end by
// the peer leaves readError_ untouched, so an empty text tells it from a failure.
bool MessageSocket::readAvailable() {
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t received = ::recv(connection_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received == 0)
            return false;  // the peer closed its end
        if (received < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return true;
            if (error == EINTR)
                continue;
            std::lock_guard lock(mutex_);
            readError_ = L"Could not read from socket. Error: '" + systemErrorText(error) + L"'";
            return false;
        }
        const bool accepted =
            decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
        std::string message;
        std::lock_guard lock(mutex_);
        bool any = false;
        // Runs before accepted is tested, so that whole messages which came ahead of a refused
        // length are still delivered.
        while (decoder_.next(message)) {
            incoming_.push_back(std::move(message));
            any = true;
        }
        if (any)
            changed_.notify_all();
        if (!accepted) {
            readError_ = L"Refused a message of " + std::to_wstring(decoder_.refusedLength().value_or(0)) +
                         L" bytes (the limit is " + std::to_wstring(kMaxMessageLength) + L")";
            return false;
        }
    }
}

// Moves the queued messages into pendingBytes_ as frames under the lock, then sends without it, so
// that callers of send are not held up by the socket.
bool MessageSocket::writeAvailable() {
    {
        std::lock_guard lock(mutex_);
        while (!outgoing_.empty()) {
            if (pendingOffset_ == pendingBytes_.size()) {
                pendingBytes_.clear();
                pendingOffset_ = 0;
            }
            // New frames go behind the unsent rest, which keeps the order. Messages of 3 and 5
            // bytes make 4 + 3 + 4 + 5 = 16 bytes; if the socket takes 10, the next call continues
            // at offset 10, the last length byte of the second message.
            pendingBytes_ += encodeMessageLength(static_cast<std::uint32_t>(outgoing_.front().size()));
            pendingBytes_ += outgoing_.front();
            outgoing_.pop_front();
        }
    }
    while (pendingOffset_ < pendingBytes_.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return EPIPE here and not raise SIGPIPE.
        const ssize_t sent = ::send(connection_.get(), pendingBytes_.data() + pendingOffset_,
                                    pendingBytes_.size() - pendingOffset_, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            // The socket is full, which is no failure: the offset stays short of the end, and run
            // therefore asks poll for POLLOUT.
            if (error == EAGAIN || error == EWOULDBLOCK)
                return true;
            if (error == EINTR)
                continue;
            std::lock_guard lock(mutex_);
            writeError_ = L"Could not write to socket. Error: '" + systemErrorText(error) + L"'";
            return false;
        }
        pendingOffset_ += static_cast<std::size_t>(sent);
    }
    pendingBytes_.clear();
    pendingOffset_ = 0;
    return true;
}

void MessageSocket::removeSocketFile() {
    if (!folder_)
        return;
    // Only the file this end made: a file put there since is not ours to remove.
    struct stat info {};
    if (::fstatat(folder_.get(), leaf_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == socketDevice_ && info.st_ino == socketInode_)
        ::unlinkat(folder_.get(), leaf_.c_str(), 0);
    // Marks the removal as done: a further call finds no folder and returns at once.
    folder_.reset();
}

}  // namespace qm

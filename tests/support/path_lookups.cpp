/*
 * Counts the path system calls a function makes, and the names in their paths, by running it in a
 * forked child under a seccomp filter. The filter holds each chosen call and notifies a counting
 * thread, which reads the path, adds to the totals and lets the call go on. The child then sends a
 * Report through a pipe, and the parent turns it into a PathLookups. The order in the child
 * matters: thread first, then filter, then listener number, then the function.
 */
#include "tests/support/path_lookups.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/forked_child.h"

namespace qm::test {

#if !defined(__x86_64__)

// The function is not run here; the caller learns why from unavailable.
PathLookups countPathLookups(const std::function<void()>&) {
    PathLookups result;
    result.unavailable = "the seccomp filter's system-call list covers x86-64 only";
    return result;
}

#else

namespace {

// x86-64 system call numbers. The filter lets every call of another ABI through uncounted: i386
// calls (another audit architecture) and x32 calls (numbers with __X32_SYSCALL_BIT), which this
// 64-bit program does not make.
// Calls that take a path as their first argument, and "at" calls that take it second.
constexpr std::array kPathFirst = {SYS_open,   SYS_stat,   SYS_lstat,  SYS_access,  SYS_readlink,
                                   SYS_chmod,  SYS_chown,  SYS_lchown, SYS_mkdir,   SYS_rmdir,
                                   SYS_unlink, SYS_rename, SYS_creat,  SYS_truncate};
// Calls that take two paths, such as the renames, are counted once, by their first path.
constexpr std::array kPathSecond = {
    SYS_openat,   SYS_newfstatat, SYS_statx,    SYS_faccessat, SYS_faccessat2, SYS_readlinkat, SYS_fchmodat,
    SYS_fchownat, SYS_mkdirat,    SYS_unlinkat, SYS_renameat,  SYS_renameat2,  SYS_openat2};

bool takesPathSecond(long number) {
    for (const long call : kPathSecond)
        if (call == number)
            return true;
    return false;
}

// BPF_STMT expands to a bare initialiser list; returning it from a function gives it the type that
// push_back needs.
sock_filter statement(unsigned short code, unsigned int k) {
    return BPF_STMT(code, k);
}

sock_filter jump(unsigned short code, unsigned int k, unsigned char taken, unsigned char notTaken) {
    return BPF_JUMP(code, k, taken, notTaken);
}

// Notifies every path call of the first kind, and those of the second kind given AT_FDCWD.
std::vector<sock_filter> filterProgram() {
    std::vector<sock_filter> program;
    // With 14 and 13 calls, the comparisons fill places 3 to 29, allow is 30, checkFd 31 and
    // notify 34. A change in the order of the instructions below must be matched here.
    const std::size_t calls = kPathFirst.size() + kPathSecond.size();
    const std::size_t allow = 3 + calls;  // then: allow, load fd, compare fd, allow, notify
    const std::size_t checkFd = allow + 1;
    const std::size_t notify = allow + 4;
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    // Jumps count from the next instruction: this one stands at place 1, so a skip of 30 - 2 = 28
    // lands on place 30, allow.
    program.push_back(
        jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, static_cast<unsigned char>(allow - 2)));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // The program's size is the place of the instruction being added. The first comparison, at
    // place 3, skips 34 - 3 - 1 = 30 and lands on notify. Offsets are single bytes, so the lists
    // cannot grow past 255 steps.
    for (const long call : kPathFirst)
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call),
                               static_cast<unsigned char>(notify - program.size() - 1), 0));
    for (const long call : kPathSecond)
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call),
                               static_cast<unsigned char>(checkFd - program.size() - 1), 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // Loads 32 bits, the low half of the argument on this little-endian machine, which is all an
    // int descriptor uses.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    // A match skips the allow that follows; a call relative to a real folder descriptor passes
    // uncounted.
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(AT_FDCWD), 1, 0));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    return program;
}

std::size_t componentsOf(const char* path) {
    std::size_t count = 0;
    bool inName = false;
    for (; *path != '\0'; ++path) {
        // A name starts where a character other than a slash follows a slash or the start:
        // "/usr//lib/" gives 2, and "/" or an empty path gives 0. "." and ".." count as names.
        if (*path != '/' && !inName)
            ++count;
        inName = *path != '/';
    }
    return count;
}

// What the child reports: the counts, or the step that could not be set up and its error number.
enum class FailedStep { None, NoNewPrivileges, Listener, Continue };

// Crosses the pipe as raw bytes between two copies of one program, so it must hold plain values,
// with no pointers or strings.
struct Report {
    FailedStep failed = FailedStep::None;
    int error = 0;
    std::size_t calls = 0;
    std::size_t components = 0;
};

std::string reasonFor(const Report& report) {
    const std::string prefix = "no seccomp user-notification listener to count with: ";
    const std::string error = std::strerror(report.error);
    switch (report.failed) {
        case FailedStep::NoNewPrivileges:
            return prefix + "prctl(PR_SET_NO_NEW_PRIVS): " + error;
        case FailedStep::Continue:
            return prefix + "the kernel cannot let a notified call go on (kernels before 5.5): " + error;
        case FailedStep::Listener:
            // Left for below, where the error number adds a likely cause.
            break;
        case FailedStep::None:
            return {};
    }
    std::string reason = prefix + "seccomp(SECCOMP_FILTER_FLAG_NEW_LISTENER): " + error;
    if (report.error == EBUSY)
        reason += " (the process is already under a filter with a listener)";
    else if (report.error == EINVAL)
        reason += " (a kernel before 5.0 or without seccomp filters)";
    else if (report.error == EPERM || report.error == EACCES || report.error == ENOSYS)
        reason += " (a filter this process is under forbids it)";
    return reason;
}

bool writeReport(int fd, const Report& report) {
    return ::write(fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
}

}  // namespace

PathLookups countPathLookups(const std::function<void()>& body) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    const UniqueFd reportRead(report[0]);
    UniqueFd reportWrite(report[1]);
    // An installed filter cannot be removed, so it goes on a child that ends with the count.
    ForkedChild child = forkChild([&] {
        std::atomic<int> listener{-1};
        std::atomic<std::size_t> calls{0};
        std::atomic<std::size_t> components{0};
        // The counting thread is started before the filter, which therefore does not apply to it.
        std::thread counter([&] {
            // The filter's descriptor exists only after the thread has started, so the thread
            // waits for its number.
            while (listener.load() < 0)
                std::this_thread::yield();
            for (;;) {
                // The kernel refuses a request structure that is not zeroed, so each round makes a
                // new one.
                seccomp_notif request{};
                if (::ioctl(listener.load(), SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
                    continue;
                const int argument = takesPathSecond(request.data.nr) ? 1 : 0;
                // The caller is this very process, waiting in the call: its memory is ours to read.
                if (const char* path = reinterpret_cast<const char*>(request.data.args[argument]))
                    components += componentsOf(path);
                // Counted before the answer is sent, while the caller still waits, so the totals
                // are complete when the function returns. A null path counts as a call with no
                // names.
                ++calls;
                seccomp_notif_resp response{};
                response.id = request.id;
                // The kernel then carries out the call itself, so the function gets the real
                // result.
                response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                if (::ioctl(listener.load(), SECCOMP_IOCTL_NOTIF_SEND, &response) != 0 && errno == EINVAL) {
                    // The flag is unknown: the waiting call can never go on, so the child ends here.
                    writeReport(reportWrite.get(), Report{FailedStep::Continue, EINVAL, 0, 0});
                    ::_exit(6);
                }
            }
        });
        // The thread loops for good and could never be joined.
        counter.detach();
        std::vector<sock_filter> program = filterProgram();
        const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
        // Without this, installing a filter needs the CAP_SYS_ADMIN privilege.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
            writeReport(reportWrite.get(), Report{FailedStep::NoNewPrivileges, errno, 0, 0});
            return 3;
        }
        const long fd =
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
        if (fd < 0) {
            writeReport(reportWrite.get(), Report{FailedStep::Listener, errno, 0, 0});
            return 4;
        }
        // Releases the counting thread. Threads started by the function inherit the filter, so
        // their calls count too.
        listener = static_cast<int>(fd);
        body();
        // write is in neither list, so sending the report is not held or counted.
        return writeReport(reportWrite.get(), Report{FailedStep::None, 0, calls.load(), components.load()})
                   ? 0
                   : 5;
    });
    // With the parent's copy closed, the read below ends even if the child dies without a report.
    reportWrite.reset();
    Report told;
    const bool reported = ::read(reportRead.get(), &told, sizeof told) == static_cast<ssize_t>(sizeof told);
    const int status = child.wait();
    PathLookups result;
    if (reported && told.failed != FailedStep::None) {
        result.unavailable = reasonFor(told);
        return result;
    }
    // A function that ends the child early leaves no report, so this is false and the counts stay
    // zero.
    result.ran = status == 0 && reported;
    result.calls = told.calls;
    result.components = told.components;
    return result;
}

#endif

}  // namespace qm::test

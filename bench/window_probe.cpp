// Watches a program's window on an X display from outside, for the side-by-side window scripts. It
// starts the program, finds its first mapped top-level window and polls a few rows of it until they
// show something other than black: that is the first drawn frame (the display must have a black
// root, as Xvfb -br has). Then, by mode:
//
//   window_probe first-frame -- PROGRAM [ARGUMENT...]
//       prints "first-frame MS": milliseconds from just before the exec to the first drawn frame.
//   window_probe idle SETTLE SECONDS -- PROGRAM [ARGUMENT...]
//       waits SETTLE seconds after the first frame, then watches SECONDS seconds and prints
//       "idle CPU_PERCENT SWITCHES_PER_S BUSIEST_THREAD BUSIEST_SWITCHES_PER_S": the CPU time of all
//       the program's threads over the wall time, and their context switches per second, in total
//       and of the thread that switched most. The totals count every thread that ran within the
//       SECONDS, those that started or ended within them too (a worker that lives between two
//       samples): they come from the kernel's task-clock and context-switch counters, opened on
//       every thread at the start and inherited by every thread made after it. Then one line per
//       thread that switched at all, most first: "thread NAME@WAIT VOLUNTARY_PER_S
//       INVOLUNTARY_PER_S CPU_PERCENT" (switches from /proc/PID/task, CPU from the thread's own
//       task-clock counter; a voluntary switch is the thread going to sleep: each one is a wake-up;
//       an involuntary one is the thread being preempted; WAIT is the system call the thread sleeps
//       in at the end). Threads that were not alive at the end are one line, "thread ended@-", with
//       the rest of the totals: all its switches count as wake-ups there.
//
// Either way the window is then asked to close as a window manager would (WM_DELETE_WINDOW) and the
// program is waited for; one that has not ended 10 s later is killed. Exit status 1 when no frame
// was seen within 30 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;  // a window that goes away between two requests is expected
}

std::set<Window> topLevelWindows(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::set<Window> result;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        result.insert(children, children + count);
        XFree(children);
    }
    return result;
}

// A window that was not there before the start, mapped and larger than a placeholder.
Window findShownWindow(Display* display, std::set<Window> const& before) {
    for (Window window : topLevelWindows(display)) {
        XWindowAttributes attributes{};
        if (before.count(window) == 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.width > 8 && attributes.height > 8) {
            return window;
        }
    }
    return 0;
}

// Whether any pixel of three rows (at a quarter, half and three quarters of the height) is not black.
bool showsSomething(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    for (int quarter = 1; quarter <= 3; ++quarter) {
        XImage* row = XGetImage(display, window, 0, attributes.height * quarter / 4,
                                unsigned(attributes.width), 1, AllPlanes, ZPixmap);
        if (row == nullptr) {
            continue;
        }
        bool drawn = false;
        for (int x = 0; x < attributes.width && !drawn; ++x) {
            drawn = (XGetPixel(row, x, 0) & 0xFFFFFFu) != 0;
        }
        XDestroyImage(row);
        if (drawn) {
            return true;
        }
    }
    return false;
}

// What a sleeping thread waits in, from /proc/.../syscall: tells apart threads of one name.
std::string waitingIn(std::filesystem::path const& task) {
    std::string number;
    std::ifstream(task / "syscall") >> number;
    static std::map<std::string, std::string> const names = {
        {"7", "poll"},    {"202", "futex"}, {"257", "openat"},    {"232", "epoll_wait"},
        {"271", "ppoll"}, {"0", "read"},    {"230", "nanosleep"}, {"running", "running"}};
    auto const found = names.find(number);
    return found != names.end() ? found->second : number.empty() ? "gone" : "syscall" + number;
}

struct ThreadSample {
    std::string name;
    unsigned long long cpuNs = 0;
    unsigned long long voluntary = 0;
    unsigned long long involuntary = 0;
};

std::map<int, ThreadSample> sampleThreads(pid_t pid) {
    std::map<int, ThreadSample> result;
    std::error_code error;
    std::filesystem::path const tasks = "/proc/" + std::to_string(pid) + "/task";
    for (auto const& entry : std::filesystem::directory_iterator(tasks, error)) {
        ThreadSample sample;
        std::ifstream(entry.path() / "schedstat") >> sample.cpuNs;
        std::getline(std::ifstream(entry.path() / "comm"), sample.name);
        sample.name += "@" + waitingIn(entry.path());
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                sample.voluntary = std::stoull(line.substr(line.find(':') + 1));
            } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                sample.involuntary = std::stoull(line.substr(line.find(':') + 1));
            }
        }
        result[std::stoi(entry.path().filename().string())] = sample;
    }
    return result;
}

// The kernel's counters of a program's threads, from now on: one task-clock and one context-switch
// counter per thread alive now, each inherited by the threads that thread makes later and summing
// theirs when they end; and a task-clock counter of each of those threads alone, so that a thread's
// own CPU time is on the same clock as the totals (the scheduler's run time in /proc also counts the
// switches, which for a thread that wakes often is a quarter more). Threads made between the listing
// and the opening are missed; the probe starts after SETTLE seconds, when a program's threads are made.
class ProcessCounters {
  public:
    explicit ProcessCounters(pid_t pid) {
        std::error_code error;
        for (auto const& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            int const tid = std::stoi(entry.path().filename().string());
            fds_.push_back(open(tid, PERF_COUNT_SW_TASK_CLOCK, true, clocks_));
            fds_.push_back(open(tid, PERF_COUNT_SW_CONTEXT_SWITCHES, true, switches_));
            std::vector<int> own;
            fds_.push_back(open(tid, PERF_COUNT_SW_TASK_CLOCK, false, own));
            if (!own.empty()) {
                ownClocks_[tid] = own.front();
            }
        }
    }
    ~ProcessCounters() {
        for (int fd : fds_) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    ProcessCounters(ProcessCounters const&) = delete;
    ProcessCounters& operator=(ProcessCounters const&) = delete;

    unsigned long long cpuNs() const { return sum(clocks_); }
    unsigned long long switches() const { return sum(switches_); }
    // The thread's own CPU time, if it was there at the start.
    std::optional<unsigned long long> ownCpuNs(int tid) const {
        auto const found = ownClocks_.find(tid);
        if (found == ownClocks_.end()) {
            return std::nullopt;
        }
        return sum({found->second});
    }

  private:
    static int open(int tid, unsigned long long config, bool inherit, std::vector<int>& into) {
        perf_event_attr attributes{};
        attributes.size = sizeof attributes;
        attributes.type = PERF_TYPE_SOFTWARE;
        attributes.config = config;
        attributes.inherit = inherit ? 1 : 0;
        long const fd = syscall(SYS_perf_event_open, &attributes, tid, -1, -1, PERF_FLAG_FD_CLOEXEC);
        if (fd < 0) {
            // A thread that ended meanwhile is not an error; no permission is.
            if (errno == ESRCH) {
                return -1;
            }
            std::perror("window_probe: perf_event_open (root, or kernel.perf_event_paranoid at most 1)");
            std::exit(2);
        }
        into.push_back(int(fd));
        return int(fd);
    }
    static unsigned long long sum(std::vector<int> const& fds) {
        unsigned long long total = 0;
        for (int fd : fds) {
            unsigned long long value = 0;
            if (read(fd, &value, sizeof value) == ssize_t(sizeof value)) {
                total += value;
            }
        }
        return total;
    }

    std::vector<int> fds_;
    std::vector<int> clocks_;
    std::vector<int> switches_;
    std::map<int, int> ownClocks_;
};

void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void endProgram(Display* display, Window window, pid_t pid) {
    if (window != 0) {
        askToClose(display, window);
    }
    auto const deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "window_probe: the program did not end; killed\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int usage() {
    std::fprintf(stderr,
                 "usage: window_probe first-frame -- PROGRAM [ARGUMENT...]\n"
                 "       window_probe idle SETTLE SECONDS -- PROGRAM [ARGUMENT...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    bool const idle = std::strcmp(argv[1], "idle") == 0;
    if (!idle && std::strcmp(argv[1], "first-frame") != 0) {
        return usage();
    }
    int const separator = idle ? 4 : 2;
    if (argc <= separator + 1 || std::strcmp(argv[separator], "--") != 0) {
        return usage();
    }
    double const settle = idle ? std::atof(argv[2]) : 0;
    double const seconds = idle ? std::atof(argv[3]) : 0;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);
    std::set<Window> const before = topLevelWindows(display);

    auto const start = Clock::now();
    pid_t const pid = fork();
    if (pid == 0) {
        execvp(argv[separator + 1], argv + separator + 1);
        std::perror("window_probe: exec");
        _exit(127);
    }
    Window window = 0;
    auto const deadline = start + std::chrono::seconds(30);
    bool drawn = false;
    while (!drawn && Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "window_probe: the program ended before it showed a frame\n");
            return 1;
        }
        // Looked for again each time: a program may replace its first window.
        window = findShownWindow(display, before);
        drawn = window != 0 && showsSomething(display, window);
        if (!drawn) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    auto const firstFrame = Clock::now();
    if (!drawn) {
        std::fprintf(stderr, "window_probe: no frame within 30 s\n");
        endProgram(display, window, pid);
        return 1;
    }
    if (!idle) {
        std::printf("first-frame %.1f\n",
                    std::chrono::duration<double, std::milli>(firstFrame - start).count());
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        ProcessCounters const counters(pid);
        auto const from = sampleThreads(pid);
        auto const wallFrom = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        auto const to = sampleThreads(pid);
        unsigned long long const cpuNs = counters.cpuNs();
        unsigned long long const switches = counters.switches();
        double const wall = std::chrono::duration<double>(Clock::now() - wallFrom).count();
        unsigned long long liveCpuNs = 0, liveSwitches = 0;
        std::multimap<unsigned long long, ThreadSample, std::greater<>> threads;  // by switches, most first
        for (auto const& [tid, sample] : to) {
            auto const earlier = from.find(tid);
            ThreadSample const base = earlier == from.end() ? ThreadSample{} : earlier->second;
            // A thread made within the SECONDS has no counter of its own: its run time stands in.
            std::optional<unsigned long long> const ownCpuNs = counters.ownCpuNs(tid);
            ThreadSample change{sample.name, ownCpuNs ? *ownCpuNs : sample.cpuNs - base.cpuNs,
                                sample.voluntary - base.voluntary, sample.involuntary - base.involuntary};
            for (char& c : change.name) {
                c = c == ' ' ? '_' : c;
            }
            liveCpuNs += change.cpuNs;
            liveSwitches += change.voluntary + change.involuntary;
            if (change.voluntary + change.involuntary > 0) {
                threads.emplace(change.voluntary + change.involuntary, change);
            }
        }
        // The two readings are a moment apart: a small negative rest is that moment, not a thread.
        if (switches > liveSwitches) {
            ThreadSample const ended{"ended@-", cpuNs > liveCpuNs ? cpuNs - liveCpuNs : 0,
                                     switches - liveSwitches, 0};
            threads.emplace(ended.voluntary, ended);
        }
        auto const busiest = threads.empty() ? threads.end() : threads.begin();
        std::printf("idle %.4f %.1f %s %.1f\n", 100.0 * double(cpuNs) / 1e9 / wall, double(switches) / wall,
                    busiest == threads.end() ? "-" : busiest->second.name.c_str(),
                    busiest == threads.end() ? 0.0 : double(busiest->first) / wall);
        for (auto const& [count, thread] : threads) {
            std::printf("thread %s %.2f %.2f %.4f\n", thread.name.c_str(), double(thread.voluntary) / wall,
                        double(thread.involuntary) / wall, 100.0 * double(thread.cpuNs) / 1e9 / wall);
        }
    }
    std::fflush(stdout);
    endProgram(display, window, pid);
    XCloseDisplay(display);
    return 0;
}

/*
 * Times two sides of a benchmark in alternating pairs, prints their medians and per-pair ratios,
 * reads the process's memory from /proc, and manages scratch folders and fonts. Timings flow from
 * the runners as vectors of seconds, in which index i is the same pair on both sides, into the
 * printing functions, which convert to milliseconds. The scratch folders share one fixed table and
 * a count. Normal exit, signals and termination each take the count and set it to zero before
 * removing anything, so whichever comes first does the work.
 */
#include "bench/side_by_side.h"

#include <fontconfig/fontconfig.h>

#include <limits.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sdk/src/common/util/resource.h"

namespace qm::bench {

namespace {

// The kernel writes these fields in kB, so the number is scaled to bytes: "VmRSS:  2048 kB" gives
// 2097152. strtoull skips the blanks before the number and stops at the unit. A missing field or
// an unreadable file gives 0.
std::size_t statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::size_t(std::strtoull(line.c_str() + prefix.size(), nullptr, 10)) * 1024;
    }
    return 0;
}

}  // namespace

namespace {

// Needs a reference time for every project time, since the loop is bounded by the project's side
// alone.
std::vector<double> ratiosOf(const PairResult& result) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < result.project.size(); ++i)
        ratios.push_back(result.project[i] / result.reference[i]);
    return ratios;
}

}  // namespace

// Takes its own copy because sorting would break the pairing by index in the caller's vectors. {4,
// 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double medianRatio(const PairResult& result) {
    return median(ratiosOf(result));
}

PairResult runInterleaved(int pairs, int warmup, const TimedRun& project, const TimedRun& reference) {
    for (int i = 0; i < warmup; ++i) {
        (void)project();
        (void)reference();
    }
    PairResult result;
    for (int i = 0; i < pairs; ++i) {
        // Changing who goes first keeps a lasting effect of position, such as a warmed cache, from
        // favouring one side. With 15 pairs the project leads in 8 and the reference in 7.
        if (i % 2 == 0) {
            result.project.push_back(project());
            result.reference.push_back(reference());
        } else {
            result.reference.push_back(reference());
            result.project.push_back(project());
        }
    }
    return result;
}

std::vector<double> runAlone(int runs, int warmup, const TimedRun& run) {
    for (int i = 0; i < warmup; ++i)
        (void)run();
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i)
        seconds.push_back(run());
    return seconds;
}

// Needs at least one run: the minimum, the maximum and the median all read an element.
void printAlone(const std::string& name, const std::vector<double>& seconds) {
    std::printf("%-34s runs  %2zu  project min %.1f median %.1f max %.1f ms  (no reference)\n", name.c_str(),
                seconds.size(), *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                median(seconds) * 1e3, *std::max_element(seconds.begin(), seconds.end()) * 1e3);
    std::fflush(stdout);
}

void printPairs(const std::string& name, const PairResult& result) {
    // The ratio is taken within each pair, so it can differ from the ratio of the printed medians:
    // project 10, 20, 30 against reference 10, 10, 30 has medians 20 and 10, but a median ratio of
    // 1.
    const std::vector<double> ratios = ratiosOf(result);
    std::printf(
        "%-34s pairs %2zu  project %9.1f ms  reference %8.1f ms  ratio min %6.2f median %6.2f max %6.2f\n",
        name.c_str(), ratios.size(), median(result.project) * 1e3, median(result.reference) * 1e3,
        *std::min_element(ratios.begin(), ratios.end()), median(ratios),
        *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

std::size_t residentBytes() {
    return statusField("VmRSS");
}

std::size_t peakResidentBytes() {
    return statusField("VmHWM");
}

void resetPeakResident() {
    // Writing 5 makes Linux set VmHWM back to the present resident size. The temporary stream
    // closes at the end of the statement, which flushes the write before the next reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void trimHeap() {
    malloc_trim(0);
}

namespace {

// The benchmarks' own folders, their paths fixed before any handler may read them: removal must be
// safe in a signal handler, where only fork, execve and waitpid on these fixed strings are.
constexpr int kMaxFolders = 4;
char folders[kMaxFolders][PATH_MAX];
volatile std::sig_atomic_t folderCount = 0;

// rm -rf of every folder, in a child of its own: a tree walk in a signal handler could take a lock
// that the interrupted code holds. _Fork, unlike fork, runs no fork handlers (malloc's take its
// locks, which the interrupted code may hold).
void removeFoldersSafely() {
    // Emptied before the work starts, so a later handler or the guard's destructor does not remove
    // the folders again.
    const int count = folderCount;
    folderCount = 0;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::_Fork();
        if (child == 0) {
            // execve takes pointers to non-const characters, so the words are local arrays, which
            // also need no heap.
            char rm[] = "rm";
            char force[] = "-rf";
            char endOfOptions[] = "--";
            char* const argv[] = {rm, force, endOfOptions, folders[i], nullptr};
            char* const envp[] = {nullptr};
            ::execve("/bin/rm", argv, envp);
            ::_exit(127);
        }
        if (child > 0) {
            // Waits until rm has finished, going back to waiting when another signal interrupts
            // it.
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

// A return from main or std::exit.
struct FolderGuard {
    ~FolderGuard() {
        const int count = folderCount;
        folderCount = 0;
        for (int i = 0; i < count; ++i) {
            // The error code overload keeps a failed removal from throwing out of a destructor,
            // and the loop goes on to the next folder.
            boost::system::error_code ignored;
            boost::filesystem::remove_all(folders[i], ignored);
        }
    }
};

// Ctrl-C, a kill, a closed terminal or pipe: the folders go, then the signal ends the program as it
// would have.
void removeFoldersOnSignal(int signal) {
    removeFoldersSafely();
    // Without the default action restored first, the raised signal would come back to this handler
    // instead of ending the program.
    std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

// An exception that leaves main runs no destructors.
[[noreturn]] void removeFoldersOnTerminate() {
    removeFoldersSafely();
    std::abort();
}

}  // namespace

std::string makeTemporaryFolder(const std::string& prefix) {
    namespace fs = boost::filesystem;
    static FolderGuard guard;
    const fs::path folder = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
    const std::string path = folder.string();
    // The length must stay below PATH_MAX to leave room for the terminating zero.
    if (folderCount == kMaxFolders || path.size() >= PATH_MAX)
        throw std::runtime_error("no room to remember the folder " + path);
    // Handlers are installed once, with the first folder.
    if (folderCount == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            std::signal(signal, removeFoldersOnSignal);
        std::set_terminate(removeFoldersOnTerminate);
    }
    // The path is complete before the count includes it, so a signal between the two steps never
    // sees half a path.
    std::memcpy(folders[folderCount], path.c_str(), path.size() + 1);
    folderCount = folderCount + 1;  // remembered before it exists: a signal while it is made takes it too
    fs::create_directories(folder);
    return path;
}

std::string useProductFonts() {
    namespace fs = boost::filesystem;
    static const fs::path folder = makeTemporaryFolder("qm-bench-fonts");
    const fs::path debian = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
    // If a copy throws, this static stays uninitialised and the next call tries again in the same
    // folder; overwriting lets that call pass files already copied.
    static const bool copied = [&debian] {
        fs::create_directories(folder / "fonts");
        for (const char* face :
             {"Roboto-Regular", "Roboto-Italic", "Roboto-Bold", "Roboto-BoldItalic", "Roboto-Light"}) {
            const std::string file = std::string(face) + ".ttf";
            fs::copy_file(debian / file, folder / "fonts" / file, fs::copy_options::overwrite_existing);
        }
        initResourceFolder(folder.string());
        return true;
    }();
    (void)copied;
    return (debian / "Roboto-Regular.ttf").string();
}

std::string faceFileOfFamily(const std::string& family, const std::string& fallback) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern)
        return fallback;
    // Substitution applies the configured aliases and then the defaults; FcFontMatch expects both
    // to have been done on the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string found = fallback;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        found = reinterpret_cast<const char*>(file);
    // The file name belongs to the match, so it is copied into found before the match is
    // destroyed.
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

Options parseOptions(int argc, char** argv, std::vector<int> defaultSizes) {
    Options options;
    options.sizes = std::move(defaultSizes);
    // Steps over option and value together, so an unknown option is passed over with its value and
    // a last option without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pairs") {
            // atoi gives 0 for text that is no number, which becomes 1 here; at least one pair
            // keeps the medians defined.
            options.pairs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--warmup") {
            options.warmup = std::max(0, std::atoi(argv[i + 1]));
        } else if (option == "--sizes") {
            // A given list replaces the defaults: "10,100" leaves exactly 10 and 100.
            options.sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');)
                options.sizes.push_back(std::atoi(item.c_str()));
        }
    }
    return options;
}

}  // namespace qm::bench

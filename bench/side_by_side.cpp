#include "bench/side_by_side.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

#include "sdk/src/common/util/resource.h"

namespace qm::bench {

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

PairResult runInterleaved(int pairs, int warmup, const TimedRun& project, const TimedRun& reference) {
    for (int i = 0; i < warmup; ++i) {
        (void)project();
        (void)reference();
    }
    PairResult result;
    for (int i = 0; i < pairs; ++i) {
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

void printAlone(const std::string& name, const std::vector<double>& seconds) {
    std::printf("%-34s runs  %2zu  project min %.1f median %.1f max %.1f ms  (no reference)\n", name.c_str(),
                seconds.size(), *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                median(seconds) * 1e3, *std::max_element(seconds.begin(), seconds.end()) * 1e3);
    std::fflush(stdout);
}

void printPairs(const std::string& name, const PairResult& result) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < result.project.size(); ++i)
        ratios.push_back(result.project[i] / result.reference[i]);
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
    std::ofstream("/proc/self/clear_refs") << "5";
}

void trimHeap() {
    malloc_trim(0);
}

namespace {

// The fonts folder's paths, made before any handler may read them: removal must be safe in a signal
// handler, so it uses only unlink and rmdir on these fixed strings.
struct FontFolder {
    std::string root;
    std::string fonts;
    std::vector<std::string> files;
};
FontFolder fontFolder;
volatile std::sig_atomic_t fontFolderMade = 0;

void removeFontFolder() {
    if (!fontFolderMade)
        return;
    fontFolderMade = 0;
    for (const std::string& file : fontFolder.files)
        (void)::unlink(file.c_str());
    (void)::rmdir(fontFolder.fonts.c_str());
    (void)::rmdir(fontFolder.root.c_str());
}

// A return from main or std::exit.
struct FontFolderGuard {
    ~FontFolderGuard() { removeFontFolder(); }
};

// Ctrl-C, a kill, a closed terminal: the folder goes, then the signal ends the program as it would have.
void removeFontFolderOnSignal(int signal) {
    removeFontFolder();
    std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

// An exception that leaves main runs no destructors.
[[noreturn]] void removeFontFolderOnTerminate() {
    removeFontFolder();
    std::abort();
}

}  // namespace

std::string useProductFonts() {
    namespace fs = boost::filesystem;
    static FontFolderGuard guard;
    const fs::path debian = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
    if (!fontFolderMade) {
        const fs::path folder = fs::temp_directory_path() / ("qm-bench-fonts-" + std::to_string(::getpid()));
        fontFolder.root = folder.string();
        fontFolder.fonts = (folder / "fonts").string();
        for (const char* face :
             {"Roboto-Regular", "Roboto-Italic", "Roboto-Bold", "Roboto-BoldItalic", "Roboto-Light"})
            fontFolder.files.push_back((folder / "fonts" / (std::string(face) + ".ttf")).string());
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, removeFontFolderOnSignal);
        std::set_terminate(removeFontFolderOnTerminate);
        fontFolderMade = 1;
        fs::create_directories(fontFolder.fonts);
        for (const std::string& target : fontFolder.files)
            fs::copy_file(debian / fs::path(target).filename(), target, fs::copy_options::overwrite_existing);
        initResourceFolder(folder.string());
    }
    return (debian / "Roboto-Regular.ttf").string();
}

Options parseOptions(int argc, char** argv, std::vector<int> defaultSizes) {
    Options options;
    options.sizes = std::move(defaultSizes);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pairs") {
            options.pairs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--warmup") {
            options.warmup = std::max(0, std::atoi(argv[i + 1]));
        } else if (option == "--sizes") {
            options.sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');)
                options.sizes.push_back(std::atoi(item.c_str()));
        }
    }
    return options;
}

}  // namespace qm::bench

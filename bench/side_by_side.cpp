#include "bench/side_by_side.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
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

std::string useProductFonts() {
    namespace fs = boost::filesystem;
    static const fs::path folder =
        fs::temp_directory_path() / ("qm-bench-fonts-" + std::to_string(::getpid()));
    const fs::path debian = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
    fs::create_directories(folder / "fonts");
    for (const char* face :
         {"Roboto-Regular", "Roboto-Italic", "Roboto-Bold", "Roboto-BoldItalic", "Roboto-Light"}) {
        const fs::path target = folder / "fonts" / (std::string(face) + ".ttf");
        if (!fs::exists(target))
            fs::copy_file(debian / (std::string(face) + ".ttf"), target);
    }
    initResourceFolder(folder.string());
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

// Helpers of the side-by-side benchmarks: pairs of runs of the project and of a reference,
// interleaved (the order alternating from pair to pair), reported as min, median and max of the
// per-pair ratios; resident memory as the process's own figures; the product's Roboto faces.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qm::bench {

// Seconds of one measured run; what the run builds is destroyed after the clock stops.
using TimedRun = std::function<double()>;

// Seconds since `from` on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct PairResult {
    std::vector<double> project;
    std::vector<double> reference;
};

// The middle value (the mean of the middle two when the count is even); values is not empty.
double median(std::vector<double> values);
// The median of the per-pair ratios project / reference.
double medianRatio(const PairResult& result);

// warmup untimed runs of each side come first.
PairResult runInterleaved(int pairs, int warmup, const TimedRun& project, const TimedRun& reference);

// Runs of one side alone, for a figure that has no counterpart; warmup untimed runs first.
std::vector<double> runAlone(int runs, int warmup, const TimedRun& run);
// One line: min / median / max of the runs (ms), marked as having no reference.
void printAlone(const std::string& name, const std::vector<double>& seconds);

// One line of the report: medians of both sides (ms) and min / median / max of project / reference.
void printPairs(const std::string& name, const PairResult& result);

// Resident bytes now, and the process's peak since the last resetPeakResident.
std::size_t residentBytes();
std::size_t peakResidentBytes();
void resetPeakResident();
// Gives freed heap back to the system, so that a figure taken next holds only what is in use.
void trimHeap();

// Makes the folder "<temporary folder>/PREFIX-<pid>" and returns its path. It is removed with all it
// holds when the program ends: on return, std::exit, an uncaught exception and SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGPIPE (only SIGKILL leaves it). At most four per program.
std::string makeTemporaryFolder(const std::string& prefix);

// Makes a resources folder (a temporary folder, as above) whose fonts/ holds Debian's Roboto faces,
// the faces of the product's "Sans" family, and points the resource loader at it. Returns the regular
// face's file.
std::string useProductFonts();

// The file of the face fontconfig gives for a family (the product's "Sans" is whatever family the
// system gives for it), for a reference that draws in the project's face; fallback when none.
std::string faceFileOfFamily(const std::string& family, const std::string& fallback);

// The options "--pairs N", "--warmup N" and "--sizes a,b" (MiB, or thousands of lines).
struct Options {
    int pairs = 15;
    int warmup = 1;
    std::vector<int> sizes;
};
Options parseOptions(int argc, char** argv, std::vector<int> defaultSizes);

}  // namespace qm::bench

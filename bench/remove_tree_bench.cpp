// The delete walk (engine/remove_tree.h) side by side with `rm -rf` of the same tree: a chain of
// nested folders (25,000, 50,000 and 100,000 levels by default) and one folder of entries (50,000,
// 100,000 and 200,000: three files to one empty folder). Each pair makes two identical trees in a
// temporary folder, untimed, and times each side removing one of them whole; the reference's time
// includes starting the rm process (about a millisecond). Sides interleaved, ratios min/median/max.
//
// Targets, checked: at every size the median ratio to rm -rf is at most 1.5, and the walk's time per
// entry at the largest size is at most 1.5 times that at the smallest (flat across sizes). Exits 1
// when a target is missed.
//
//   remove_tree_bench [--pairs 5] [--warmup 1] [--sizes 25,50,100]   (thousands of chain levels;
//                                                                     the folder gets twice as many)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "engine/remove_tree.h"
#include "platform/linux/posix/unique_fd.h"

extern char** environ;

namespace qm {
namespace {

constexpr double kMostRatioToRm = 1.5;
constexpr double kMostPerEntryGrowth = 1.5;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void check(bool done, const char* what) {
    if (!done)
        throw std::runtime_error(what);
}

void makeChain(const std::string& path, std::size_t depth) {
    check(::mkdir(path.c_str(), 0755) == 0, "make the chain");
    UniqueFd at(::open(path.c_str(), kFolderFlags));
    for (std::size_t level = 1; level < depth; ++level) {
        check(::mkdirat(at.get(), "d", 0755) == 0, "make a chain folder");
        at.reset(::openat(at.get(), "d", kFolderFlags));
        check(at.valid(), "open a chain folder");
    }
}

void makeWideFolder(const std::string& path, std::size_t entries) {
    check(::mkdir(path.c_str(), 0755) == 0, "make the folder");
    const UniqueFd at(::open(path.c_str(), kFolderFlags));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = std::to_string(i);
        if (i % 4 == 3) {
            check(::mkdirat(at.get(), name.c_str(), 0755) == 0, "make a folder");
        } else {
            const UniqueFd file(::openat(at.get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            check(file.valid(), "make a file");
        }
    }
}

double timeRemoveTree(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    boost::system::error_code error;
    removeTree(path, error);
    const double seconds = bench::secondsSince(start);
    check(!error && ::access(path.c_str(), F_OK) != 0, "the walk left the tree");
    return seconds;
}

double timeRm(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    std::string rm = "rm";
    std::string flags = "-rf";
    std::string target = path;
    char* argv[] = {rm.data(), flags.data(), target.data(), nullptr};
    pid_t pid = 0;
    check(::posix_spawnp(&pid, "rm", nullptr, nullptr, argv, environ) == 0, "start rm");
    int status = 0;
    check(::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "rm failed");
    const double seconds = bench::secondsSince(start);
    check(::access(path.c_str(), F_OK) != 0, "rm left the tree");
    return seconds;
}

struct Shape {
    const char* name;
    std::size_t perThousand;  // entries per thousand of --sizes
    void (*make)(const std::string&, std::size_t);
};

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    bench::Options options = bench::parseOptions(argc, argv, {25, 50, 100});
    // A pair makes and removes two trees of up to 200,000 entries: fewer pairs unless asked.
    if (std::find_if(argv + 1, argv + argc, [](const char* arg) { return std::string(arg) == "--pairs"; }) ==
        argv + argc)
        options.pairs = 5;
    const std::string folder = bench::makeTemporaryFolder("remove-tree-bench");
    bool missed = false;
    const Shape shapes[] = {{"chain", 1000, makeChain}, {"wide folder", 2000, makeWideFolder}};
    try {
        for (const Shape& shape : shapes) {
            std::vector<double> perEntry;
            for (const int size : options.sizes) {
                const std::size_t entries = shape.perThousand * static_cast<std::size_t>(size);
                const std::string tree = folder + "/tree";
                const bench::PairResult result = bench::runInterleaved(
                    options.pairs, options.warmup,
                    [&] {
                        shape.make(tree, entries);
                        return timeRemoveTree(tree);
                    },
                    [&] {
                        shape.make(tree, entries);
                        return timeRm(tree);
                    });
                const std::string name = std::string(shape.name).append(", ").append(std::to_string(entries));
                bench::printPairs(name, result);
                perEntry.push_back(bench::median(result.project) / static_cast<double>(entries));
                std::printf("%-34s walk %.1f ns per entry, rm -rf %.1f ns per entry\n", "",
                            perEntry.back() * 1e9,
                            bench::median(result.reference) / static_cast<double>(entries) * 1e9);
                if (bench::medianRatio(result) > kMostRatioToRm) {
                    std::printf("MISSED: %s: median ratio to rm -rf %.2f, target at most %.2f\n",
                                name.c_str(), bench::medianRatio(result), kMostRatioToRm);
                    missed = true;
                }
            }
            const double growth = perEntry.back() / perEntry.front();
            std::printf(
                "%s: time per entry at the largest size / at the smallest %.2f (target at most %.2f)\n",
                shape.name, growth, kMostPerEntryGrowth);
            if (growth > kMostPerEntryGrowth) {
                std::printf("MISSED: %s: time per entry grows with the size\n", shape.name);
                missed = true;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "remove_tree_bench: %s\n", e.what());
        return 2;
    }
    std::printf(missed ? "Targets MISSED\n" : "Targets met\n");
    return missed ? 1 : 0;
}

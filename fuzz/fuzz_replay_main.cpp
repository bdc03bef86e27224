// Replays a fuzz harness without a fuzzing engine, so it runs as an ordinary test under the sanitizers:
// every seed file given, then (with --tile) each seed repeated to a quarter of BYTES and to BYTES
// bytes, then a fixed-seed series of mutations of them (bit flips, byte changes, cuts, duplicated and
// spliced ranges), a bounded number of inputs in all. An input that takes absurdly long for its size
// fails the run: the bound is on the processor time the input uses, generous enough that a busy
// machine or the sanitizers never reach it. A tiled seed also fails it when four times the bytes
// take more than eight times the processor time: work that grows with the square of the size, seen
// on the same machine in the same run, whatever its speed.
//     <harness> [--tile BYTES] ROUNDS SEED...
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Processor seconds an input may take: a base for start-up work plus a share per byte.
constexpr double kBaseSeconds = 10;
constexpr double kSecondsPerByte = 20e-6;

void tooSlow(int) {
    constexpr char kMessage[] = "an input took longer than its time bound\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(3);
}

void arm(double seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = time_t(seconds);
    timer.it_value.tv_usec = suseconds_t((seconds - double(timer.it_value.tv_sec)) * 1e6);
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

void run(const std::string& input) {
    // An exact-size heap copy, so that the address sanitizer sees any read past the end.
    std::vector<std::uint8_t> copy(input.begin(), input.end());
    arm(kBaseSeconds + kSecondsPerByte * double(copy.size()));
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
    arm(0);
}

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string tiled(const std::string& seed, std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    while (!seed.empty() && out.size() < bytes) {
        out.append(seed, 0, std::min(seed.size(), bytes - out.size()));
    }
    return out;
}

std::string mutate(const std::vector<std::string>& seeds, std::mt19937& random) {
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); };
    std::string s = seeds[pick(seeds.size())];
    const int steps = 1 + int(random() % 8);
    for (int i = 0; i < steps; ++i) {
        switch (random() % 6) {
            case 0:
                if (!s.empty()) {
                    s[pick(s.size())] ^= char(1u << (random() % 8));
                }
                break;
            case 1:
                if (!s.empty()) {
                    s[pick(s.size())] = char(random());
                }
                break;
            case 2:
                s.resize(pick(s.size() + 1));
                break;
            case 3: {
                const std::size_t at = pick(s.size() + 1);
                const std::size_t length = pick(s.size() - at + 1);
                s.insert(pick(s.size() + 1), s.substr(at, length));
                break;
            }
            case 4: {
                const std::string& other = seeds[pick(seeds.size())];
                const std::size_t at = pick(other.size() + 1);
                s.insert(pick(s.size() + 1), other.substr(at, pick(other.size() - at + 1)));
                break;
            }
            default:
                if (!s.empty()) {
                    const std::size_t at = pick(s.size());
                    s.erase(at, pick(s.size() - at + 1));
                }
                break;
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPROF, tooSlow);
    int first = 1;
    std::size_t tile = 0;
    if (argc > 2 && std::string_view(argv[1]) == "--tile") {
        tile = std::size_t(std::strtoul(argv[2], nullptr, 10));
        first = 3;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: %s [--tile BYTES] ROUNDS SEED...\n", argv[0]);
        return 2;
    }
    const long rounds = std::strtol(argv[first], nullptr, 10);
    std::vector<std::string> seeds;
    for (int i = first + 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read seed %s\n", argv[i]);
            return 1;
        }
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        run(seeds.back());
    }
    if (tile > 0) {
        // Below this the times are too short to compare.
        constexpr double kNoise = 0.5;
        for (const std::string& seed : seeds) {
            const double start = processorSeconds();
            run(tiled(seed, tile / 4));
            const double middle = processorSeconds();
            run(tiled(seed, tile));
            const double small = middle - start;
            const double large = processorSeconds() - middle;
            if (large > 8 * small + kNoise) {
                std::fprintf(stderr, "%zu bytes took %.2f s, a quarter of them %.2f s: more than linear\n",
                             tile, large, small);
                return 3;
            }
        }
    }
    std::mt19937 random(20261214);
    for (long i = 0; i < rounds; ++i) {
        run(mutate(seeds, random));
    }
    std::printf("%zu seeds and %ld mutations ran\n", seeds.size(), rounds);
    return 0;
}

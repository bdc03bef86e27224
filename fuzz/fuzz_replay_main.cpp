// Replays a fuzz harness without a fuzzing engine, so it runs as an ordinary test under the sanitizers:
// every seed file given, then a fixed-seed series of mutations of them (bit flips, byte changes,
// cuts, duplicated and spliced ranges), a bounded number of inputs in all.
//     <harness> ROUNDS SEED...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& input) {
    // An exact-size heap copy, so that the address sanitizer sees any read past the end.
    std::vector<std::uint8_t> copy(input.begin(), input.end());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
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
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS SEED...\n", argv[0]);
        return 2;
    }
    const long rounds = std::strtol(argv[1], nullptr, 10);
    std::vector<std::string> seeds;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read seed %s\n", argv[i]);
            return 1;
        }
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        run(seeds.back());
    }
    std::mt19937 random(20261214);
    for (long i = 0; i < rounds; ++i) {
        run(mutate(seeds, random));
    }
    std::printf("%zu seeds and %ld mutations ran\n", seeds.size(), rounds);
    return 0;
}

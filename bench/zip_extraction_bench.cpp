// Zip extraction speed. Six modes:
//   zip_extraction_bench make-package FILE [MiB]  writes a deterministic product-like package of about
//                                                 MiB (default 256) with a few thousand entries
//   zip_extraction_bench make-large-package FILE  writes a package of six large files, 201 MiB in all
//                                                 (sample libraries, installers of their own)
//   zip_extraction_bench make-small-package FILE [ENTRIES]
//                                                 writes a package of ENTRIES (default 50,000) presets
//                                                 of 1 to 4 KiB, fifty to a folder
//   zip_extraction_bench shuffle-directory IN OUT writes IN with its directory's records in a fixed
//                                                 random order (the same files, listed out of the
//                                                 order they lie in, which the format allows)
//   zip_extraction_bench install FILE PREFIX DEST does once what an install does with a package
//                                                 (tools/zip_extraction_benchmark.sh times it against
//                                                 bsdtar): the check of the archive's directory, then
//                                                 the installer's own "unzip" command, which unpacks
//                                                 the entries under PREFIX into a fresh staging folder
//                                                 beside DEST and swaps it into DEST's place (an old
//                                                 DEST is removed). Unlike bsdtar it restores no file
//                                                 times.
//   zip_extraction_bench [benchmark flags]        Google Benchmark of extractZip, and of the check
//                                                 that precedes an install, on a 32 MiB package
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "engine/file_commands.h"
#include "engine/package_check.h"
#include "engine/zip_extraction.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/zip_builder.h"

namespace {

namespace fs = boost::filesystem;

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

  private:
    std::uint64_t state_;
};

// Incompressible bytes, like the compressed images and audio of a product.
std::string noise(Random& random, std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random.next();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) {
            data[i + j] = static_cast<char>(value >> (8 * j));
        }
    }
    return data;
}

// Roughly half-compressible bytes, like machine code: random blocks and repeats of recent ones
// (within deflate's 32 KiB window).
std::string machineCode(Random& random, std::size_t size) {
    std::string data = noise(random, size);
    for (std::size_t block = 64; block + 64 <= size; block += 64) {
        if (random.next() % 2 == 0) {
            const std::size_t back = 1 + random.next() % std::min<std::size_t>(block / 64, 512);
            const std::size_t from = block - back * 64;
            std::memcpy(&data[block], &data[from], 64);
        }
    }
    return data;
}

// Highly compressible text, like presets.
std::string presetText(Random& random, std::size_t size) {
    std::string data;
    while (data.size() < size) {
        data += "<param id=\"" + std::to_string(random.next() % 512) + "\" value=\"" +
                std::to_string(random.next() % 100000) + "\"/>\n";
    }
    data.resize(size);
    return data;
}

void makePackage(const fs::path& file, std::size_t mebibytes) {
    qm::test::ZipBuilder package(file);
    // Per 256 MiB: 40 binaries of 4 MiB (about 85 MiB compressed), 530 resources of 320 KiB (166 MiB)
    // and 2400 presets of 8 KiB (a few MiB).
    const std::size_t scale = mebibytes;
    Random random(0x5eed);
    const std::string root = "Product.vst3/Contents/";
    for (std::size_t i = 0; i < 40 * scale / 256; ++i) {
        package.file(root + "MacOS/module" + std::to_string(i), machineCode(random, 4 << 20), 0755);
    }
    for (std::size_t i = 0; i < 530 * scale / 256; ++i) {
        // Entries of one folder follow each other, as archivers write them.
        package.file(
            root + "Resources/images/set" + std::to_string(i / 27) + "/image" + std::to_string(i) + ".png",
            noise(random, 320 << 10), 0644);
    }
    for (std::size_t i = 0; i < 2400 * scale / 256; ++i) {
        package.file(
            root + "Resources/presets/bank" + std::to_string(i / 50) + "/preset" + std::to_string(i) + ".xml",
            presetText(random, 8 << 10), 0644);
    }
    package.close();
}

// Half incompressible (which deflate keeps as it is), half machine code.
void makeLargePackage(const fs::path& file) {
    constexpr std::size_t kFiles = 6;
    constexpr std::size_t kBytes = (201u << 20) / kFiles;
    qm::test::ZipBuilder package(file);
    Random random(0x1a4e);
    for (std::size_t i = 0; i < kFiles; ++i) {
        package.file("Library/Samples/volume" + std::to_string(i) + ".bin",
                     i % 2 == 0 ? noise(random, kBytes) : machineCode(random, kBytes), 0644);
    }
    package.close();
}

// Many small files, as a preset library is packed.
void makeSmallPackage(const fs::path& file, std::size_t entries) {
    qm::test::ZipBuilder package(file);
    Random random(0x5a11);
    for (std::size_t i = 0; i < entries; ++i) {
        package.file("Library/bank" + std::to_string(i / 50) + "/preset" + std::to_string(i) + ".xml",
                     presetText(random, 1024 + random.next() % 3072), 0644);
    }
    package.close();
}

void BM_ExtractPackage(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("qm-zip-bench-%%%%%%");
    fs::create_directories(folder);
    const fs::path package = folder / "package.zip";
    makePackage(package, 32);
    const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(package));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder / "out");
        state.ResumeTiming();
        qm::extractZip(package, L"", folder / "out", false);
    }
    state.SetBytesProcessed(bytes * state.iterations());
    fs::remove_all(folder);
}
BENCHMARK(BM_ExtractPackage)->Unit(benchmark::kMillisecond);

// The check of the archive's directory that an install makes before it touches anything.
void BM_CheckPackage(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("qm-zip-bench-%%%%%%");
    fs::create_directories(folder);
    const fs::path package = folder / "package.zip";
    makePackage(package, 32);
    const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(package));
    const qm::UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    for (auto _ : state) {
        if (qm::packageProblem(fd.get(), package, L"")) {
            state.SkipWithError("the package fails the check");
        }
    }
    state.SetBytesProcessed(bytes * state.iterations());
    fs::remove_all(folder);
}
BENCHMARK(BM_CheckPackage)->Unit(benchmark::kMillisecond);

// What an install does with a downloaded package, as the installation tasks do it: the check, then the
// "unzip" file command on the checked package, which unpacks into a staging folder beside the
// destination and swaps it into place.
int install(const fs::path& package, const std::string& prefix, const fs::path& destination) {
    const qm::UniqueFd fd(::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        std::fprintf(stderr, "cannot open %s\n", package.c_str());
        return 1;
    }
    const std::wstring widePrefix = qm::utf8ToWide(prefix);
    if (const std::optional<qm::PackageProblem> problem = qm::packageProblem(fd.get(), package, widePrefix)) {
        std::fprintf(stderr, "%ls\n", problem->error.describe().c_str());
        return 1;
    }
    qm::CommandContext context;
    context.zipFile = fd.get();
    std::wstring errorText;
    if (qm::executeUnzipCommand({L"unzip", package.wstring(), widePrefix, destination.wstring()}, errorText,
                                context) != qm::CommandResult::Done) {
        std::fprintf(stderr, "%ls\n", errorText.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "make-package" && (argc == 3 || argc == 4)) {
            makePackage(argv[2], argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 256);
            return 0;
        }
        if (mode == "make-large-package" && argc == 3) {
            makeLargePackage(argv[2]);
            return 0;
        }
        if (mode == "make-small-package" && (argc == 3 || argc == 4)) {
            makeSmallPackage(argv[2], argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 50000);
            return 0;
        }
        if (mode == "shuffle-directory" && argc == 4) {
            qm::test::shuffleCentralDirectory(argv[2], argv[3], 0x5b0ff1e);
            return 0;
        }
        if (mode == "install" && argc == 5) {
            return install(argv[2], argv[3], argv[4]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Loading a large catalogue: a release index of 200 releases with 40 products each, read into releases
// and plug-ins, side by side with Python's json.loads building a whole document of the same file, and
// the whole reload step (read, write-back of the newest plug-in list, a rescan of every plug-in
// against the default install locations, none of them installed). Each read also reports how far it
// raised the process's peak resident memory, as a multiple of the file's size.
//
//     release_index_bench [--catalogue=FILE] [benchmark options]
//
// --catalogue=FILE writes the catalogue to FILE and ends (for whole-command comparisons).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <malloc.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "engine/plugin_reload_task.h"
#include "engine/release_index.h"
#include "net/data_loader.h"
#include "net/file_future.h"
#include "platform/linux/child_process.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/paths.h"
#include "tests/engine/fake_data_loader.h"

namespace {

constexpr int kReleases = 200;
constexpr int kPlugins = 40;

std::string catalogue() {
    std::string json = R"({"releases": [)";
    for (int r = 0; r < kReleases; ++r) {
        const int major = 1 + r / 100;
        const int minor = (r / 10) % 10;
        const int patch = r % 10;
        const std::string version = std::to_string(major << 16 | minor << 8 | patch);
        json += (r == 0 ? "" : ",");
        json += R"({"version": )" + version + R"(, "date": )" + std::to_string(1500000000 + r * 86400) +
                R"(, "notes": "Release )" + std::to_string(r) +
                R"( fixes a few things and adds a few more.", "preview": ")" +
                (r % 7 == 0 ? "true" : "false") + R"(", "dependencies": {"runtime": "runtime-)" + version +
                R"(.zip", "samples": "samples.zip"},)" + R"( "plugins": [)";
        for (int p = 0; p < kPlugins; ++p) {
            const std::string id = "plugin" + std::to_string(p);
            json += (p == 0 ? "" : ",");
            json +=
                R"({"id": ")" + id + R"(", "displayName": "Plugin )" + std::to_string(p) +
                R"(", "fileName": "Plugin)" + std::to_string(p) + R"(", "tagLine": "A tag line for )" + id +
                R"(", "color": "ff88)" + std::to_string(10 + p) + R"(", "free": ")" +
                (p % 5 == 0 ? "true" : "false") + R"(", "packageMac": ")" + id + "-" + version +
                R"(.zip", "packagePresets": ")" + id + "-presets-" + version +
                R"(.zip", "dependencies": ["runtime", "samples"], "formats": ["au", "vst2", "vst3", "aax"]})";
        }
        json += "]}";
    }
    return json + "]}";
}

const std::string& catalogueText() {
    static const std::string text = catalogue();
    return text;
}

// A root prefix of its own, so the written plug-in list and the rescans stay inside it; removed at exit.
class SandboxRoot {
  public:
    SandboxRoot() {
        char folder[] = "/tmp/qm-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr || ::setenv("QUILLMARSH_ROOT", folder, 1) != 0) {
            std::perror("sandbox root");
            std::abort();
        }
        folder_ = folder;
        boost::filesystem::create_directories(qm::Paths::get().dataFolder);
    }
    SandboxRoot(const SandboxRoot&) = delete;
    SandboxRoot& operator=(const SandboxRoot&) = delete;
    ~SandboxRoot() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder_, ignored);
    }

  private:
    boost::filesystem::path folder_;
};

void useSandboxRoot() {
    static const SandboxRoot root;
}

// The catalogue as the loader hands it over: with room after the bytes, read in place.
const std::string& loadedCatalogue() {
    static const std::string text = [] {
        std::string padded;
        padded.reserve(catalogueText().size() + qm::kFileDataPadding);
        padded = catalogueText();
        return padded;
    }();
    return text;
}

std::uint64_t statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(std::strlen(field)));
        }
    }
    return 0;
}

// How far read() raises the peak resident memory above what the process held before, in bytes.
template <typename Read>
double peakGrowth(Read&& read) {
    // Writing 5 resets the peak ("VmHWM") to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = statusKilobytes("VmRSS:");
    const auto result = read();
    benchmark::DoNotOptimize(&result);
    return static_cast<double>(statusKilobytes("VmHWM:") - before) * 1024.0;
}

struct FirstRead {
    double milliseconds = 0;
    double peakGrowth = 0;  // bytes
    double records = 0;     // heap bytes the result holds
};

void BM_ReadReleaseIndex(benchmark::State& state) {
    const std::string& json = loadedCatalogue();
    const auto read = [&json] { return qm::ReleaseIndex::read(json, json.capacity() - json.size()); };
    // The first read of the process (as at every start), before the allocator holds freed memory.
    static const FirstRead first = [&read] {
        FirstRead measured;
        const std::size_t heapBefore = ::mallinfo2().uordblks;
        measured.peakGrowth = peakGrowth([&read, &measured, heapBefore] {
            const auto start = std::chrono::steady_clock::now();
            auto index = read();
            measured.milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            measured.records = static_cast<double>(::mallinfo2().uordblks - heapBefore);
            return index;
        });
        return measured;
    }();
    for (auto _ : state) {
        std::optional<qm::ReleaseIndex> index = read();
        benchmark::DoNotOptimize(index->releases.data());
        // Freeing the records is not reading them (json.loads is timed the same way).
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(json.size()));
    state.counters["bytes"] = static_cast<double>(json.size());
    state.counters["first_ms"] = first.milliseconds;
    state.counters["peak_x_file"] = first.peakGrowth / static_cast<double>(json.size());
    // Of which the records that the read returns.
    state.counters["records_x_file"] = first.records / static_cast<double>(json.size());
}
BENCHMARK(BM_ReadReleaseIndex)->Unit(benchmark::kMillisecond);

constexpr int kPythonLoads = 30;

// json.loads of the same bytes in one Python process: each load timed there (freeing the document
// is not), plus the growth of its peak resident memory over its first load.
const char* const kPythonScript = R"(
import json, sys, time
def kb(field):
    for line in open('/proc/self/status'):
        if line.startswith(field):
            return int(line.split()[1])
data = open(sys.argv[1], 'rb').read()
count = int(sys.argv[2])
open('/proc/self/clear_refs', 'w').write('5')
before = kb('VmRSS:')
document = json.loads(data)
print(kb('VmHWM:') - before)
del document
for _ in range(count):
    start = time.perf_counter()
    document = json.loads(data)
    print(time.perf_counter() - start)
    del document
)";

void BM_PythonJsonLoads(benchmark::State& state) {
    useSandboxRoot();
    const boost::filesystem::path file = qm::Paths::get().dataFolder / "catalogue.json";
    std::ofstream(file.string(), std::ios::binary) << catalogueText();

    qm::SpawnRequest request;
    request.program = "python3";
    request.searchPath = true;
    request.arguments = {"-c", kPythonScript, file.string(), std::to_string(kPythonLoads)};
    request.captureOutput = true;
    auto spawned = qm::ChildProcess::spawn(request);
    if (!spawned.child) {
        state.SkipWithError("python3 did not start");
        return;
    }
    const qm::UniqueFd output = spawned.child->takeOutput();
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(output.get(), buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    spawned.child->wait();
    std::istringstream lines(text);
    double growthKilobytes = 0;
    std::vector<double> seconds;
    lines >> growthKilobytes;
    for (double value; lines >> value;) {
        seconds.push_back(value);
    }
    if (seconds.size() != static_cast<std::size_t>(kPythonLoads)) {
        state.SkipWithError("python3 gave no timings");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        state.SetIterationTime(seconds[next++ % seconds.size()]);
    }
    state.counters["peak_x_file"] = growthKilobytes * 1024.0 / static_cast<double>(catalogueText().size());
}
BENCHMARK(BM_PythonJsonLoads)->UseManualTime()->Iterations(kPythonLoads)->Unit(benchmark::kMillisecond);

void BM_ReloadStep(benchmark::State& state) {
    useSandboxRoot();
    const qm::Configuration configuration;
    qm::test::FakeDataLoader loader(qm::test::FakeFileFuture::withData(catalogueText()));
    const qm::ContextScope scope(static_cast<qm::DataLoader*>(&loader));
    for (auto _ : state) {
        const auto task = qm::PluginReloadTask::create(configuration);
        task->execute();
        if (task->state() != qm::TaskState::Done) {
            state.SkipWithError("the reload failed");
            break;
        }
        benchmark::DoNotOptimize(task->plugins().data());
    }
}
BENCHMARK(BM_ReloadStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string option = "--catalogue=";
    if (argc == 2 && std::string(argv[1]).rfind(option, 0) == 0) {
        std::ofstream out(argv[1] + option.size(), std::ios::binary);
        out << catalogueText();
        return out ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

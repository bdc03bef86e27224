// Loading a large catalogue: a release index of 200 releases with 40 products each, read into releases
// and plug-ins, and the whole reload step (read, write-back of the newest plug-in list, a rescan of
// every plug-in against the default install locations, none of them installed).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <string>

#include "engine/configuration.h"
#include "engine/plugin_reload_task.h"
#include "engine/release_index.h"
#include "net/data_loader.h"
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

void BM_ReadReleaseIndex(benchmark::State& state) {
    const std::string& json = catalogueText();
    for (auto _ : state) {
        qm::ReleaseIndex index = qm::ReleaseIndex::read(json);
        benchmark::DoNotOptimize(index.releases.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(json.size()));
    state.counters["bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ReadReleaseIndex)->Unit(benchmark::kMillisecond);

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

// Loading a large catalogue: a release index of 200 releases with 40 products each, read into releases
// and plug-ins, beside two references: a plain simdjson On Demand reader that builds the same records
// (without the reader's checks of the whole text), and Python's json.loads building a whole document
// of the same file; and the whole reload step (read, write-back of the newest plug-in list, a rescan
// of every plug-in against the default install locations, none of them installed). Reads are timed in
// CPU time per read (run on one core: taskset). Run without a mode, it is a set of Google benchmarks
// that report and have no target.
//
//     release_index_bench [benchmark options]
//     release_index_bench --catalogue=FILE    writes the catalogue to FILE (for whole commands)
//     release_index_bench --side-by-side=N    three catalogues: the default one, and two made mostly of
//                                             long notes (16 MiB over the 200 releases) of "x" and of
//                                             "}". Per catalogue N rounds, each one read of the reader
//                                             and the reference (and, on the default one, json.loads)
//                                             in a rotating order; per side the median CPU time, and
//                                             the reader's ratios round by round (min, median, max).
//                                             Targets, on the median of reader / reference: at most
//                                             1.2 on the default catalogue, at most 1.0 on the long
//                                             notes (json.loads: no target)
//     release_index_bench --first-read=N      the first read of this process, then N more: prints
//                                             "first <ms> warm <median ms> first-faults <count>
//                                             peak-x-file <x>" (CPU time; the page faults the first
//                                             read took; how far it raised the process's peak resident
//                                             memory, as a multiple of the file's size). No target
//                                             here: tools/catalogue_benchmark.sh judges the figures
//     release_index_bench --first-read-reference=N   the same for the reference (run in processes of
//                                             its own, in turn with the reader's)
//     release_index_bench --brace-notes=N     N rounds, each one read of the long notes of "}" and one
//                                             of the long notes of "x", in alternating order: the
//                                             medians and the ratios "}" / "x" round by round. Target:
//                                             median at most 2 (the reader's time follows the file's
//                                             length, not what its strings hold)
// Every mode first checks that the reader and the reference build the same records (releases,
// packages, plug-ins; the brace mode: the two catalogues' records, notes apart) and fails with exit
// code 1, naming the first difference, when they do not. A mode whose median misses its target ends
// with exit code 1 as well, after its report.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <simdjson.h>

#include <boost/make_shared.hpp>
#include <unordered_map>

#include "engine/configuration.h"
#include "engine/plugin_color.h"
#include "engine/plugin_reload_task.h"
#include "engine/release_index.h"
#include "net/data_loader.h"
#include "net/file_future.h"
#include "platform/linux/child_process.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/fake_data_loader.h"
#include "tests/engine/release_index_text.h"

namespace {

constexpr int kReleases = 200;
constexpr int kPlugins = 40;

// notesFill: when given, every release's notes are notesLength bytes of it.
std::string catalogue(char notesFill = 0, std::size_t notesLength = 0) {
    std::string json = R"({"releases": [)";
    for (int r = 0; r < kReleases; ++r) {
        const int major = 1 + r / 100;
        const int minor = (r / 10) % 10;
        const int patch = r % 10;
        const std::string version = std::to_string(major << 16 | minor << 8 | patch);
        json += (r == 0 ? "" : ",");
        json +=
            R"({"version": )" + version + R"(, "date": )" + std::to_string(1500000000 + r * 86400) +
            R"(, "notes": ")" +
            (notesFill != 0 ? std::string(notesLength, notesFill)
                            : "Release " + std::to_string(r) + " fixes a few things and adds a few more.") +
            R"(", "preview": ")" + (r % 7 == 0 ? "true" : "false") +
            R"(", "dependencies": {"runtime": "runtime-)" + version + R"(.zip", "samples": "samples.zip"},)" +
            R"( "plugins": [)";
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

// Text as the loader hands it over: with room after the bytes, read in place.
std::string loaded(const std::string& text) {
    std::string padded;
    padded.reserve(text.size() + qm::kFileDataPadding);
    padded = text;
    return padded;
}

const std::string& loadedCatalogue() {
    static const std::string text = loaded(catalogueText());
    return text;
}

// Notes of 16 MiB over the 200 releases: catalogues made mostly of long notes.
constexpr std::size_t kLongNotes = (16u << 20) / kReleases;

// The reference: the records built the plain way with simdjson's On Demand API, keys looked up in any
// order, names shared as the reader shares them, and no checks beyond what simdjson does itself. Given
// a parser, it reads with that one, whose buffers a read before it has already made and touched.
class ReferenceReader {
    // The lists of a product id's last entry.
    struct Lists {
        qm::PluginPackage::Names dependencies;
        std::vector<qm::SharedText> formatsAsRead;
        qm::PluginPackage::Formats formats;
    };

  public:
    explicit ReferenceReader(simdjson::ondemand::parser* parser = nullptr) : parser_(parser) {}

    qm::ReleaseIndex read(std::string_view json, std::size_t spareCapacity) {
        namespace od = simdjson::ondemand;
        qm::ReleaseIndex index;
        std::optional<od::parser> own;
        od::parser& parser = parser_ != nullptr ? *parser_ : own.emplace();
        od::document document = parser.iterate(
            simdjson::padded_string_view(json.data(), json.size(), json.size() + spareCapacity));
        std::unordered_map<std::string_view, qm::Plugin*> plugins;
        std::vector<qm::SharedText> names;
        std::unordered_map<std::string_view, Lists> lists;
        for (od::object entry : document["releases"].get_array()) {
            qm::Release release;
            release.version = static_cast<std::uint32_t>(entry["version"].get_uint64());
            release.day = qm::releaseDayFromSeconds(entry["date"].get_int64());
            release.notes = qm::SharedUtf8Text(std::string(entry["notes"].get_string().value()));
            std::string_view preview;
            release.preview =
                entry["preview"].get_string().get(preview) == simdjson::SUCCESS && preview == "true";
            od::object dependencies;
            if (entry["dependencies"].get_object().get(dependencies) == simdjson::SUCCESS) {
                for (od::field field : dependencies) {
                    release.dependencies.insert_or_assign(name(field.unescaped_key().value()),
                                                          qm::utf8ToWide(field.value().get_string().value()));
                }
            }
            for (od::object package : entry["plugins"].get_array()) {
                const std::string_view id = package["id"].get_string();
                qm::Plugin*& plugin = plugins[id];
                if (plugin == nullptr) {
                    qm::Plugin::Description description;
                    description.id = name(id);
                    description.displayName = qm::utf8ToWide(package["displayName"].get_string().value());
                    description.fileName = qm::utf8ToWide(package["fileName"].get_string().value());
                    description.tagLine = qm::utf8ToWide(package["tagLine"].get_string().value());
                    description.free = package["free"].get_string().value() == "true";
                    description.color =
                        qm::pluginColorFromText(qm::utf8ToWide(package["color"].get_string().value()));
                    index.plugins.push_back(boost::make_shared<qm::Plugin>(std::move(description)));
                    plugin = index.plugins.back().get();
                }
                plugin->addReleaseVersion(release.version);
                qm::PluginPackage record;
                record.packageMac = qm::CompactText(package["packageMac"].get_string().value());
                record.packagePresets = qm::CompactText(package["packagePresets"].get_string().value());
                // A product's lists are shared from release to release, as the reader shares them.
                Lists& held = lists[id];
                names.clear();
                for (std::string_view dependency : package["dependencies"].get_array()) {
                    names.push_back(name(dependency));
                }
                if (!std::equal(names.begin(), names.end(), held.dependencies.begin(),
                                held.dependencies.end())) {
                    held.dependencies = qm::PluginPackage::Names(names);
                }
                names.clear();
                for (std::string_view format : package["formats"].get_array()) {
                    const qm::SharedText& shared = name(format);
                    names.push_back(shared);
                    if (!plugin->hasFormat(shared)) {
                        plugin->addFormat(shared);
                    }
                }
                if (names != held.formatsAsRead) {
                    held.formatsAsRead = names;
                    held.formats = qm::PluginPackage::Formats(names);
                }
                record.dependencies = held.dependencies;
                record.formats = held.formats;
                release.packages.insert_or_assign(name(id), std::move(record));
            }
            index.releases.push_back(std::move(release));
        }
        std::stable_sort(index.releases.begin(), index.releases.end(),
                         [](const qm::Release& a, const qm::Release& b) { return a.version > b.version; });
        return index;
    }

  private:
    const qm::SharedText& name(std::string_view text) {
        auto found = names_.find(text);
        if (found == names_.end()) {
            found = names_.emplace(std::string(text), qm::SharedText(qm::utf8ToWide(text))).first;
        }
        return found->second;
    }

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>()(text);
        }
    };
    std::unordered_map<std::string, qm::SharedText, Hash, std::equal_to<>> names_;
    simdjson::ondemand::parser* parser_;
};

// 0 when the two texts of records agree; otherwise 1, after naming the first line that differs.
int sameRecords(const char* what, const std::string& ours, const std::string& theirs) {
    if (ours == theirs) {
        return 0;
    }
    std::istringstream a(ours);
    std::istringstream b(theirs);
    std::string lineA;
    std::string lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (lineA != lineB || moreA != moreB) {
            std::fprintf(stderr, "%s: the records differ at line %d:\n  %s\n  %s\n", what, line,
                         moreA ? lineA.substr(0, 200).c_str() : "(end)",
                         moreB ? lineB.substr(0, 200).c_str() : "(end)");
            return 1;
        }
    }
}

// The reader's records of a loaded catalogue against the reference's. The reference keeps no text of
// the newest plug-in list, so that is left out.
int recordsAgree(const std::string& json, qm::ReleaseIndex ours) {
    ours.newestPlugins.reset();
    return sameRecords(
        "reader / reference", qm::test::releaseIndexText(ours),
        qm::test::releaseIndexText(ReferenceReader().read(json, json.capacity() - json.size())));
}

int recordsAgree(const std::string& json = loadedCatalogue()) {
    return recordsAgree(json, qm::ReleaseIndex::read(json, json.capacity() - json.size()));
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

// CPU time of this thread: on a machine shared with other work it moves far less than the clock does.
double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Each iteration's time is the CPU time of one read, as Python's is below; freeing the records is not
// reading them (json.loads is timed the same way). The first read of a process, and the memory it takes,
// is measured by --first-read in a process of its own: here the records have been read before.
void BM_ReadReleaseIndex(benchmark::State& state) {
    const std::string& json = loadedCatalogue();
    for (auto _ : state) {
        const double start = cpuSeconds();
        std::optional<qm::ReleaseIndex> index = qm::ReleaseIndex::read(json, json.capacity() - json.size());
        state.SetIterationTime(cpuSeconds() - start);
        benchmark::DoNotOptimize(index->releases.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(json.size()));
    state.counters["bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ReadReleaseIndex)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadReference(benchmark::State& state) {
    const std::string& json = loadedCatalogue();
    for (auto _ : state) {
        const double start = cpuSeconds();
        std::optional<qm::ReleaseIndex> index = ReferenceReader().read(json, json.capacity() - json.size());
        state.SetIterationTime(cpuSeconds() - start);
        benchmark::DoNotOptimize(index->releases.data());
    }
}
BENCHMARK(BM_ReadReference)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kPythonLoads = 30;

// json.loads of the same bytes in one Python process: the CPU time and the clock time of each load
// (freeing the document is not timed), plus the growth of its peak resident memory over its first load.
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
    cpu = time.process_time()
    start = time.perf_counter()
    document = json.loads(data)
    print(time.process_time() - cpu, time.perf_counter() - start)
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
    std::vector<double> cpuTimes;
    std::vector<double> wallTimes;
    lines >> growthKilobytes;
    for (double cpu = 0, wall = 0; lines >> cpu >> wall;) {
        cpuTimes.push_back(cpu);
        wallTimes.push_back(wall);
    }
    if (cpuTimes.size() != static_cast<std::size_t>(kPythonLoads)) {
        state.SkipWithError("python3 gave no timings");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        state.SetIterationTime(cpuTimes[next++ % cpuTimes.size()]);
    }
    std::nth_element(wallTimes.begin(), wallTimes.begin() + kPythonLoads / 2, wallTimes.end());
    state.counters["wall_ms"] = wallTimes[kPythonLoads / 2] * 1e3;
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

// One json.loads per line read from standard input, answered with its CPU time, after one untimed load.
const char* const kPythonServer = R"(
import json, sys, time
data = open(sys.argv[1], 'rb').read()
json.loads(data)
print('ready', flush=True)
for _ in sys.stdin:
    cpu = time.process_time()
    document = json.loads(data)
    print(time.process_time() - cpu, flush=True)
    del document
)";

// json.loads in a Python process of its own, one load at a time on request.
class PythonLoads {
  public:
    PythonLoads() {
        useSandboxRoot();
        const boost::filesystem::path file = qm::Paths::get().dataFolder / "catalogue.json";
        std::ofstream(file.string(), std::ios::binary) << catalogueText();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        const qm::UniqueFd in(fds[0]);
        requests_ = qm::UniqueFd(fds[1]);
        qm::SpawnRequest request;
        request.program = "python3";
        request.searchPath = true;
        request.arguments = {"-c", kPythonServer, file.string()};
        request.captureOutput = true;
        request.inheritedFds = {{in.get(), 0}};
        auto spawned = qm::ChildProcess::spawn(request);
        if (!spawned.child) {
            throw std::runtime_error("python3 did not start");
        }
        child_ = std::move(spawned.child);
        answers_ = child_->takeOutput();
        if (line() != "ready") {
            throw std::runtime_error("python3 did not load the catalogue");
        }
    }
    PythonLoads(const PythonLoads&) = delete;
    PythonLoads& operator=(const PythonLoads&) = delete;
    ~PythonLoads() {
        requests_ = qm::UniqueFd();  // its standard input ends, and so does it
        child_->wait();
    }

    // The CPU time of one load, in seconds.
    double load() {
        if (::write(requests_.get(), "\n", 1) != 1) {
            throw std::runtime_error("python3 went away");
        }
        return std::stod(line());
    }

  private:
    std::string line() {
        std::string text;
        char c = 0;
        while (::read(answers_.get(), &c, 1) == 1 && c != '\n') {
            text += c;
        }
        return text;
    }

    std::unique_ptr<qm::ChildProcess> child_;
    qm::UniqueFd requests_;
    qm::UniqueFd answers_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The CPU time, in seconds, of one read; freeing what it returns is not reading.
template <typename Read>
double timedRead(Read&& read) {
    const double start = cpuSeconds();
    std::optional<qm::ReleaseIndex> index = read();
    const double seconds = cpuSeconds() - start;
    benchmark::DoNotOptimize(index->releases.data());
    return seconds;
}

// Prints the spread of the ratios round by round and, with a target, whether their median meets it;
// false when it misses. Min and max show the spread and are not judged: one round that other work on
// the machine upsets moves them, the median hardly.
bool reportRatios(const char* what, const std::vector<double>& ratios, std::optional<double> target) {
    const double middle = median(ratios);
    std::printf("  %-24s ratio min %.3f  median %.3f  max %.3f", what,
                *std::min_element(ratios.begin(), ratios.end()), middle,
                *std::max_element(ratios.begin(), ratios.end()));
    if (!target) {
        std::printf("  (no target)\n");
        return true;
    }
    const bool met = middle <= *target;
    std::printf("  (target: median at most %.2f) %s\n", *target, met ? "met" : "MISSED");
    return met;
}

// A catalogue the side-by-side mode reads, as the loader hands it over.
struct SideBySideCatalogue {
    const char* name;
    std::string json;
    double target;  // the reader's time over the reference's, at the median
    bool python;    // json.loads joins (it reads the default catalogue only)
};

int sideBySide(int rounds) {
    const SideBySideCatalogue catalogues[] = {
        {"default (short notes)", loaded(catalogueText()), 1.2, true},
        {"long notes of \"x\"", loaded(catalogue('x', kLongNotes)), 1.0, false},
        {"long notes of \"}\"", loaded(catalogue('}', kLongNotes)), 1.0, false},
    };
    for (const SideBySideCatalogue& catalogue : catalogues) {
        if (const int differ = recordsAgree(catalogue.json)) {
            std::fprintf(stderr, "(catalogue %s)\n", catalogue.name);
            return differ;
        }
    }
    PythonLoads python;
    bool met = true;
    for (const SideBySideCatalogue& catalogue : catalogues) {
        // The reference keeps its parser from read to read: a fresh one for each read of a large text
        // would pay for the fresh pages of its buffers every time, a cost the reader does not have.
        simdjson::ondemand::parser parser;
        const std::string& json = catalogue.json;
        const std::size_t spare = json.capacity() - json.size();
        struct Side {
            const char* name;
            std::function<double()> time;
            std::vector<double> seconds;
        };
        std::vector<Side> sides = {
            {"reader", [&] { return timedRead([&] { return qm::ReleaseIndex::read(json, spare); }); }, {}},
            {"reference",
             [&] { return timedRead([&] { return ReferenceReader(&parser).read(json, spare); }); },
             {}},
        };
        if (catalogue.python) {
            sides.push_back({"json.loads", [&] { return python.load(); }, {}});
        }
        const std::size_t count = sides.size();
        for (int round = -1; round < rounds; ++round) {  // round -1 warms every side up
            for (std::size_t i = 0; i < count; ++i) {
                Side& side = sides[(static_cast<std::size_t>(round + 1) + i) % count];
                const double seconds = side.time();
                if (round >= 0) {
                    side.seconds.push_back(seconds);
                }
            }
        }
        std::printf("%s, %.1f MB: %d rounds, order rotating; CPU time per read, median:\n", catalogue.name,
                    static_cast<double>(json.size()) / 1e6, rounds);
        for (const Side& side : sides) {
            std::printf("  %-10s %8.3f ms\n", side.name, median(side.seconds) * 1e3);
        }
        for (std::size_t other = 1; other < count; ++other) {
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                ratios.push_back(sides[0].seconds[round] / sides[other].seconds[round]);
            }
            const std::string what = std::string("reader / ") + sides[other].name;
            met &= reportRatios(what.c_str(), ratios,
                                other == 1 ? std::optional<double>(catalogue.target) : std::nullopt);
        }
    }
    return met ? 0 : 1;
}

// The first read of a process and the warm reads after it, of the reader or of the reference; the
// reader's first read is checked against the reference afterwards.
int firstRead(int warmReads, bool reference) {
    const std::string& json = loadedCatalogue();
    const std::size_t spare = json.capacity() - json.size();
    const auto read = [&] {
        return reference ? ReferenceReader().read(json, spare) : qm::ReleaseIndex::read(json, spare);
    };
    double first = 0;
    long firstFaults = 0;
    const double growth = peakGrowth([&] {
        const long faultsBefore = minorFaults();
        const double start = cpuSeconds();
        qm::ReleaseIndex index = read();
        first = cpuSeconds() - start;
        firstFaults = minorFaults() - faultsBefore;
        return index;
    });
    std::vector<double> warm;
    for (int i = 0; i < warmReads; ++i) {
        warm.push_back(timedRead(read));
    }
    std::printf("first %.3f warm %.3f first-faults %ld peak-x-file %.3f\n", first * 1e3, median(warm) * 1e3,
                firstFaults, growth / static_cast<double>(json.size()));
    return reference ? 0 : recordsAgree();
}

int braceNotes(int rounds) {
    const std::string braces = catalogue('}', kLongNotes);
    const std::string letters = catalogue('x', kLongNotes);
    const auto read = [](const std::string& json) { return qm::ReleaseIndex::read(json); };
    {
        const qm::ReleaseIndex fromBraces = read(braces);
        const qm::ReleaseIndex fromLetters = read(letters);
        if (const int differ =
                sameRecords("\"}\" notes / \"x\" notes", qm::test::releaseIndexText(fromBraces, false),
                            qm::test::releaseIndexText(fromLetters, false))) {
            return differ;
        }
        for (const qm::Release& release : fromBraces.releases) {
            if (release.notes.str() != std::string(kLongNotes, '}')) {
                std::fprintf(stderr, "the notes of release %u are not read whole\n", release.version);
                return 1;
            }
        }
    }
    std::vector<double> braceSeconds;
    std::vector<double> letterSeconds;
    for (int round = -1; round < rounds; ++round) {  // round -1 warms both up
        const bool bracesFirst = round % 2 == 0;
        const double first = timedRead([&] { return read(bracesFirst ? braces : letters); });
        const double second = timedRead([&] { return read(bracesFirst ? letters : braces); });
        if (round >= 0) {
            braceSeconds.push_back(bracesFirst ? first : second);
            letterSeconds.push_back(bracesFirst ? second : first);
        }
    }
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        ratios.push_back(braceSeconds[round] / letterSeconds[round]);
    }
    std::printf("%d rounds, order alternating; CPU time per read of %.1f MB, median:\n", rounds,
                static_cast<double>(braces.size()) / 1e6);
    std::printf("  notes of \"}\"  %8.3f ms\n", median(braceSeconds) * 1e3);
    std::printf("  notes of \"x\"  %8.3f ms\n", median(letterSeconds) * 1e3);
    return reportRatios("\"}\" / \"x\"", ratios, 2.0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = "--catalogue=";
    if (argc == 2 && std::string(argv[1]).rfind(option, 0) == 0) {
        std::ofstream out(argv[1] + option.size(), std::ios::binary);
        out << catalogueText();
        return out ? 0 : 1;
    }
    const std::pair<std::string, std::function<int(int)>> modes[] = {
        {"--side-by-side=", &sideBySide},
        {"--first-read=", [](int count) { return firstRead(count, false); }},
        {"--first-read-reference=", [](int count) { return firstRead(count, true); }},
        {"--brace-notes=", &braceNotes},
    };
    for (const auto& [flag, mode] : modes) {
        if (argc == 2 && std::string(argv[1]).rfind(flag, 0) == 0) {
            const int count = std::atoi(argv[1] + flag.size());
            return count > 0 ? mode(count) : 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (const int differ = recordsAgree()) {
        return differ;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Parsing and laying out a label whose text is hostile mark-up: long runs of "[" or "[|" (each
// '[' could open a span) beside ordinary spans, on one line or word-wrapped, at growing sizes. The
// parse reads each character a bounded number of times, but that does not make the time per character
// flat: the larger texts' buffers are fresh memory, faulted in page by page. So the growth is measured,
// not assumed: after the runs, each benchmark's CPU time per character (the time its items_per_second
// is of) at every size is printed against its smallest size (1.0 everywhere would be flat). Target: at
// 1M characters at most 2 times the time per character at 10k; a miss is said plainly and ends the
// program with 1.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/widgets/label.h"

namespace qm {
namespace {

std::wstring repeated(const std::wstring& unit, std::size_t characters) {
    std::wstring text;
    text.reserve(characters + unit.size());
    while (text.size() < characters) {
        text += unit;
    }
    text.resize(characters);
    return text;
}

// width 0: one line per paragraph; otherwise word-wrapped in that many points.
void layOut(benchmark::State& state, const std::wstring& unit, float width = 0) {
    Fonts::insert(L"Fixed", gfx::FontStyle{}, std::make_shared<gfx::FixedTypeface>());
    const std::wstring text = repeated(unit, std::size_t(state.range(0)));
    for (auto _ : state) {
        auto label = boost::make_shared<Label>();
        label->setStyle<styles::TextTypeFace>(L"Fixed");
        label->setStyle<styles::TextSize>(10);
        if (width > 0) {
            label->setTextAlignment(Label::kAlignTextStart);
            label->setWrapMode(Label::kWrapWord);
            label->setFixedSize(width, 100);
        }
        label->setText(text);
        for (int i = 0; i < 4 && label->hasPendingChanges(); ++i)
            label->processChanges();
        benchmark::DoNotOptimize(label->lines().size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
    Fonts::freeAll();
}

void BM_LabelOpenBrackets(benchmark::State& state) {
    layOut(state, L"[");
}
void BM_LabelOpenBracketsAndBars(benchmark::State& state) {
    layOut(state, L"[|");
}
void BM_LabelSpans(benchmark::State& state) {
    layOut(state, L"[b|bold] plain [c=go|link] ");
}
// Lines of 60 characters that break next to, and inside, styled words.
void BM_LabelSpansWrapped(benchmark::State& state) {
    layOut(state, L"[b|bold] plain [c=go|link] a[b|bc]d ", 300);
}

BENCHMARK(BM_LabelOpenBrackets)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelOpenBracketsAndBars)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelSpans)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelSpansWrapped)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

// The console's report, then the CPU time per character of each benchmark at each size against its
// smallest size.
class GrowthReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.run_name.args.empty())
                continue;
            const double characters = std::stod(run.run_name.args);
            perCharacter_[run.run_name.function_name][characters] = run.GetAdjustedCPUTime() / characters;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nCPU time per character against the smallest size (flat: 1.0; target: the largest size at "
            "most %.1f):\n",
            kTarget);
        for (const auto& [name, bySize] : perCharacter_) {
            std::printf("  %-30s", name.c_str());
            const double smallest = bySize.begin()->second;
            for (const auto& [characters, time] : bySize)
                std::printf("  %.0f: %.2f", characters, time / smallest);
            const double growth = bySize.rbegin()->second / smallest;
            std::printf("  %s\n", growth <= kTarget ? "met" : "MISSED");
            missed_ = missed_ || growth > kTarget;
        }
        if (missed_)
            std::printf("The time per character grows more than %.1f times: target MISSED.\n", kTarget);
    }

    bool missed() const { return missed_; }

  private:
    static constexpr double kTarget = 2.0;
    std::map<std::string, std::map<double, double>> perCharacter_;
    bool missed_ = false;
};

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qm::GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.missed() ? 1 : 0;
}

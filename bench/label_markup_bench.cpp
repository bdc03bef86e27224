// Parsing and laying out a label whose text is hostile mark-up: long runs of "[" or "[|" (each
// '[' could open a span) beside ordinary spans, at growing sizes. Linear parsing keeps the time
// per character flat as the text grows.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>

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

void layOut(benchmark::State& state, const std::wstring& unit) {
    Fonts::insert(L"Fixed", gfx::FontStyle{}, std::make_shared<gfx::FixedTypeface>());
    const std::wstring text = repeated(unit, std::size_t(state.range(0)));
    for (auto _ : state) {
        auto label = boost::make_shared<Label>();
        label->setStyle<styles::TextTypeFace>(L"Fixed");
        label->setStyle<styles::TextSize>(10);
        label->setText(text);
        label->processChanges();
        benchmark::DoNotOptimize(label->displayText().size());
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

BENCHMARK(BM_LabelOpenBrackets)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelOpenBracketsAndBars)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelSpans)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

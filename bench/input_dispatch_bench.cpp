// Cost of one pointer move through the UI: the hover search over a grid of components, routing
// through both phases, and a press with its focus walk.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"

namespace {

// A root of side x side rows of side cells, each cell 10 x 10, each with a focusable child.
boost::shared_ptr<qm::UI> makeGrid(int side) {
    auto ui = boost::make_shared<qm::UI>();
    ui->root()->setFixedSize(float(side * 10), float(side * 10));
    for (int r = 0; r < side; ++r) {
        auto row = boost::make_shared<qm::UIComponent>();
        row->anchorTopLeft(0, float(r * 10));
        row->setFixedSize(float(side * 10), 10);
        ui->root()->addChild(row);
        for (int c = 0; c < side; ++c) {
            auto cell = boost::make_shared<qm::UIComponent>();
            cell->anchorTopLeft(float(c * 10), 0);
            cell->setFixedSize(10, 10);
            cell->setFocusable(true);
            row->addChild(cell);
        }
    }
    ui->processPendingUpdates();
    return ui;
}

void BM_MouseMove(benchmark::State& state) {
    const int side = int(state.range(0));
    const auto ui = makeGrid(side);
    float x = 0;
    for (auto _ : state) {
        x = x + 7.0f > float(side * 10) ? 0 : x + 7.0f;
        benchmark::DoNotOptimize(ui->dispatchMouseMove(x, x, 7, 7));
    }
    state.SetLabel(std::to_string(side * side) + " cells");
}
BENCHMARK(BM_MouseMove)->Arg(10)->Arg(30)->Arg(100);

void BM_PressAndRelease(benchmark::State& state) {
    const auto ui = makeGrid(int(state.range(0)));
    ui->dispatchMouseMove(55, 55, 0, 0);
    for (auto _ : state) {
        ui->dispatchMouseDown(0);
        ui->dispatchMouseUp(0);
    }
}
BENCHMARK(BM_PressAndRelease)->Arg(30);

}  // namespace

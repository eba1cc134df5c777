// Renders a typical list screen (navigation bar, 20-row table with subtitles and disclosure
// arrows, tab bar) on a 375 x 667 screen at scale 2 to a bitmap, and reports the time a frame
// takes next to the 16.7 ms budget of a 60 Hz screen. Also the cost of the same screen while
// its table scrolls (cells reused each frame) and of the PNG screenshot.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

class ListScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::shared_ptr<TableView> table;
    void viewDidLoad() override {
        setTitle("Camera files");
        table = std::make_shared<TableView>(view().bounds(), TableViewStyle::Plain);
        table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        table->rowHeight = 30;
        table->setDataSource(std::static_pointer_cast<ListScreen>(shared_from_this()));
        table->setDelegate(std::static_pointer_cast<ListScreen>(shared_from_this()));
        view().addSubview(table);
    }
    int numberOfRows(TableView&, int) override { return 200; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("file");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "file");
        cell->textLabel().setText("2024_0518_" + std::to_string(101500 + ip.row) + "_F.MP4");
        cell->detailTextLabel()->setText("128.4 MB   01:00");
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
};

struct Scene {
    std::shared_ptr<Window> window;
    std::shared_ptr<ListScreen> list;
    Scene() {
        Screen::set({375, 667}, 2);
        list = std::make_shared<ListScreen>();
        auto nav = std::make_shared<NavigationController>(list);
        nav->navigationBar().setTranslucent(false);
        auto tabs = std::make_shared<TabBarController>();
        tabs->tabBar().setTranslucent(false);
        tabs->setViewControllers({nav});
        window = std::make_shared<Window>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    std::size_t visibleRows() const { return list->table->visibleCells().size(); }
};

// Wall-clock milliseconds a frame, with the budget beside it.
struct FrameClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void report(benchmark::State& state) const {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["frame_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
        state.counters["budget_ms"] = kFrameBudgetMs;
    }
};

void BM_RenderListScreen(benchmark::State& state) {
    Scene scene;
    FrameClock clock;
    for (auto _ : state) {
        Image frame = Renderer::renderScreen();
        benchmark::DoNotOptimize(frame.bytes());
    }
    clock.report(state);
    state.counters["rows_on_screen"] = static_cast<double>(scene.visibleRows());
}
BENCHMARK(BM_RenderListScreen)->Unit(benchmark::kMillisecond);

void BM_RenderWhileScrolling(benchmark::State& state) {
    Scene scene;
    double y = 0;
    FrameClock clock;
    for (auto _ : state) {
        y = y > 4000 ? 0 : y + 7;
        scene.list->table->setContentOffset({0, y});
        Image frame = Renderer::renderScreen();
        benchmark::DoNotOptimize(frame.bytes());
    }
    clock.report(state);
}
BENCHMARK(BM_RenderWhileScrolling)->Unit(benchmark::kMillisecond);

void BM_ScreenshotPng(benchmark::State& state) {
    Scene scene;
    FrameClock clock;
    for (auto _ : state) {
        Data png = Renderer::renderScreen().pngData();
        benchmark::DoNotOptimize(png.data());
    }
    clock.report(state);
}
BENCHMARK(BM_ScreenshotPng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RunLoop::main().bindToCurrentThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("Frame budget of a 60 Hz screen: %.1f ms (frame_ms is the time per rendered frame)\n", kFrameBudgetMs);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application::resetShared();
    return 0;
}

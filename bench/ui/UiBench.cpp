// Renders a typical list screen (navigation bar, 20-row table with subtitles and disclosure
// arrows, tab bar) on a 375 x 667 screen at scale 2 to a bitmap, and reports the time a frame
// takes next to the 16.7 ms budget of a 60 Hz screen: drawn whole, while its table scrolls
// (cells reused each frame), with nothing changed, and as a PNG screenshot. Also a grid of
// thumbnails with day headers (the album's trip page) scrolled a screen a second, and the
// floor beside them all: copying one 750 x 1334 frame of 4-byte pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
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
    // The application keeps visible windows: each benchmark starts with the screen to itself.
    ~Scene() {
        window.reset();
        Application::resetShared();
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

// A screen's first frame: everything kept from the frames before is dropped and the whole
// screen drawn (text layouts stay kept: the texts were shaped before).
void BM_RenderListScreen(benchmark::State& state) {
    Scene scene;
    Renderer::composeScreen();
    FrameClock clock;
    for (auto _ : state) {
        ScreenCompositor::current().invalidate();
        ScreenFrame frame = Renderer::composeScreen();
        benchmark::DoNotOptimize(frame.image->bytes());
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
        ScreenFrame frame = Renderer::composeScreen();
        benchmark::DoNotOptimize(frame.image->bytes());
    }
    clock.report(state);
}
BENCHMARK(BM_RenderWhileScrolling)->Unit(benchmark::kMillisecond);

// A frame of the list screen in which nothing changed.
void BM_FrameNothingChanged(benchmark::State& state) {
    Scene scene;
    Renderer::composeScreen();
    FrameClock clock;
    for (auto _ : state) {
        ScreenFrame frame = Renderer::composeScreen();
        benchmark::DoNotOptimize(frame.image->bytes());
    }
    clock.report(state);
}
BENCHMARK(BM_FrameNothingChanged)->Unit(benchmark::kMillisecond);

// The list screen written as a PNG screenshot.
void BM_ScreenshotPng(benchmark::State& state) {
    Scene scene;
    FrameClock clock;
    for (auto _ : state) {
        Data png = Renderer::composeScreen().image->pngData();
        benchmark::DoNotOptimize(png.data());
    }
    clock.report(state);
}
BENCHMARK(BM_ScreenshotPng)->Unit(benchmark::kMillisecond);

// The album's trip page: a three-column grid of 60 thumbnails (240 x 180 pictures filling
// square cells) under day headers, scrolled down a screen a second at 60 frames a second.
class Thumb : public CollectionViewCell {
public:
    std::shared_ptr<ImageView> image = std::make_shared<ImageView>(Rect(0, 0, 123, 123));
    Thumb() {
        image->setContentMode(ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        contentView().addSubview(image);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        image->setFrame(contentView().bounds());
    }
};

PicturePtr thumbnail(int seed) {
    Image img(240, 180, 1);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x)
            img.setPixel(x, y, {static_cast<std::uint8_t>(x + seed * 40), static_cast<std::uint8_t>(y + seed * 20),
                                static_cast<std::uint8_t>((x ^ y) + seed * 60), 255});
    return Picture::make(std::move(img));
}

class TripPage : public ViewController, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    static constexpr int kDays = 6, kPerDay = 10;
    std::shared_ptr<CollectionView> grid;
    std::vector<PicturePtr> pictures;
    void viewDidLoad() override {
        setTitle("Trip");
        for (int i = 0; i < 12; ++i) pictures.push_back(thumbnail(i));
        CollectionViewFlowLayout layout;
        layout.itemSize = {123, 123};
        layout.minimumInteritemSpacing = 3;
        layout.minimumLineSpacing = 3;
        layout.headerReferenceSize = {375, 30};
        grid = std::make_shared<CollectionView>(view().bounds(), layout);
        grid->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        grid->setBackgroundColor(Color::whiteColor());
        grid->registerCell<Thumb>("thumb");
        grid->registerSupplementaryView("header", "day", [] {
            auto v = std::make_shared<CollectionReusableView>();
            auto label = std::make_shared<Label>(Rect(12, 0, 300, 30));
            label->setFont(Font::boldSystemFont(15));
            label->setTag(7);
            v->addSubview(label);
            v->setBackgroundColor(Color::white(0.96, 1));
            return v;
        });
        grid->setDataSource(std::static_pointer_cast<TripPage>(shared_from_this()));
        grid->setDelegate(std::static_pointer_cast<TripPage>(shared_from_this()));
        view().addSubview(grid);
    }
    int numberOfSections(CollectionView&) override { return kDays; }
    int numberOfItems(CollectionView&, int) override { return kPerDay; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& c, IndexPath ip) override {
        auto cell = std::static_pointer_cast<Thumb>(c.dequeueReusableCell("thumb", ip));
        cell->image->setImage(pictures[static_cast<std::size_t>(ip.section * kPerDay + ip.row) % pictures.size()]);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& c, const std::string& kind,
                                                                        IndexPath ip) override {
        auto v = c.dequeueReusableSupplementaryView(kind, "day", ip);
        if (auto* label = dynamic_cast<Label*>(v->viewWithTag(7)))
            label->setText("2024-05-" + std::to_string(10 + ip.section) + "  Saturday");
        return v;
    }
};

void BM_ThumbnailGridScrolling(benchmark::State& state) {
    Screen::set({375, 667}, 2);
    auto page = std::make_shared<TripPage>();
    auto nav = std::make_shared<NavigationController>(page);
    nav->navigationBar().setTranslucent(false);
    auto window = std::make_shared<Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    Renderer::composeScreen();
    double scale = Screen::scale();
    double bottom = page->grid->contentSize().height - page->grid->bounds().height();
    // A screen (667 points) a second at 60 frames a second; the offset each frame shows is
    // the one the display can show, on whole pixels. state.range(0) == 1 leaves it fractional.
    const double step = 667.0 / 60;
    bool whole = state.range(0) == 0;
    int frameIndex = 0;
    FrameClock clock;
    for (auto _ : state) {
        double y = std::fmod(++frameIndex * step, 2 * bottom);
        if (y > bottom) y = 2 * bottom - y;  // down, then back up
        if (whole) y = std::round(y * scale) / scale;
        page->grid->setContentOffset({0, y});
        ScreenFrame frame = Renderer::composeScreen();
        benchmark::DoNotOptimize(frame.image->bytes());
    }
    clock.report(state);
    state.counters["cells"] = TripPage::kDays * TripPage::kPerDay;
    window.reset();
    Application::resetShared();
}
BENCHMARK(BM_ThumbnailGridScrolling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: copying one 750 x 1334 frame of 4-byte pixels.
void BM_CopyOneFrame(benchmark::State& state) {
    std::vector<std::uint8_t> from(750u * 1334u * 4u, 0x5a), to(from.size());
    FrameClock clock;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    clock.report(state);
}
BENCHMARK(BM_CopyOneFrame)->Unit(benchmark::kMillisecond);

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

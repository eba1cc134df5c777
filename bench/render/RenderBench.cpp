// The render view's cost per picture on the present thread: make the GL context current,
// upload the three planes, draw, read the framebuffer back and present it, release the
// context; next to the 33.3 ms one picture of a 30 fps stream may take in all. The drawable
// sizes are a 720p framebuffer and the phone's stream view (375 x 211 points at scale 2).
//
//   build/<dir>/bench/render_bench [--benchmark_filter=...]
// The first line names the GL renderer (llvmpipe renders on the CPU; a GPU is faster).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "media/EAGLView.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/gl/GLContext.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;

platform::Data picture(int w, int h, int shift) {
    platform::Data d(static_cast<std::size_t>(KSVideoFrameYUV::packedLength(w, h)), 128);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) d[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(x + y + shift);
    }
    return d;
}

void reportBudget(benchmark::State& state, double seconds) {
    const double ms = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["budget_ms"] = kFrameBudgetMs;
    state.counters["budget_used_pct"] = 100.0 * ms / kFrameBudgetMs;
}

// Arguments: picture width and height, drawable width and height (pixels).
void BM_DrawView(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto view = EAGLView::initWithFrame(platform::Rect(0, 0, static_cast<double>(state.range(2)) / 2,
                                                       static_cast<double>(state.range(3)) / 2));
    if (!view) {
        state.SkipWithError("no OpenGL ES renderer");
        return;
    }
    view->setLayerScale(2.0f);
    const platform::Data pictures[2] = {picture(w, h, 0), picture(w, h, 7)};
    view->drawPicture(pictures[0].data(), w, h);  // textures and framebuffer made outside the timing
    int i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) view->drawPicture(pictures[++i & 1].data(), w, h);
    reportBudget(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (view->presentedCount() != static_cast<std::uint64_t>(state.iterations()) + 1) {
        state.SkipWithError("a frame was not drawn");
    }
}
BENCHMARK(BM_DrawView)
    ->ArgNames({"pic_w", "pic_h", "fb_w", "fb_h"})
    ->Args({1280, 720, 1280, 720})
    ->Args({1280, 720, 750, 422})
    ->Args({640, 360, 750, 422})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Making the context current and releasing it, as every drawn picture does.
void BM_MakeCurrentAndRelease(benchmark::State& state) {
    auto context = platform::GLContext::create();
    if (!context) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    for (auto _ : state) {
        context->makeCurrent();
        context->releaseCurrent();
    }
}
BENCHMARK(BM_MakeCurrentAndRelease)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::printf("GL: %s\n", platform::GLContext::rendererDescription().c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// How fast the app's log takes lines. Each append takes the lock, checks the file's size,
// formats the date, and opens, writes and closes the file; the stdio rows show what a
// plain write of the same line costs, with the file kept open and opened for each line.
//
//   build/<dir>/bench/log_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/JJLogFile.h"
#include "platform/Home.h"

namespace {

const std::string kMessage =
    "-[KSHTTPCommandSever sendCommand:] [Line 214] http://192.168.1.254/?custom=1&cmd=3014 status 0";

std::string benchFile(const char* name) { return platform::Home::tmp() + "/" + name; }

// The log as the app writes it. The file passes 1 MiB many times over a run, so the
// occasional cut to its second half is part of the figure, as it is in the app.
void BM_LogAppend(benchmark::State& state) {
    for (auto _ : state) JJLogFile::log2fileWithLog(kMessage);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMessage.size() + 21));
}
BENCHMARK(BM_LogAppend)->Threads(1)->Threads(8)->UseRealTime();

// A plain fwrite of the same line (date text included) to a file held open.
void BM_FwriteOpenFile(benchmark::State& state) {
    const std::string line = "2026-03-04-01-05-07 " + kMessage + "\n";
    std::FILE* f = std::fopen(benchFile("fwrite.txt").c_str(), "w");
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), f);
        // Keep the file from growing without bound, as the log's cut does.
        if (std::ftell(f) > (1 << 20)) std::rewind(f);
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteOpenFile);

// fopen, fwrite, fclose for each line: the file handling an append pays for.
void BM_FopenFwriteFclose(benchmark::State& state) {
    const std::string line = "2026-03-04-01-05-07 " + kMessage + "\n";
    const std::string path = benchFile("fopen.txt");
    std::remove(path.c_str());
    int lines = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "a");
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
        if (++lines == 8000) {
            state.PauseTiming();
            std::remove(path.c_str());
            lines = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FopenFwriteFclose);

}  // namespace

int main(int argc, char** argv) {
    // A home of its own, so the benchmark never touches a real app's log.
    std::string tmpl = (std::filesystem::temp_directory_path() / "dashcam-log-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    platform::Home::setRoot(tmpl);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}

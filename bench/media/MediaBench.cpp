// media_bench: the media engine's side of bench/media/run.sh, and the launcher that measures
// both sides alike (as child processes: wall time, CPU time, peak memory).
//
//   media_bench first-frame URL        open the stream; exit when the first picture is handed on
//                                      (http: read by the app's streaming reader, as the player does)
//   media_bench http-play URL          play a network file to its end as the player does (no drawing)
//   media_bench decode FILE            decode a whole file as fast as the engine can
//   media_bench play URL SECONDS       play through the player (no drawing, sound to the null sink)
//   media_bench measure N -- CMD ...   run CMD N times; print the medians:
//                                        wall=S user=S sys=S rss=MB
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/KSAudioRender.h"
#include "media/KSDecoderModule.h"
#include "media/KSDecoderModuleDelegate.h"
#include "media/KSHttpByteSource.h"
#include "media/KSMediaPlayer.h"
#include "media/KSMediaPlayerDelegate.h"
#include "media/KSRenderViewInterface.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpStreamReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts pictures and the end of the stream; the bench's main thread sleeps until one of them
// is reached (`waitFor`), woken by the decoder's present thread.
struct Counter : KSDecoderModuleDelegate {
    std::atomic<int> pictures{0};
    std::atomic<bool> ended{false};
    std::atomic<std::uint32_t> checksum{0};
    void decoderModuleVideoDataYUVFrame(KSDecoderModule&, const KSVideoFrameYUV& f) override {
        // A consumer that takes the planes as they come, as a renderer uploading planes does.
        checksum += f.planeData(0)[f.planeLinesize(0) * (f.height() / 2)];
        if (++pictures == wakeAtPicture) {
            signal();
        }
    }
    void decoderModuleEndOfStream(KSDecoderModule&) override {
        if (!ended.exchange(true)) {
            signal();
        }
    }
    // Sleeps until `pictures` pictures have been handed on or the stream has ended.
    void waitFor(int pictureCount) {
        std::unique_lock lock(mutex);
        wakeAtPicture = pictureCount;
        woken.wait(lock, [&] { return pictures >= pictureCount || ended; });
    }
    void signal() {
        std::lock_guard lock(mutex);
        woken.notify_all();
    }
    std::mutex mutex;
    std::condition_variable woken;
    std::atomic<int> wakeAtPicture{-1};
    // MEDIA_BENCH_TRACE=1: the engine's log lines with the time since the start, on stderr.
    void decoderModuleLogMessage(KSDecoderModule&, const std::string& line) override {
        if (trace) {
            std::fprintf(stderr, "%.3f %s\n", std::chrono::duration<double>(Clock::now() - started).count(), line.c_str());
        }
    }
    static inline const bool trace = std::getenv("MEDIA_BENCH_TRACE") != nullptr;
    static inline const Clock::time_point started = Clock::now();
};

// A view that takes each picture the way a renderer would read it, without drawing.
struct NullView : KSRenderViewInterface {
    int w = 0, h = 0;
    std::atomic<int> drawn{0};
    std::uint32_t sum = 0;
    void setDataSize(int width, int height) override { w = width, h = height; }
    void getDataSize(int& width, int& height) const override { width = w, height = h; }
    void setLayerScale(float) override {}
    void drawView(const std::uint8_t* yuv) override {
        if (yuv) {
            sum += yuv[KSVideoFrameYUV::packedLength(w, h) - 1];
            ++drawn;
        }
    }
    // The player hands the decoder's planes on; a renderer uploads them as they are.
    void drawPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width, int height) override {
        if (planes[0] && height > 0) {
            sum += planes[0][static_cast<std::ptrdiff_t>(linesizes[0]) * (height - 1) + width - 1];
            ++drawn;
        }
    }
    bool isDrawing() const override { return true; }
};

// A decoder set up as the player sets it up, reporting to `counter`; null when it cannot open.
// An http address is read as the app's player reads it: through its streaming reader.
std::shared_ptr<KSDecoderModule> openDecoder(const std::string& url, const std::shared_ptr<Counter>& counter) {
    auto decoder = std::make_shared<KSDecoderModule>();
    decoder->setDelegate(counter);  // before opening, so a trace shows the opening's lines
    counter->decoderModuleLogMessage(*decoder, "opening");
    std::shared_ptr<KSByteSource> source;
    if (url.rfind("http", 0) == 0) {
        static std::shared_ptr<platform::HttpStreamReader> reader;
        reader = std::make_shared<platform::HttpStreamReader>(url);
        reader->start();
        source = std::make_shared<KSHttpByteSource>(reader);
    }
    if (!decoder->open(url, source)) {
        std::fprintf(stderr, "media_bench: cannot open %s\n", url.c_str());
        return nullptr;
    }
    decoder->setMaxBufferingTime(0.5);
    decoder->setupVideoFrameFormat(0);
    return decoder;
}

int firstFrame(const std::string& url) {
    auto counter = std::make_shared<Counter>();
    auto decoder = openDecoder(url, counter);
    if (!decoder) {
        return 1;
    }
    decoder->startDecode();
    counter->waitFor(1);
    counter->decoderModuleLogMessage(*decoder, "first picture handed on");
    decoder->close();
    return counter->pictures > 0 ? 0 : 1;
}

// A network file played to its end at its own pace, as the player plays it.
int httpPlay(const std::string& url) {
    auto counter = std::make_shared<Counter>();
    auto decoder = openDecoder(url, counter);
    if (!decoder) {
        return 1;
    }
    decoder->startDecode();
    counter->waitFor(1 << 30);
    decoder->close();
    std::fprintf(stderr, "media_bench: %d pictures\n", counter->pictures.load());
    return counter->pictures > 0 ? 0 : 1;
}

int decodeFile(const std::string& path) {
    auto counter = std::make_shared<Counter>();
    auto decoder = openDecoder(path, counter);
    if (!decoder) {
        return 1;
    }
    // A clock a hundred times faster than real time makes every frame due as soon as it is
    // decoded (and still leaves a read 30 ms before the read time-out). The present thread
    // keeps its pace of at most two pictures a frame interval, so this thread runs passes
    // beside it, waiting on the frame queue as the present thread does whenever there is no
    // picture to hand on: decoding, not presenting, sets the pace.
    const auto start = Clock::now();
    decoder->setClock([start] { return std::chrono::duration<double>(Clock::now() - start).count() * 100; });
    decoder->startDecode();
    while (!counter->ended) {
        decoder->waitForFrames();
        decoder->presentPass();
    }
    decoder->close();
    std::fprintf(stderr, "media_bench: %d pictures\n", counter->pictures.load());
    return 0;
}

int play(const std::string& url, double seconds) {
    platform::RunLoop::main().bindToCurrentThread();
    auto view = std::make_shared<NullView>();
    auto player = KSMediaPlayer::initWithRenderView(view);
    player->setUrl(url);
    if (!player->play()) {
        std::fprintf(stderr, "media_bench: cannot play %s\n", url.c_str());
        return 1;
    }
    // The main thread sleeps in its run loop until something is posted, as the app's does (a
    // runFor loop would wake it every 5 ms and charge that to the player).
    auto& loop = platform::RunLoop::main();
    loop.postAfter(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), [&loop] { loop.stop(); });
    loop.run();
    player->stop();
    std::fprintf(stderr, "media_bench: %d pictures drawn\n", view->drawn.load());
    return view->drawn > 0 ? 0 : 1;
}

struct Sample {
    double wall = 0, user = 0, sys = 0, rssMB = 0;
    int status = 0;
};

Sample runOnce(char** argv) {
    Sample s;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        std::perror("exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    s.wall = std::chrono::duration<double>(Clock::now() - start).count();
    s.user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    s.sys = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    s.rssMB = usage.ru_maxrss / 1024.0;
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int measure(int repeat, char** argv) {
    std::vector<double> wall, user, sys, rss;
    for (int i = 0; i < repeat; ++i) {
        const Sample s = runOnce(argv);
        if (s.status != 0) {
            std::fprintf(stderr, "media_bench: %s exited with %d\n", argv[0], s.status);
            return 1;
        }
        wall.push_back(s.wall);
        user.push_back(s.user);
        sys.push_back(s.sys);
        rss.push_back(s.rssMB);
    }
    std::printf("wall=%.3f user=%.3f sys=%.3f rss=%.1f\n", median(wall), median(user), median(sys), median(rss));
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: media_bench first-frame URL | http-play URL | decode FILE | play URL SECONDS | measure N -- CMD ARGS...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string mode = argv[1];
    if (mode == "first-frame") return firstFrame(argv[2]);
    if (mode == "decode") return decodeFile(argv[2]);
    if (mode == "http-play") return httpPlay(argv[2]);
    if (mode == "play" && argc >= 4) return play(argv[2], std::atof(argv[3]));
    if (mode == "measure" && argc >= 5 && std::strcmp(argv[3], "--") == 0) {
        return measure(std::max(1, std::atoi(argv[2])), argv + 4);
    }
    return usage();
}

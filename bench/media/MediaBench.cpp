// media_bench: the media engine's side of bench/media/run.sh, and the launcher that measures
// both sides alike (as child processes: wall time, CPU time, peak memory).
//
//   media_bench first-frame URL        open the stream; exit when the first picture is handed on
//                                      (http: read by the app's streaming reader, as the player does)
//   media_bench http-play URL|FILE     play a network (or local) file to its end as the player does
//                                      (no drawing)
//   media_bench decode FILE            decode a whole file as fast as the engine can
//   media_bench whole-play URL|FILE    play a file or http address to its end through the platform
//                                      player (the app's player item: engine, off-screen OpenGL view,
//                                      the streaming reader); prints from its reports:
//                                        stalls=N keepups=N speed=X played=S stalled=S spinner=F wallticks=F
//                                        movingtime=S movingup=F
//                                      stalls: "buffer empty" after the first picture; keepups:
//                                      "likely to keep up" turning true; speed: playing time over
//                                      wall time across the spells that were not stalled;
//                                      stalled: seconds the engine's stall held the picture;
//                                      spinner: the share of them the square's spinner was up (its
//                                      screen's rule on these reports and the periodic observer);
//                                      wallticks: the same with the observer on the wall clock;
//                                      movingtime: seconds the picture moved (playing, after the
//                                      first picture, no stall); movingup: the share of them the
//                                      spinner was up
//   media_bench play URL SECONDS       play through the player (no drawing, sound to the null sink)
//   media_bench measure N -- CMD ...   run CMD N times; print the medians:
//                                        wall=S user=S sys=S rss=MB
// The live view's delay, against camera-sim --rtsp-stamps SENDLOG (numbered pictures):
//   media_bench live-delay URL SECONDS OUT   play through the player; each picture's number and
//                                            the time the view is handed it go to OUT
//   media_bench raw-delay W H OUT            the same for gray WxH pictures arriving on stdin
//                                            (the ffmpeg tool's raw output), at their arrival
//   media_bench delay-stats SENDLOG OUT SKIP each picture's delay from its send; the median and
//                                            95th percentile, leaving out the first SKIP seconds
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
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/KSAudioRender.h"
#include "media/KSDecoderModule.h"
#include "media/KSDecoderModuleDelegate.h"
#include "media/KSHttpByteSource.h"
#include "media/KSMediaPlayer.h"
#include "media/KSMediaPlayerDelegate.h"
#include "media/KSPlatformMediaPlayer.h"
#include "media/KSRenderViewInterface.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpStreamReader.h"
#include "sim/rtsp/FrameCounter.h"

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

// A file played to its end at its own pace, as the player plays it; an http address through
// the streaming reader.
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

// The platform player's reports over a whole play, as a screen observing it hears them.
// The square's spinner as its screen runs it: up at a "buffer empty" report, down at a "likely to
// keep up" report or at a call of the periodic observer (once a second of the picture's time, and
// as playing starts or stops, a stall's end among them). Over the play, sampled every hundredth
// of a second: the time the engine's stall held the picture and the part of it the spinner was
// up; the time the picture moved and the part of it the spinner was up. `wall`: the observer
// ticked by the wall clock instead, as the screen's own timer did before.
struct SpinnerShare {
    bool up = false;
    double stalled = 0, shown = 0;
    double moving = 0, shownMoving = 0;
    double share() const { return stalled > 0 ? shown / stalled : 1.0; }
    double movingShare() const { return moving > 0 ? shownMoving / moving : 0.0; }
};

int wholePlay(const std::string& url) {
    using platform::MediaPlayer;
    platform::RunLoop::main().bindToCurrentThread();
    auto& loop = platform::RunLoop::main();
    auto player = KSPlatformMediaPlayer::create(url);
    int stalls = 0, keepUps = 0;
    bool empty = false, keepUp = false, ended = false, failed = false;
    double playingTime = 0, playingWall = 0;  // between calls of the observer with no stall between them
    struct Tick {
        Clock::time_point at;
        double time;
    };
    std::optional<Tick> last;
    SpinnerShare spinner, wallSpinner;
    auto started = [&] { return player->currentTime() > 0; };
    player->addStatusObserver([&](MediaPlayer::Status status) {
        if (status == MediaPlayer::Status::ReadyToPlay && !player->isPlaying()) player->play();
        if (status == MediaPlayer::Status::Failed) {
            failed = true;
            loop.stop();
        }
    });
    player->addEndObserver([&] {
        ended = true;
        loop.stop();
    });
    player->addPropertyObserver([&](const std::string& key) {
        const bool nowEmpty = player->isPlaybackBufferEmpty(), nowKeepUp = player->isPlaybackLikelyToKeepUp();
        if (nowEmpty && !empty && started()) ++stalls;
        if (nowKeepUp && !keepUp) ++keepUps;
        empty = nowEmpty;
        keepUp = nowKeepUp;
        if (key == MediaPlayer::kPlaybackBufferEmptyKey) {
            spinner.up = wallSpinner.up = true;
            last.reset();  // the speed is the playing's alone: no span across a stall
        }
        if (key == MediaPlayer::kPlaybackLikelyToKeepUpKey) spinner.up = wallSpinner.up = false;
    });
    player->addPeriodicTimeObserver(0.25, [&](double time) {
        const Tick now{Clock::now(), time};
        if (last && last->time > 0 && time >= last->time && player->isPlaying()) {
            playingTime += time - last->time;
            playingWall += std::chrono::duration<double>(now.at - last->at).count();
        }
        last = now;
    });
    player->addPeriodicTimeObserver(1.0, [&](double) { spinner.up = false; });
    loop.every(std::chrono::seconds(1), [&] { wallSpinner.up = false; });
    auto sampled = Clock::now();
    loop.every(std::chrono::milliseconds(10), [&] {
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - sampled).count();
        sampled = now;
        if (!player->isPlaying()) return;
        for (SpinnerShare* s : {&spinner, &wallSpinner}) {
            if (player->isStalled()) {
                s->stalled += dt;
                if (s->up) s->shown += dt;
            } else if (started()) {
                s->moving += dt;
                if (s->up) s->shownMoving += dt;
            }
        }
    });
    if (player->status() == MediaPlayer::Status::ReadyToPlay) player->play();
    if (player->status() != MediaPlayer::Status::Failed) loop.run();
    const double played = player->currentTime();
    std::printf("stalls=%d keepups=%d speed=%.3f played=%.2f stalled=%.2f spinner=%.3f wallticks=%.3f movingtime=%.2f "
                "movingup=%.4f\n",
                stalls, keepUps, playingWall > 0 ? playingTime / playingWall : 0.0, played, spinner.stalled,
                spinner.share(), wallSpinner.share(), spinner.moving, spinner.movingShare());
    if (failed || !ended) {
        std::fprintf(stderr, "media_bench: %s %s\n", url.c_str(),
                     player->error() ? player->error()->description.c_str() : "did not play to its end");
    }
    return ended ? 0 : 1;
}

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The numbers of the pictures shown and when; kept in memory, written out at the end.
struct PresentLog {
    std::mutex mutex;
    std::vector<std::pair<int, std::int64_t>> shown;
    void add(int number) {
        const auto now = steadyNanoseconds();
        std::lock_guard lock(mutex);
        shown.emplace_back(number, now);
    }
    bool write(const char* path) {
        std::FILE* f = std::fopen(path, "w");
        if (!f) return false;
        std::lock_guard lock(mutex);
        for (const auto& [number, ns] : shown) std::fprintf(f, "%d %lld\n", number, static_cast<long long>(ns));
        return std::fclose(f) == 0 && !shown.empty();
    }
};

// A view that reads the number off each picture the player hands it (its present thread hands
// a picture on when it is due, as to the OpenGL view).
struct CounterView : NullView {
    PresentLog log;
    void drawPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width, int height) override {
        if (planes[0]) log.add(sim::FrameCounter::read(planes[0], linesizes[0], width, height));
        ++drawn;
    }
};

int liveDelay(const std::string& url, double seconds, const char* out) {
    platform::RunLoop::main().bindToCurrentThread();
    auto view = std::make_shared<CounterView>();
    auto player = KSMediaPlayer::initWithRenderView(view);
    player->setUrl(url);
    if (!player->play()) {
        std::fprintf(stderr, "media_bench: cannot play %s\n", url.c_str());
        return 1;
    }
    auto& loop = platform::RunLoop::main();
    loop.postAfter(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), [&loop] { loop.stop(); });
    loop.run();
    player->stop();
    return view->log.write(out) ? 0 : 1;
}

// Gray pictures from stdin, each stamped when its last byte has arrived.
int rawDelay(int width, int height, const char* out) {
    if (width <= 0 || height <= 0) return 2;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
    PresentLog log;
    while (std::fread(picture.data(), 1, picture.size(), stdin) == picture.size())
        log.add(sim::FrameCounter::read(picture.data(), width, width, height));
    return log.write(out) ? 0 : 1;
}

// Each shown picture is matched to the latest send of its number before it was shown (the
// camera loops its clip, so numbers come back; a delay shorter than the loop is unambiguous).
int delayStats(const char* sendPath, const char* shownPath, double skipSeconds) {
    auto readPairs = [](const char* path) {
        std::vector<std::pair<int, std::int64_t>> pairs;
        if (std::FILE* f = std::fopen(path, "r")) {
            int n = 0;
            long long ns = 0;
            while (std::fscanf(f, "%d %lld", &n, &ns) == 2) pairs.emplace_back(n, ns);
            std::fclose(f);
        }
        return pairs;
    };
    const auto sends = readPairs(sendPath);
    const auto shown = readPairs(shownPath);
    std::map<int, std::vector<std::int64_t>> sentAt;  // by number, in time order
    for (const auto& [n, ns] : sends) sentAt[n & sim::FrameCounter::kMask].push_back(ns);
    std::vector<double> delays;
    int unmatched = 0;
    const std::int64_t from = shown.empty() ? 0 : shown.front().second + static_cast<std::int64_t>(skipSeconds * 1e9);
    for (const auto& [n, ns] : shown) {
        if (ns < from) continue;
        auto it = sentAt.find(n);
        if (n < 0 || it == sentAt.end()) {
            ++unmatched;
            continue;
        }
        auto at = std::upper_bound(it->second.begin(), it->second.end(), ns);
        if (at == it->second.begin()) {
            ++unmatched;
            continue;
        }
        delays.push_back((ns - *(at - 1)) / 1e6);
    }
    if (delays.empty()) {
        std::fprintf(stderr, "media_bench: no shown picture matches a send\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    auto at = [&](double q) { return delays[std::min(delays.size() - 1, static_cast<std::size_t>(q * delays.size()))]; };
    std::printf("median=%.1f p95=%.1f max=%.1f pictures=%zu unmatched=%d\n", at(0.5), at(0.95), delays.back(),
                delays.size(), unmatched);
    return 0;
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
                 "usage: media_bench first-frame URL | http-play URL|FILE | whole-play URL|FILE | decode FILE | play URL SECONDS | "
                 "live-delay URL SECONDS OUT | raw-delay W H OUT | delay-stats SENDLOG OUT SKIP | measure N -- CMD ARGS...\n");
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
    if (mode == "whole-play") return wholePlay(argv[2]);
    if (mode == "live-delay" && argc >= 5) return liveDelay(argv[2], std::atof(argv[3]), argv[4]);
    if (mode == "raw-delay" && argc >= 5) return rawDelay(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (mode == "delay-stats" && argc >= 5) return delayStats(argv[2], argv[3], std::atof(argv[4]));
    if (mode == "play" && argc >= 4) return play(argv[2], std::atof(argv[3]));
    if (mode == "measure" && argc >= 5 && std::strcmp(argv[3], "--") == 0) {
        return measure(std::max(1, std::atoi(argv[2])), argv + 4);
    }
    return usage();
}

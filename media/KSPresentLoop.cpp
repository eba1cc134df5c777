#include "media/KSPresentLoop.h"

#include <algorithm>
#include <chrono>

#include "media/KSMediaFrame.h"

namespace {
constexpr double kShortestWait = 0.001;  // the shortest wait for a picture to come due
}  // namespace

bool KSPresentLoop::start(Steps steps, const std::function<bool()>& ready) {
    // ready is asked first, even of a loop whose thread runs: the decoder's answer comes from it.
    return thread_.start([&ready](bool ranBefore) { return ready() && !ranBefore; }, nullptr,
                         [this, steps = std::move(steps)] { run(steps); });
}

void KSPresentLoop::join() { thread_.join(); }

void KSPresentLoop::wake() {
    { std::lock_guard lock(sleepMutex_); }  // a sleeper between its check and its wait is not missed
    sleepCv_.notify_all();
}

void KSPresentLoop::sleep(double seconds, const Steps& steps) {
    std::unique_lock lock(sleepMutex_);
    sleepCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return steps.closing(); });
}

bool KSPresentLoop::holdIfAsked(double pause, const Steps& steps) {
    if (!steps.holding || !steps.holding()) {
        return false;
    }
    std::unique_lock lock(sleepMutex_);
    sleepCv_.wait_for(lock, std::chrono::duration<double>(std::max(pause, kShortestWait)),
                      [&] { return steps.closing() || !steps.holding(); });
    return true;
}

void KSPresentLoop::run(const Steps& steps) {
    using Steady = std::chrono::steady_clock;
    steps.log("送数据线程开始");
    std::optional<Steady::time_point> lastPicture;  // when this thread last showed one
    while (!steps.closing()) {
        const std::uint64_t shownBefore = tally_.picturesShown;
        const double pause = steps.pass();
        if (tally_.picturesShown != shownBefore) {
            lastPicture = Steady::now();
        }
        if (holdIfAsked(pause, steps)) {
            continue;  // held: the next pass looks again
        }
        // Until the next pass has something to do.
        while (!steps.closing()) {
            const std::shared_ptr<KSMediaFrame> head = steps.head();
            if (!head) {
                if (steps.ended() || steps.holding) {
                    sleep(pause, steps);  // a stream that can stall looks again at the next pass
                    break;
                }
                steps.waitForFrames();
                continue;
            }
            // A pass that showed a picture is followed by a pause, whatever comes next.
            const double pauseLeft =
                lastPicture ? pause - std::chrono::duration<double>(Steady::now() - *lastPicture).count() : 0.0;
            const auto elapsed = steps.elapsed();
            double wait = pauseLeft;  // sound goes on then; a stopped clock starts at this picture
            if (head->type() == KSMediaFrame::kTypeVideo && elapsed) {
                wait = std::max(wait, std::min(pause, head->position() - *elapsed));  // and until it is due
            }
            // A head exactly at the clock's time is not due yet either (a picture is due once the
            // clock has passed it): a wait of zero sleeps the shortest wait, not a spin.
            if (wait >= 0) {
                sleep(std::max(wait, kShortestWait), steps);
            }
            break;
        }
    }
    steps.log("送数据线程结束");
}

#include "media/KSReadLoop.h"

bool KSReadLoop::start(Steps steps) {
    return thread_.start(
        // A thread that left for closing is not replaced: a closed decoder reads no more. One
        // that read to the end is: reading again (after a seek) takes a new thread.
        [this](bool ranBefore) { return !running_ && (!ranBefore || ended_); },
        [this] { ended_ = false; }, [this, steps = std::move(steps)] { run(steps); });
}

void KSReadLoop::join() { thread_.join(); }

void KSReadLoop::stamp(double now) {
    passStart_ = now;
    stamped_ = true;
}

bool KSReadLoop::timedOut(double now, bool* fired) {
    if (fired) {
        *fired = false;
    }
    if (timedOut_) {
        return true;
    }
    if (stamped_ && now - passStart_ > timeout_) {
        const bool first = !timedOut_.exchange(true);
        if (fired) {
            *fired = first;
        }
        return true;
    }
    return false;
}

void KSReadLoop::run(const Steps& steps) {
    if (!steps.canRead()) {
        if (steps.finished) {
            steps.finished();
        }
        return;
    }
    running_ = true;
    ended_ = false;
    steps.log("读数据流线程开始");
    while (!steps.closing()) {
        const Pass pass = steps.pass();
        if (pass == Pass::Ended) {
            ended_ = true;
            break;
        }
        if (pass == Pass::Stopped) {
            break;
        }
    }
    const bool closed = steps.closing();
    running_ = false;
    steps.log(std::string("读取数据线程结束，是否正常结束:(1：正常结束  0：网络错误结束) ") + (closed ? "1" : "0"));
    if (steps.finished) {
        steps.finished();
    }
}

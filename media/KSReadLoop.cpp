#include "media/KSReadLoop.h"

#include "platform/Threads.h"

bool KSReadLoop::start(Steps steps) {
    std::lock_guard lock(threadMutex_);
    if (running_) {
        return false;
    }
    if (thread_.joinable()) {
        if (!ended_) {
            return false;  // it left for closing: a closed decoder reads no more
        }
        thread_.join();  // read to the end; reading again (after a seek) takes a new thread
    }
    ended_ = false;
    thread_ = std::thread([this, steps = std::move(steps)] {
        id_ = std::this_thread::get_id();
        run(steps);
        id_ = std::thread::id();
    });
    return true;
}

void KSReadLoop::join() {
    std::lock_guard lock(threadMutex_);
    platform::joinOrHandOver(thread_);
}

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

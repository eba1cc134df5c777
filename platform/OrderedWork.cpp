#include "platform/OrderedWork.h"

#include "platform/DispatchQueue.h"

namespace platform {

OrderedWork::OrderedWork(std::string label) : queue_(std::make_unique<SerialQueue>(std::move(label))) {}

OrderedWork::~OrderedWork() { stop(); }

void OrderedWork::async(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    ++pending_;
    queue_->async([this, job = std::move(job)]() mutable {
        job();
        job = nullptr;  // what the job held goes before it counts as finished
        --pending_;
    });
}

void OrderedWork::stop() {
    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        queue = std::move(queue_);
    }
    queue.reset();  // runs what is queued, then joins
}

bool OrderedWork::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace platform

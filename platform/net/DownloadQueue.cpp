/*
 * Runs queued downloads through the shared HTTP client, with `running_` holding the single active
 * one. `next` moves the front entry there, and its completion or a cancel clears it and calls
 * `next` again. Each entry's `live` flag is shared with its callbacks, so they can tell that they
 * are stale even after the entry is gone.
 */
#include "platform/net/DownloadQueue.h"

#include <algorithm>

namespace platform {

DownloadQueue::~DownloadQueue() {
    *alive_ = false;
    cancelAll();
}

DownloadQueue::Id DownloadQueue::enqueue(Item item, HttpClient::Completion completion,
                                         HttpClient::DownloadReporter report) {
    auto e = std::make_shared<Entry>();
    e->id = nextId_++;
    e->item = std::move(item);
    e->completion = std::move(completion);
    e->report = std::move(report);
    e->live = std::make_shared<bool>(true);
    queue_.push_back(e);
    if (!running_) next();
    return e->id;
}

void DownloadQueue::next() {
    if (running_ || queue_.empty()) return;
    running_ = queue_.front();
    queue_.pop_front();
    HttpRequest r;
    r.url = running_->item.url;
    r.headers = running_->item.headers;
    r.downloadPath = running_->item.path;
    r.resume = running_->item.resume;
    r.timeout = running_->item.timeout;
    r.maxRedirects = running_->item.maxRedirects;
    r.maxBodyBytes = running_->item.maxBodyBytes;
    std::weak_ptr<Entry> weak = running_;
    std::weak_ptr<bool> alive = alive_;
    auto live = running_->live;
    auto completion = [this, weak, alive, live](const HttpResponse& response, const std::optional<Error>& error) {
        // Checked before `this` is used: the destructor clears the flag through `cancelAll`, so a
        // late answer never touches a destroyed queue.
        if (!*live || alive.expired()) return;
        auto e = weak.lock();
        if (!e) return;
        *live = false;
        // The callback runs last, from a local, so it may enqueue or cancel freely; by then
        // `running()` already names the following download, if one was waiting.
        auto done = std::move(e->completion);
        running_.reset();
        next();
        if (done) done(response, error);
    };
    auto report = [weak, live](const DownloadReport& r) {
        if (!*live) return;
        // The locked pointer keeps the entry alive even if the reporter cancels its own download.
        if (auto e = weak.lock(); e && e->report) e->report(r);
    };
    running_->task = HttpClient::shared().download(std::move(r), std::move(completion), std::move(report));
}

void DownloadQueue::cancel(Id id) {
    if (running_ && running_->id == id) {
        *running_->live = false;
        if (running_->task) running_->task->cancel();
        running_.reset();
        next();
        return;
    }
    // An id that has finished or was never issued matches nothing and is ignored.
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const auto& e) { return e->id == id; });
    if (it != queue_.end()) {
        *(*it)->live = false;
        queue_.erase(it);
    }
}

void DownloadQueue::cancelAll() {
    // Unlike `cancel`, this does not call `next`; the queue stays idle until another `enqueue`.
    for (auto& e : queue_) *e->live = false;
    queue_.clear();
    if (running_) {
        *running_->live = false;
        if (running_->task) running_->task->cancel();
        running_.reset();
    }
}

}  // namespace platform

#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"

namespace platform {

// Downloads files one at a time, in the order asked, each into its own file. A download may
// continue the partial file already there (a Range request; a 200 answer restarts the file).
// Cancelling is silent: the cancelled download reports nothing more, its partial file stays,
// and the next one starts; asking again later with `resume` continues it.
//
// Main thread only; every report and completion comes on the main loop, and never for a
// download that was cancelled, even when its answer was already on its way.
class DownloadQueue {
public:
    using Id = std::uint64_t;
    struct Item {
        std::string url;
        std::string path;     // the local file
        bool resume = true;   // continue a partial file at `path`
        HttpHeaders headers;
        std::chrono::milliseconds timeout{60000};  // idle time-out
        int maxRedirects = 0;                      // as HttpRequest::maxRedirects
        std::int64_t maxBodyBytes = -1;            // as HttpRequest::maxBodyBytes
    };

    // Queues a download; it starts at once when nothing else runs.
    Id enqueue(Item item, HttpClient::Completion completion, HttpClient::DownloadReporter report = {});
    // Stops a running download or drops a queued one; nothing more is reported for it.
    void cancel(Id id);
    void cancelAll();
    // The running download (0: none) and how many wait behind it.
    Id running() const { return running_ ? running_->id : 0; }
    std::size_t waiting() const { return queue_.size(); }

    ~DownloadQueue();

private:
    struct Entry {
        Id id = 0;
        Item item;
        HttpClient::Completion completion;
        HttpClient::DownloadReporter report;
        std::shared_ptr<HttpTask> task;
        std::shared_ptr<bool> live;  // false once cancelled: late reports are dropped
    };
    void next();

    Id nextId_ = 1;
    std::deque<std::shared_ptr<Entry>> queue_;
    std::shared_ptr<Entry> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform

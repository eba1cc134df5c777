#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/KSLoopThread.h"

class KSMediaPacket;
class KSPacketQueue;

// The decoder's record feed: while recording, a thread of its own hands the packet queue's head
// to the recorder every 10 ms. The player's recording path is left idle (nothing fills the
// queue in the app), so the feed mostly waits.
//
// Threads: start, stop and join from any thread (join on the feed's own thread lets it go on
// alone, handed to platform::Shutdown, which joins it at the process's end); the feed thread
// calls `deliver` and `log`. One lock guards the running flag, the thread (a KSLoopThread)
// another.
class KSRecordFeed {
public:
    using Deliver = std::function<void(const std::shared_ptr<KSMediaPacket>&)>;
    using Log = std::function<void(const std::string&)>;

    explicit KSRecordFeed(KSPacketQueue& packets);
    ~KSRecordFeed();
    KSRecordFeed(const KSRecordFeed&) = delete;
    KSRecordFeed& operator=(const KSRecordFeed&) = delete;

    // Starts the feed unless it runs (a feed stopped before is waited for first).
    void start(Deliver deliver, Log log);
    // Asks the feed to leave at its next pass; does not wait.
    void stop();
    // Waits until the feed thread has left.
    void join();
    bool isRecording() const;
    bool onFeedThread() const;

private:
    void run(const Deliver& deliver, const Log& log);

    KSPacketQueue& packets_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool recording_ = false;
    KSLoopThread thread_;
};

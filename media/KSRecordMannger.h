#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "media/KSRecorderInterface.h"

class KSMp4Writer;

// The MP4 recorder: queues the compressed packets of a playing stream and writes them into an
// MP4 file (KSMp4Writer) on a writer thread of its own, so the thread that hands them in never
// waits for the disk longer than one write.
//
// Threads: `addMediaPacket` comes from the decoder's record-feed thread, the rest from the
// player's caller. The writer thread writes while holding the queue's lock, and `close` takes
// the same lock to finalise the file, so a file is never closed in the middle of a write;
// `close` then waits for the writer thread to end.
class KSRecordMannger : public KSRecorderInterface {
public:
    KSRecordMannger();
    ~KSRecordMannger() override;  // closes

    // Makes the writer when there is none and creates the file; the recorder is closed when
    // that fails and open otherwise.
    bool createFileWithMediaInfo(const MediaInfo_t& info) override;
    // Starts the writer thread when a file is open and the thread is not running.
    void startRecord() override;
    // Queues a packet for the writer while the writer thread runs and the recorder is open.
    void addMediaPacket(std::shared_ptr<KSMediaPacket> packet) override;
    // Finalises the file and drops the packets still waiting; answers the closed file's path.
    std::optional<std::string> close() override;
    bool isRecording() const override { return isWriteThreadRuning_; }
    // Packets queued and not yet written; 0 also means no write is in progress.
    std::size_t waitingPacketCount();

    // Makes the player create recorders of this class again (it does from the start).
    static void registerFactory();

private:
    void recordThreadProc();

    std::mutex condition_;  // guards packetArray_ and mp4Write_
    std::condition_variable wake_;
    std::deque<std::shared_ptr<KSMediaPacket>> packetArray_;
    std::unique_ptr<KSMp4Writer> mp4Write_;
    std::atomic<bool> isClose_{false};
    std::atomic<bool> isWriteThreadRuning_{false};
    std::thread writer_;
    std::mutex lifecycle_;  // serialises createFile, startRecord and close
};

#include "media/KSRecordMannger.h"

#include "media/KSMediaPacket.h"
#include "media/KSMp4Writer.h"
#include "media/MediaInfo_t.h"

KSRecordMannger::KSRecordMannger() = default;

KSRecordMannger::~KSRecordMannger() { close(); }

void KSRecordMannger::registerFactory() {
    KSRecorderInterface::setFactory([] { return std::make_shared<KSRecordMannger>(); });
}

bool KSRecordMannger::createFileWithMediaInfo(const MediaInfo_t& info) {
    std::lock_guard life(lifecycle_);
    std::lock_guard lock(condition_);
    if (!mp4Write_) mp4Write_ = std::make_unique<KSMp4Writer>();
    const bool created = mp4Write_->createMP4FileWithMediaInfo(info);
    isClose_ = !created;
    return created;
}

void KSRecordMannger::startRecord() {
    std::lock_guard life(lifecycle_);
    {
        std::lock_guard lock(condition_);
        if (isWriteThreadRuning_ || isClose_ || !mp4Write_ || !mp4Write_->isOpen()) return;
        // Running from here on, so packets handed in right after this call are kept.
        isWriteThreadRuning_ = true;
    }
    if (writer_.joinable()) writer_.join();  // a writer that ended with an earlier file
    writer_ = std::thread([this] { recordThreadProc(); });
}

void KSRecordMannger::addMediaPacket(std::shared_ptr<KSMediaPacket> packet) {
    if (!packet || !isWriteThreadRuning_ || isClose_) return;
    {
        std::lock_guard lock(condition_);
        if (isClose_) return;
        packetArray_.push_back(std::move(packet));
    }
    wake_.notify_one();
}

std::size_t KSRecordMannger::waitingPacketCount() {
    // The writer holds the lock while it writes, so a count taken under it is settled.
    std::lock_guard lock(condition_);
    return packetArray_.size();
}

void KSRecordMannger::recordThreadProc() {
    std::unique_lock lock(condition_);
    while (true) {
        wake_.wait(lock, [this] { return isClose_ || !packetArray_.empty(); });
        if (isClose_) break;
        std::shared_ptr<KSMediaPacket> packet = std::move(packetArray_.front());
        packetArray_.pop_front();
        // A refused packet or a failed write does not stop the writer.
        if (mp4Write_) mp4Write_->writeFrame(*packet);
    }
    isWriteThreadRuning_ = false;
}

std::optional<std::string> KSRecordMannger::close() {
    std::lock_guard life(lifecycle_);
    isClose_ = true;
    std::optional<std::string> path;
    {
        std::lock_guard lock(condition_);
        if (mp4Write_) path = mp4Write_->closeMP4File();
        mp4Write_.reset();
        packetArray_.clear();
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    isWriteThreadRuning_ = false;
    return path;
}

#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KSMediaPacket;
struct MediaInfo_t;

// What the player needs of the MP4 recorder (KSRecordMannger): create the file from the
// stream's description, start the writer, queue compressed packets, close, and whether it
// records. The player creates its recorder through the factory below on the first successful
// `startRecord`; the factory makes the MP4 recorder (KSRecordMannger) unless another is
// registered: tests register simple implementations.
//
// Threads: `createFileWithMediaInfo`, `startRecord` and `close` come from the player's caller;
// `addMediaPacket` from the decoder's record-feed thread. An implementation guards its queue
// and its file so that `close` never lands in the middle of a write.
class KSRecorderInterface {
public:
    virtual ~KSRecorderInterface() = default;

    // Creates the file at info.szFilePath with an H.264 track (and an AAC track when
    // info.audioValid); answers whether the file is open. A failure leaves the recorder closed.
    virtual bool createFileWithMediaInfo(const MediaInfo_t& info) = 0;
    // Starts writing queued packets (on a thread of the recorder's own) when a file is open.
    virtual void startRecord() = 0;
    // Queues one packet (H.264 key frame, other H.264 frame or AAC frame, by its type) for the
    // writer; nothing while the recorder is closed or not started. A null packet is ignored.
    virtual void addMediaPacket(std::shared_ptr<KSMediaPacket> packet) = 0;
    // Finalises the file, drops what still waits, stops the writer; answers the path of the
    // file just closed, or nothing when no file was open.
    virtual std::optional<std::string> close() = 0;
    // Whether the writer runs.
    virtual bool isRecording() const = 0;

    using Factory = std::function<std::shared_ptr<KSRecorderInterface>()>;
    // The process-wide way to make a recorder; an empty factory removes it.
    static void setFactory(Factory factory);
    // A new recorder from the factory, or null when none is registered.
    static std::shared_ptr<KSRecorderInterface> make();
};

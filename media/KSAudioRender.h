#pragma once
#include <memory>

class KSAudioFrame;

// The app's one sound output. The player sets it up with the stream's format when a playback
// starts, hands it every decoded audio frame as the present thread releases it, and closes it
// when the playback stops; the present thread reads and moves its play position to keep the
// sound with the picture.
//
// `shareInstance` answers the process-wide output (a KSAudioRenderImp), made on first use.
class KSAudioRender {
public:
    virtual ~KSAudioRender() = default;

    static std::shared_ptr<KSAudioRender> shareInstance();
    // Tests: closes the process-wide output and makes the next `shareInstance` create a new one.
    static void resetShared();

    // Sets up a new output for 16-bit PCM at `sampleRate` with `channels` channels (closing
    // the one set up before); answers whether it is set up.
    virtual bool setAudioFormat(int sampleRate, int channels) = 0;
    // Appends a frame to the waiting list while an output is set up; otherwise drops it.
    virtual void addAudioBuffer(std::shared_ptr<KSAudioFrame> frame) = 0;
    virtual void startPlay() = 0;
    virtual void stopPlay() = 0;
    // Stops at once, drops the waiting frames; the object stays for the next set-up.
    virtual void close() = 0;
    // Position (seconds) of the frame most recently handed to the sound device.
    virtual double playPosition() const = 0;
    // Pulls the sound forward to `position`: waiting frames before it are dropped.
    virtual void setPlayPosition(double position) = 0;
};

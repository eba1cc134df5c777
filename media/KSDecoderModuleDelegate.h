#pragma once
#include <memory>
#include <string>

class KSDecoderModule;
class KSAudioFrame;
class KSVideoFrameYUV;
class KSVideoFrameRGB;
class KSMediaPacket;

// What the decoder tells its owner (the player). Every operation has an empty default, so a
// delegate overrides only what it needs. The decoder holds its delegate weakly.
class KSDecoderModuleDelegate {
public:
    virtual ~KSDecoderModuleDelegate() = default;

    // A decoded audio frame is due (present thread).
    virtual void decoderModuleAudioData(KSDecoderModule& decoder, const std::shared_ptr<KSAudioFrame>& frame) {
        (void)decoder, (void)frame;
    }
    // A YUV picture is due (present thread). The frame is the decoder's: it is reused once the call returns.
    virtual void decoderModuleVideoDataYUVFrame(KSDecoderModule& decoder, const KSVideoFrameYUV& frame) {
        (void)decoder, (void)frame;
    }
    // An RGB picture is due (present thread).
    virtual void decoderModuleVideoDataRGBFrame(KSDecoderModule& decoder, const KSVideoFrameRGB& frame) {
        (void)decoder, (void)frame;
    }
    // One log line, "[Player log]=>..." (the thread that logs).
    virtual void decoderModuleLogMessage(KSDecoderModule& decoder, const std::string& message) {
        (void)decoder, (void)message;
    }
    // Position of the last picture shown and the stream's duration, in seconds (present thread).
    virtual void decoderModuleTimeChange(KSDecoderModule& decoder, double readTime, double totalTime) {
        (void)decoder, (void)readTime, (void)totalTime;
    }
    // Playing has stalled (nothing left to show at the playing time, the input not at its end;
    // the clock holds) or goes on again (present thread). Files and HTTP streams only.
    virtual void decoderModuleStallChange(KSDecoderModule& decoder, bool stalled) { (void)decoder, (void)stalled; }
    // The stream has ended, failed or keeps failing (present thread; read thread for the key-frame rule).
    // KSDecoderModule::inputLost tells an end where the bytes stopped coming from the input's own.
    virtual void decoderModuleEndOfStream(KSDecoderModule& decoder) { (void)decoder; }
    // A seek was refused, its target's bytes never to come: playing went back to `position`
    // (seconds), where it was when the seek came (read thread; see KSDecoderModule::setPosition).
    virtual void decoderModuleSeekRefused(KSDecoderModule& decoder, double position) {
        (void)decoder, (void)position;
    }
    // The library is inside a blocking call (the thread making it).
    virtual void decoderModuleInterrupt(KSDecoderModule& decoder) { (void)decoder; }
    // A compressed packet for the recorder (record-feed thread).
    virtual void decoderModuleOriginMediaData(KSDecoderModule& decoder, const std::shared_ptr<KSMediaPacket>& packet) {
        (void)decoder, (void)packet;
    }
};

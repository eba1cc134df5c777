#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/KSDecoderModuleDelegate.h"
#include "media/KSMediaPlayerDelegate.h"
#include "media/KSRenderViewInterface.h"
#include "sim/rtsp/RtspServer.h"
#include "sim/rtsp/SampleMedia.h"
#include "support/CaptureAudioSink.h"
#include "support/TestHome.h"

struct AVPacket;

namespace media_test {

// A generated clip in a file, made once per test binary and kept for every test that asks
// for the same name. The extension chooses the container.
std::string sampleFile(const std::string& name, const sim::SampleMediaOptions& options = {});

// Polls `pred` (on the main loop, so posted callbacks run) until it holds or `seconds` pass.
bool waitFor(const std::function<bool()>& pred, double seconds);

// A camera's live stream, short and small, for the RTSP simulator.
inline sim::RtspServerOptions smallLiveStream() {
    sim::RtspServerOptions options;
    options.media.seconds = 0.5;
    options.media.width = 160;
    options.media.height = 96;
    return options;
}

// A playback clock the test moves by hand (seconds), for a decoder or a player.
struct ManualClock {
    // Shared with the sources handed out: a decoder thread that ends on its own (one that
    // dropped the last hold on its player) may still read the clock after the test has gone.
    std::shared_ptr<std::atomic<double>> state = std::make_shared<std::atomic<double>>(1000.0);
    std::atomic<double>& now = *state;
    std::function<double()> source() {
        return [state = state] { return state->load(); };
    }
    // A little time passing, for a test to call at each look while it waits for a file or HTTP
    // stream to play on. A clock moved only by the test's steps (or by the pictures shown) stands
    // still for good once a stall ends: a stall may come on a busy machine when decoding falls
    // behind, and playing on starts the clock again at the head picture, which is due only once
    // the clock has moved past it.
    void tick() { now.fetch_add(0.001); }
};

// A render view that keeps what it is asked to do.
class RecordingView : public KSRenderViewInterface {
public:
    void setDataSize(int width, int height) override;
    void getDataSize(int& width, int& height) const override;
    void setLayerScale(float scale) override;
    void drawView(const std::uint8_t* yuv) override;
    bool isDrawing() const override { return true; }

    struct Draw {
        int width = 0, height = 0;
        std::uint8_t firstLuma = 0;
    };
    std::vector<Draw> draws() const;
    std::vector<std::pair<int, int>> sizes() const;
    float layerScale() const;
    std::size_t drawCount() const;

private:
    mutable std::mutex mutex_;
    int width_ = 0, height_ = 0;
    float scale_ = 1.0f;
    std::vector<Draw> draws_;
    std::vector<std::pair<int, int>> sizes_;
};

// A decoder delegate that counts and keeps what arrives.
class RecordingDecoderDelegate : public KSDecoderModuleDelegate {
public:
    void decoderModuleAudioData(KSDecoderModule&, const std::shared_ptr<KSAudioFrame>& frame) override;
    void decoderModuleVideoDataYUVFrame(KSDecoderModule&, const KSVideoFrameYUV& frame) override;
    void decoderModuleVideoDataRGBFrame(KSDecoderModule&, const KSVideoFrameRGB& frame) override;
    void decoderModuleLogMessage(KSDecoderModule&, const std::string& message) override;
    void decoderModuleTimeChange(KSDecoderModule&, double readTime, double totalTime) override;
    void decoderModuleEndOfStream(KSDecoderModule&) override;
    void decoderModuleSeekRefused(KSDecoderModule&, double position) override;
    void decoderModuleOriginMediaData(KSDecoderModule&, const std::shared_ptr<KSMediaPacket>& packet) override;

    std::atomic<int> audioFrames{0};
    std::atomic<int> videoFrames{0};
    std::atomic<int> rgbFrames{0};
    std::atomic<int> endOfStream{0};
    std::vector<double> videoPositions() const;
    std::vector<double> timeReports() const;
    // Where each refused seek went back to.
    std::vector<double> refusedSeeks() const;
    std::vector<std::string> logs() const;
    bool logged(const std::string& part) const;
    std::vector<std::shared_ptr<KSMediaPacket>> packets() const;
    // Called with every YUV frame on the present thread.
    std::function<void(const KSVideoFrameYUV&)> onVideo;

private:
    mutable std::mutex mutex_;
    std::vector<double> videoPositions_;
    std::vector<double> timeReports_;
    std::vector<double> refusedSeeks_;
    std::vector<std::string> logs_;
    std::vector<std::shared_ptr<KSMediaPacket>> packets_;
};

// A player delegate that keeps what arrives and on which thread.
class RecordingPlayerDelegate : public KSMediaPlayerDelegate {
public:
    void playerTimeChange(KSMediaPlayer&, double readTime, double totalTime) override;
    void playerModuleEndOfStream(KSMediaPlayer&) override;
    void playerMessageCallback(KSMediaPlayer&, const std::string& message) override;

    std::atomic<int> endOfStream{0};
    std::atomic<bool> offMainThread{false};  // a main-queue callback came on another thread
    std::vector<std::pair<double, double>> times() const;
    bool logged(const std::string& part) const;
    std::string allLogs() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<double, double>> times_;
    std::vector<std::string> logs_;
};

// The fixture of the media tests: a fresh home and main loop, sound captured instead of played,
// the process-wide audio output made afresh.
class MediaTest : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<testing_support::CapturedAudio> captured_;

private:
    std::shared_ptr<void> sinkGuard_;
};

}  // namespace media_test

namespace media_test {

// The video packets of a file, as the library reads them.
std::vector<std::shared_ptr<AVPacket>> videoPackets(const std::string& path);
// A copy of a packet with new flags and, when `garbage`, its payload overwritten with bytes no
// H.264 decoder accepts.
std::shared_ptr<AVPacket> alteredPacket(const AVPacket& packet, int flags, bool garbage);

// Serves a folder over HTTP on a loopback port (Range requests included).
class HttpFolderServer {
public:
    explicit HttpFolderServer(const std::string& folder);
    ~HttpFolderServer();
    std::string url(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace media_test

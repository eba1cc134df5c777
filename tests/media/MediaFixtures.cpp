#include "MediaFixtures.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

#include <httplib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/KSAudioFrame.h"
#include "media/KSAudioRender.h"
#include "media/KSVideoFrameYUV.h"
#include "platform/RunLoop.h"

namespace media_test {

namespace {
// The folder of the generated clips, removed when the test binary ends.
struct SampleFolder {
    std::string path = testing_support::makeTempDir("media-samples");
    ~SampleFolder() {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would terminate the process.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::string sampleFile(const std::string& name, const sim::SampleMediaOptions& options) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    static const SampleFolder folder;
    const std::string& dir = folder.path;
    // Held while the clip is written too, so two threads asking for the same name cannot both
    // write the file.
    std::lock_guard lock(mutex);
    // The name alone is the key. A second call with the same name but other options gets the first
    // clip, so clips that differ need different names.
    auto it = made.find(name);
    if (it != made.end()) {
        return it->second;
    }
    const std::string path = dir + "/" + name;
    std::string error;
    if (!sim::SampleMedia::writeFile(path, options, &error)) {
        // ADD_FAILURE marks the test as failed but does not return, so the caller still gets a
        // path. The name is not remembered, and the next request tries to write the clip again.
        ADD_FAILURE() << "cannot make " << name << ": " << error;
        return path;
    }
    made[name] = path;
    return path;
}

bool waitFor(const std::function<bool()>& pred, double seconds) {
    // Fractions of a millisecond are cut off: 0.5 seconds becomes 500 ms, and 0.0004 becomes 0.
    return platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
}

void RecordingView::setDataSize(int width, int height) {
    // A negative size is ignored: the former size stays and nothing is added to the list. Zero is
    // accepted, and a repeated size is recorded again.
    if (width < 0 || height < 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
    sizes_.emplace_back(width, height);
}

void RecordingView::getDataSize(int& width, int& height) const {
    std::lock_guard lock(mutex_);
    width = width_;
    height = height_;
}

void RecordingView::setLayerScale(float scale) {
    std::lock_guard lock(mutex_);
    scale_ = scale;
}

void RecordingView::drawView(const std::uint8_t* yuv) {
    // A null picture is not recorded as a draw, so drawCount counts only calls that brought data.
    if (!yuv) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Touch the whole buffer the view's size promises, as a renderer would.
    volatile std::uint8_t sink = 0;
    // The length follows from the size last set, so a buffer smaller than that size is read past
    // its end here, where a memory checker can report it. One byte in every 4096 is read, plus the
    // last: a length of 10000 reads offsets 0, 4096, 8192 and 9999. The volatile sink keeps the
    // compiler from dropping the reads.
    const std::int64_t length = KSVideoFrameYUV::packedLength(width_, height_);
    for (std::int64_t i = 0; i < length; i += 4096) {
        sink = sink ^ yuv[i];
    }
    if (length > 0) {
        sink = sink ^ yuv[length - 1];
    }
    // Stored under the same lock as the size, so the entry carries the size that was in force for
    // this very picture.
    draws_.push_back({width_, height_, yuv[0]});
}

std::vector<RecordingView::Draw> RecordingView::draws() const {
    std::lock_guard lock(mutex_);
    return draws_;
}

std::vector<std::pair<int, int>> RecordingView::sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
}

float RecordingView::layerScale() const {
    std::lock_guard lock(mutex_);
    return scale_;
}

std::size_t RecordingView::drawCount() const {
    std::lock_guard lock(mutex_);
    return draws_.size();
}

void RecordingDecoderDelegate::decoderModuleAudioData(KSDecoderModule&, const std::shared_ptr<KSAudioFrame>&) {
    ++audioFrames;
}

void RecordingDecoderDelegate::decoderModuleVideoDataYUVFrame(KSDecoderModule&, const KSVideoFrameYUV& frame) {
    {
        // The position is stored before the counter goes up, so a test that has seen videoFrames
        // reach 5 finds at least 5 positions. The lock ends before onVideo runs, which lets the
        // callback call getters such as videoPositions() without deadlocking on the mutex.
        std::lock_guard lock(mutex_);
        videoPositions_.push_back(frame.position());
    }
    ++videoFrames;
    if (onVideo) {
        onVideo(frame);
    }
}

void RecordingDecoderDelegate::decoderModuleVideoDataRGBFrame(KSDecoderModule&, const KSVideoFrameRGB&) {
    ++rgbFrames;
}

void RecordingDecoderDelegate::decoderModuleLogMessage(KSDecoderModule&, const std::string& message) {
    std::lock_guard lock(mutex_);
    logs_.push_back(message);
}

void RecordingDecoderDelegate::decoderModuleTimeChange(KSDecoderModule&, double readTime, double) {
    std::lock_guard lock(mutex_);
    // Only the read time is kept; the total time is dropped.
    timeReports_.push_back(readTime);
}

void RecordingDecoderDelegate::decoderModuleEndOfStream(KSDecoderModule&) { ++endOfStream; }

void RecordingDecoderDelegate::decoderModuleSeekRefused(KSDecoderModule&, double position) {
    std::lock_guard lock(mutex_);
    refusedSeeks_.push_back(position);
}

std::vector<double> RecordingDecoderDelegate::refusedSeeks() const {
    std::lock_guard lock(mutex_);
    return refusedSeeks_;
}

void RecordingDecoderDelegate::decoderModuleOriginMediaData(KSDecoderModule&,
                                                            const std::shared_ptr<KSMediaPacket>& packet) {
    std::lock_guard lock(mutex_);
    // Keeps a shared hold on the packet, so it stays alive for the test after the decoder has let
    // go of it.
    packets_.push_back(packet);
}

std::vector<std::shared_ptr<KSMediaPacket>> RecordingDecoderDelegate::packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
}

std::vector<double> RecordingDecoderDelegate::videoPositions() const {
    std::lock_guard lock(mutex_);
    return videoPositions_;
}

std::vector<double> RecordingDecoderDelegate::timeReports() const {
    std::lock_guard lock(mutex_);
    return timeReports_;
}

std::vector<std::string> RecordingDecoderDelegate::logs() const {
    std::lock_guard lock(mutex_);
    return logs_;
}

namespace {
// Takes no lock itself, so callers must hold the mutex that guards the lines. An empty part
// matches any line, but an empty list still gives false.
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}
}  // namespace

bool RecordingDecoderDelegate::logged(const std::string& part) const {
    std::lock_guard lock(mutex_);
    return anyContains(logs_, part);
}

void RecordingPlayerDelegate::playerTimeChange(KSMediaPlayer&, double readTime, double totalTime) {
    // The flag is only ever set, so one callback on a wrong thread stays visible however many
    // correct ones follow.
    if (!platform::isMainThread()) {
        offMainThread = true;
    }
    std::lock_guard lock(mutex_);
    times_.emplace_back(readTime, totalTime);
}

void RecordingPlayerDelegate::playerModuleEndOfStream(KSMediaPlayer&) {
    if (!platform::isMainThread()) {
        offMainThread = true;
    }
    ++endOfStream;
}

void RecordingPlayerDelegate::playerMessageCallback(KSMediaPlayer&, const std::string& message) {
    std::lock_guard lock(mutex_);
    logs_.push_back(message);
}

std::vector<std::pair<double, double>> RecordingPlayerDelegate::times() const {
    std::lock_guard lock(mutex_);
    return times_;
}

bool RecordingPlayerDelegate::logged(const std::string& part) const {
    std::lock_guard lock(mutex_);
    return anyContains(logs_, part);
}

std::string RecordingPlayerDelegate::allLogs() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& l : logs_) {
        // Every message ends with a newline, the last one included: "a" and "b" give "a\nb\n".
        all += l + "\n";
    }
    return all;
}

void MediaTest::SetUp() {
    TestHome::SetUp();
    // A new capture for each test, so sound from an earlier test cannot be counted in this one.
    captured_ = std::make_shared<testing_support::CapturedAudio>();
    sinkGuard_ = testing_support::CaptureAudioSink::install(captured_);
}

void MediaTest::TearDown() {
    // The sink guard is released before the base class tears down, the reverse of the order in
    // SetUp.
    sinkGuard_.reset();
    TestHome::TearDown();
}

}  // namespace media_test

namespace media_test {

std::vector<std::shared_ptr<AVPacket>> videoPackets(const std::string& path) {
    std::vector<std::shared_ptr<AVPacket>> out;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) {
        // A failed open has already freed the context and left the pointer null, so there is
        // nothing to close. The caller cannot tell this empty result from a file without video.
        return out;
    }
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        for (;;) {
            // A new packet for each read, because a video packet passes into the result and is
            // freed by the shared pointer's deleter. Packets of other streams are freed at once.
            // Without a video stream the index is negative, matches no packet, and the result
            // stays empty.
            AVPacket* p = av_packet_alloc();
            if (av_read_frame(ctx, p) < 0) {
                av_packet_free(&p);
                break;
            }
            if (p->stream_index == video) {
                out.emplace_back(p, [](AVPacket* q) { av_packet_free(&q); });
            } else {
                av_packet_free(&p);
            }
        }
    }
    // The returned packets hold their own references to their data, so they outlive the context.
    avformat_close_input(&ctx);
    return out;
}

std::shared_ptr<AVPacket> alteredPacket(const AVPacket& packet, int flags, bool garbage) {
    AVPacket* p = av_packet_clone(&packet);
    // The clone shares its payload with the original. Making it writable gives it a buffer of its
    // own, so the overwriting below does not spoil the caller's packet.
    av_packet_make_writable(p);
    p->flags = flags;
    if (garbage) {
        // A NAL length far beyond the packet, then noise.
        std::memset(p->data, 0xFF, static_cast<std::size_t>(p->size));
    }
    return std::shared_ptr<AVPacket>(p, [](AVPacket* q) { av_packet_free(&q); });
}

struct HttpFolderServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

HttpFolderServer::HttpFolderServer(const std::string& folder) : impl_(std::make_unique<Impl>()) {
    impl_->server.set_mount_point("/", folder);
    // Binding happens here, before the thread starts, so the port is already known when the
    // constructor returns and url() can be used at once. The system picks a free port, which keeps
    // servers running side by side from colliding.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
}

HttpFolderServer::~HttpFolderServer() {
    // Stopping makes the listening call return, which lets the join finish. The join must come
    // before impl_ goes, since the thread works on the server inside it.
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

std::string HttpFolderServer::url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + name;
}

}  // namespace media_test

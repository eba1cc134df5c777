#include "app/KSPlatformMediaPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "media/KSDecoderModule.h"
#include "media/KSMediaPlayer.h"
#include "media/KSVideoRenderView.h"
#include "platform/DispatchQueue.h"
#include "platform/Home.h"
#include "platform/net/HttpClient.h"
#include "platform/PercentEncoding.h"
#include "platform/RunLoop.h"
#include "platform/services/PhotoLibrary.h"

using namespace platform;

namespace {
// The off-screen picture: the engine draws at twice its size in points. Until the file's
// picture size is known it is portrait; then it takes the picture's shape, its longer side as long.
const Rect kPictureFrame(0, 0, 240, 426);

Rect pictureFrame(Size picture) {
    const double longest = kPictureFrame.height();
    return picture.width >= picture.height ? Rect(0, 0, longest, std::round(longest * picture.height / picture.width))
                                           : Rect(0, 0, std::round(longest * picture.width / picture.height), longest);
}

// The file a URL names: a file:// URL (escapes undone), an item of the photo library (its
// file; nothing for an unknown item, which then fails to open), or a plain path.
std::string pathOf(const std::string& url) {
    if (url.rfind("file://", 0) == 0) return PercentEncoding::unescapeBytes(url.substr(7)).value_or(url.substr(7));
    if (url.rfind("assets-library://", 0) == 0) {
        auto assets = PhotoLibrary::shared().fetchAssets({url});
        return assets.empty() ? std::string() : assets.front().filePath;
    }
    return url;
}

bool isNetworkUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}
}  // namespace

void KSPlatformMediaPlayer::install() {
    MediaPlayer::setFactory([](const std::string& url) -> std::shared_ptr<MediaPlayer> { return create(url); });
}

std::shared_ptr<KSPlatformMediaPlayer> KSPlatformMediaPlayer::create(const std::string& url) {
    auto player = std::make_shared<KSPlatformMediaPlayer>(url);
    player->open();
    return player;
}

KSPlatformMediaPlayer::KSPlatformMediaPlayer(std::string url)
    : url_(std::move(url)), queue_(std::make_unique<SerialQueue>("media-player")) {}

KSPlatformMediaPlayer::~KSPlatformMediaPlayer() {
    if (stallTimer_) RunLoop::main().cancel(stallTimer_);
    if (fetchTask_) fetchTask_->cancel();
    // The engine stops on the queue; the queue's end waits for it.
    if (auto engine = engine_) queue_->async([engine] { engine->stop(); });
    queue_.reset();
    if (!fetchedPath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(fetchedPath_, ec);
    }
}

void KSPlatformMediaPlayer::open() {
    if (isNetworkUrl(url_))
        fetch();
    else
        openFile(pathOf(url_));
}

void KSPlatformMediaPlayer::fetch() {
    static std::atomic<std::uint64_t> counter{0};
    std::filesystem::path dir = std::filesystem::path(Home::tmp()) / "MediaPlayer";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The address's extension is kept: it tells the engine the container.
    std::string name = url_.substr(0, url_.find_first_of("?#"));
    name = name.substr(name.find_last_of('/') + 1);
    std::string extension = std::filesystem::path(name).extension().string();
    if (extension.size() > 8 || extension.find_first_not_of(".abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) extension.clear();
    fetchedPath_ = (dir / ("item-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + extension)).string();
    HttpRequest request;
    request.url = url_;
    request.downloadPath = fetchedPath_;
    // The player asks by range from the start, as a streaming player does; a server without
    // range support answers 200 with the whole item, which plays the same.
    request.headers.push_back({"Range", "bytes=0-"});
    request.timeout = std::chrono::seconds(60);
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    fetchTask_ = HttpClient::shared().download(
        request,
        [weak](const HttpResponse& response, const std::optional<Error>& error) {
            auto self = weak.lock();
            if (!self) return;
            self->fetchTask_.reset();
            if (self->stallTimer_) RunLoop::main().cancel(self->stallTimer_);
            self->stallTimer_ = 0;
            if (error || !response.isSuccess()) {
                std::lock_guard lock(self->mutex_);
                self->error_ = error ? *error : Error{"MediaPlayer", static_cast<int>(response.status), "The server answered " + std::to_string(response.status)};
                self->status_ = Status::Failed;
            }
            if (self->status_ == Status::Failed) {
                self->notifyStatus(Status::Failed);
                return;
            }
            self->openFile(self->fetchedPath_);
        },
        [weak](const DownloadReport& report) {
            auto self = weak.lock();
            if (!self) return;
            self->fetchedBytes_ = report.bodyStart + report.received;
            if (self->bufferEmpty_) {
                self->bufferEmpty_ = false;
                self->keepUp_ = true;
                self->notifyProperty(kPlaybackLikelyToKeepUpKey);
            }
        });
    stallTimer_ = RunLoop::main().every(
        std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(kStallCheckInterval)), [weak] {
            if (auto self = weak.lock()) self->checkStall();
        });
}

void KSPlatformMediaPlayer::checkStall() {
    // No byte for a whole interval: the buffer has run dry.
    if (fetchedBytes_ == bytesAtLastCheck_ && !bufferEmpty_) {
        bufferEmpty_ = true;
        keepUp_ = false;
        notifyProperty(kPlaybackBufferEmptyKey);
    }
    bytesAtLastCheck_ = fetchedBytes_;
}

void KSPlatformMediaPlayer::openFile(const std::string& path) {
    const bool network = isNetworkUrl(url_);
    renderView_ = KSVideoRenderView::initWithFrame(kPictureFrame);
    if (renderView_) {
        engine_ = KSMediaPlayer::initWithRenderView(renderView_);
        engine_->setUrl(path);
        engine_->setDelegate(weak_from_this());
    }
    std::weak_ptr<KSPlatformMediaPlayer> weak = weak_from_this();
    auto engine = engine_;
    auto view = renderView_;
    queue_->async([weak, engine, view, path, network] {
        Error error{"MediaPlayer", -1, "No OpenGL ES to draw " + path};
        bool opened = false;
        double duration = 0;
        Size picture{};
        if (engine && view) {
            // A probe of the file for its duration and picture size; playing opens it again with
            // the player's decoder, which reports its pictures and its end.
            if (auto probe = KSDecoderModule::decoderWithStreamPath(path, &error)) {
                opened = true;
                duration = probe->duration();
                if (duration >= KSDecoderModule::kUnknownDuration) duration = 0;
                picture = {static_cast<double>(probe->frameWidth()), static_cast<double>(probe->frameHeight())};
                probe->close();
            }
            // Drawing is allowed from the start, as for a view on screen.
            if (opened) view->moving2Foreground();
        }
        RunLoop::main().post([weak, opened, error, duration, picture, network] {
            auto self = weak.lock();
            if (!self) return;
            self->duration_ = duration;
            if (network && opened) {
                // The whole item is here: loaded to its end, and playing keeps up.
                self->loaded_ = {TimeRange{0, duration}};
                self->keepUp_ = true;
                self->bufferEmpty_ = false;
                self->notifyProperty(kLoadedTimeRangesKey);
                self->notifyProperty(kPlaybackLikelyToKeepUpKey);
            }
            if (!opened) {
                std::lock_guard lock(self->mutex_);
                self->error_ = error;
            } else if (picture.width > 0 && picture.height > 0 && self->renderView_) {
                // The view draws stretched over its size: it takes the picture's shape.
                self->renderView_->setFrame(pictureFrame(picture));
                self->renderView_->setLayerScale(self->renderView_->layerScale());
            }
            self->status_ = opened ? Status::ReadyToPlay : Status::Failed;
            self->notifyStatus(self->status_);
        });
    });
}

double KSPlatformMediaPlayer::currentTime() const {
    if (!playing_) return position_.load();
    // The engine reports its position now and then; between reports the position moves with the clock.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() -
                           anchorClock_.load();
    const double t = anchorPosition_.load() + std::max(0.0, elapsed);
    const double d = duration_.load();
    return d > 0 ? std::min(t, d) : t;
}

void KSPlatformMediaPlayer::anchor(double position) {
    position_ = position;
    anchorPosition_ = position;
    anchorClock_ = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KSPlatformMediaPlayer::play() {
    if (status_ != Status::ReadyToPlay || playing_) return;
    const bool restart = ended_.exchange(false);
    anchor(restart ? 0 : position_.load());
    playing_ = true;
    auto engine = engine_;
    queue_->async([engine, restart] {
        if (restart) engine->stop();
        engine->play();
    });
}

void KSPlatformMediaPlayer::pause() {
    if (!playing_) return;
    position_ = currentTime();
    playing_ = false;
    auto engine = engine_;
    queue_->async([engine] { engine->pause(); });
}

void KSPlatformMediaPlayer::seek(double seconds) {
    anchor(seconds);
    if (ended_ || !engine_) return;
    auto engine = engine_;
    queue_->async([engine, seconds] { engine->setPosition(seconds); });
}

std::optional<Error> KSPlatformMediaPlayer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::shared_ptr<const Image> KSPlatformMediaPlayer::currentFrame() const {
    return renderView_ ? renderView_->currentFrame() : nullptr;
}

void KSPlatformMediaPlayer::playerTimeChange(KSMediaPlayer&, double readTime, double) {
    // After the end the position is where a seek put it; a late report must not move it back.
    if (ended_) return;
    if (playing_)
        anchor(readTime);
    else
        position_ = readTime;
}

void KSPlatformMediaPlayer::playerModuleEndOfStream(KSMediaPlayer&) {
    // The engine may report the end more than once; the observers hear it once a playback.
    if (!playing_.exchange(false)) return;
    ended_ = true;
    if (duration_ > 0) position_ = duration_.load();
    notifyEnd();
}

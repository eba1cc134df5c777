/*
 * Runs one export at a time: startEdit copies the tracks of the input into a composition, asks the
 * caller's settings function how to render it, and starts an exporter. While that runs, a main run
 * loop timer reports progress; its end is passed to the main thread, where exportDidEnd calls the
 * result handler. exportSession_ identifies the current job, so replacing or clearing it silences
 * the earlier one.
 */
#include "album/KSMediaEditBase.h"

#include <chrono>

using platform::AssetExportSession;
using platform::MediaComposition;
using platform::MovieAsset;

// Completion callbacks hold self_ weakly, so once this object is destroyed their lock fails and
// they do nothing.
KSMediaEditBase::KSMediaEditBase() : self_(std::make_shared<KSMediaEditBase*>(this)) {}

KSMediaEditBase::~KSMediaEditBase() { cancelEdit(); }

// No result is reported after this: exportSession_ is empty by the time the exporter's end
// arrives, so exportDidEnd ignores it.
void KSMediaEditBase::cancelEdit() {
    if (exportSession_) {
        exportSession_->cancelExport();
        exportSession_.reset();
    }
    stopProgressTimer();
}

void KSMediaEditBase::updateEditProgress() {
    if (progressBlock_ && exportSession_) progressBlock_(exportSession_->progress());
}

void KSMediaEditBase::stopProgressTimer() {
    if (progressTimer_) platform::RunLoop::main().cancel(*progressTimer_);
    progressTimer_.reset();
}

void KSMediaEditBase::startEdit(const std::string& inURL, const std::string& outURL, ProgressBlock progressBlock,
                                ResultBlock completionHandler, const SettingsMaker& settings) {
    // The previous job, if any, is replaced: its exporter is dropped (which stops it).
    if (exportSession_) {
        exportSession_->cancelExport();
        exportSession_.reset();
    }
    // Copied, not moved, because the early failure below still calls completionHandler.
    resultBlock_ = completionHandler;
    progressBlock_ = std::move(progressBlock);
    inURL_ = inURL;
    outURL_ = outURL;

    std::optional<MovieAsset> asset;
    if (!inURL.empty() && !outURL.empty()) asset = MovieAsset::load(inURL);
    // Without a picture track there is nothing to render (the tools size everything by it).
    const MovieAsset::Track* video = asset ? asset->firstTrack(MovieAsset::TrackType::Video) : nullptr;
    if (!video) {
        stopProgressTimer();
        // This failure is reported before startEdit returns, unlike the later results.
        if (completionHandler) completionHandler(false, inURL, outURL, nullptr);
        return;
    }
    const MovieAsset::Track* audio = asset->firstTrack(MovieAsset::TrackType::Audio);

    MediaComposition composition;
    const double duration = asset->duration();
    const int videoTrackID = composition.addMutableTrack(MovieAsset::TrackType::Video);
    // Picture and sound are inserted over the same range, starting at 0, which keeps them in step.
    composition.insertTimeRange(videoTrackID, *asset, *video, 0, duration, 0);
    if (audio) {
        const int audioTrackID = composition.addMutableTrack(MovieAsset::TrackType::Audio);
        composition.insertTimeRange(audioTrackID, *asset, *audio, 0, duration, 0);
    }

    Settings s = settings(*asset, *video);
    // The video track was added first, so front() is that track even when there is sound.
    s.videoComposition.trackID = composition.tracks().front().trackID;
    auto session = std::make_shared<AssetExportSession>(composition, s.preset);
    session->setVideoComposition(std::move(s.videoComposition));
    session->setOutputURL(outURL);
    exportSession_ = session;

    stopProgressTimer();
    // The timer holds a plain this, so the destructor has to cancel it, which it does through
    // cancelEdit.
    progressTimer_ = platform::RunLoop::main().every(std::chrono::seconds(1), [this] { updateEditProgress(); });

    std::weak_ptr<KSMediaEditBase*> self = self_;
    std::weak_ptr<AssetExportSession> weakSession = session;
    session->exportAsynchronously([self, weakSession] {
        platform::onMain([self, weakSession] {
            auto alive = self.lock();
            auto ended = weakSession.lock();
            if (alive && ended) (*alive)->exportDidEnd(ended);
        });
    });
}

void KSMediaEditBase::exportDidEnd(const std::shared_ptr<AssetExportSession>& session) {
    // The end of an exporter that was cancelled or replaced meanwhile is not this job's.
    if (session != exportSession_) return;
    // No last progress call is made here, so the progress block may never see the final value.
    stopProgressTimer();
    const auto status = session->status();
    if (!resultBlock_) return;
    // The copy keeps the handler alive while it runs, even if it starts another edit and so
    // overwrites resultBlock_.
    auto result = resultBlock_;
    if (status == AssetExportSession::Status::Completed)
        result(true, inURL_, outURL_, nullptr);
    else if (status == AssetExportSession::Status::Failed || status == AssetExportSession::Status::Cancelled)
        result(false, inURL_, outURL_, nullptr);
}

#include "firmware/KSFirmwareInstaller.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/KSAnalyticsControl.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSCarCameraNotification.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "link/AFNetworkTool.h"
#include "link/KSCarCameraCmdAppending.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSFirmwareVersion.h"
#include "platform/Data.h"
#include "platform/DispatchQueue.h"
#include "platform/NeverDestroyed.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"

using State = KSFirmwareInstaller::State;

// What the image queue made of the downloaded image.
struct KSFirmwareInstaller::Prepared {
    KSFirmwareObject record;
    std::string target;
    std::uint64_t generation = 0;  // of the unpacking
    std::uint64_t downloads = 0;   // downloads begun when it started
    std::optional<platform::Error> error;
    bool changed = false;   // the file is not what was downloaded (or is gone)
    bool unusable = false;  // whole, and still not unpackable
};

namespace {

// One image written at a time, even when an install was released and a new one began.
platform::SerialQueue& imageQueue() {
    // Never destroyed: the process's orderly end lets a running block finish and joins the thread.
    static platform::SerialQueue& queue = platform::neverDestroyed([] {
        auto* q = new platform::SerialQueue("firmware unpack");
        platform::Shutdown::atShutdown("firmware unpack", [q] { q->stop(); });
        return q;
    });
    return queue;
}

bool isGzipExtension(const std::string& path) { return std::filesystem::path(path).extension() == ".gzip"; }

void deleteUnpacked(const std::string& path) {
    if (path.empty() || isGzipExtension(path)) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// A whole image that still cannot be unpacked is the image's own fault (broken, or larger than
// the camera takes), not the phone's: a lack of room, a failed write or a stop is not.
bool isUnusableImage(const platform::Error& error, std::uint64_t limit) {
    switch (error.code) {
        case KSFirmwareUnpacker::CorruptData:
        case KSFirmwareUnpacker::Truncated: return true;
        case KSFirmwareUnpacker::TooLarge: return limit >= KSFirmwareUnpacker::kLargestImage;
        default: return false;
    }
}

void logUnpackFailure(const platform::Error& error) {
    JJLOGF("固件升级解压失败：error.code:%ld------error.description:%s", static_cast<long>(error.code),
           error.description.c_str());
}

platform::Error unpackError(int code, const std::string& text) {
    return {KSFirmwareUnpacker::kErrorDomain, code, text};
}

}  // namespace

KSFirmwareInstaller::KSFirmwareInstaller(Observer observer) : observer_(std::move(observer)) {}

KSFirmwareInstaller::~KSFirmwareInstaller() = default;

void KSFirmwareInstaller::runOnImageQueueForTesting(std::function<void()> block) {
    imageQueue().async(std::move(block));
}

void KSFirmwareInstaller::report(State state, std::optional<float> fraction, bool unusable) {
    auto keep = weak_from_this().lock();
    state_ = state;
    if (observer_) observer_(Report{state, fraction, unusable});
}

void KSFirmwareInstaller::start() {
    if (state_ != State::Idle) return;
    Prepared job;
    auto record = KSFirmwareStore::downloadedRecord();
    auto source = record ? KSFirmwareStore::downloadedFilePath(*record) : std::nullopt;
    if (!source) {
        logUnpackFailure(unpackError(KSFirmwareUnpacker::MissingSource, "no downloaded firmware"));
        report(State::UnpackFailed);
        return;
    }
    job.record = *record;
    job.target = KSFirmwareUnpacker::targetPathFor(*source);
    deleteUnpacked(job.target);  // a leftover of an earlier run
    report(State::Checking);
    const std::uint64_t limit = KSFirmwareUnpacker::outputLimitFor(job.target);
    job.generation = ++latestUnpacking_;
    job.downloads = KSFirmwareStore::imageDownloadsBegun();
    std::weak_ptr<KSFirmwareInstaller> weak = weak_from_this();
    // Reading, checking and unpacking a whole image: off the main thread, answered on it. The
    // bytes unpacked are the bytes checked.
    imageQueue().async([weak, observer = observer_, job, source = *source, limit]() mutable {
        const auto bytes = platform::readFile(source);
        const auto digest = bytes ? std::optional<std::string>(platform::md5Hex(*bytes)) : std::nullopt;
        if (!KSFirmwareStore::digestMatchesRecord(digest, job.record)) {
            job.changed = true;
            job.error = bytes ? unpackError(KSFirmwareUnpacker::CorruptData,
                                            "the downloaded firmware no longer matches its digest")
                              : unpackError(KSFirmwareUnpacker::MissingSource, "no downloaded file at " + source);
        } else {
            platform::RunLoop::main().post([weak] {
                if (auto self = weak.lock()) self->report(State::Unpacking);
            });
            job.error = KSFirmwareUnpacker::unpackData(*bytes, job.target, limit,
                                                       [] { return platform::Shutdown::hasBegun(); });
            job.unusable = job.error && isUnusableImage(*job.error, limit);
        }
        platform::RunLoop::main().post([weak, observer, job] { preparationEnded(weak, observer, job); });
    });
}

void KSFirmwareInstaller::preparationEnded(const std::weak_ptr<KSFirmwareInstaller>& weak, const Observer& observer,
                                           const Prepared& job) {
    auto self = weak.lock();
    // How it failed is told even to an owner that let go meanwhile: an image may have been forgotten.
    auto failed = [&](const platform::Error& error, bool unusable) {
        logUnpackFailure(error);
        if (self) {
            self->report(State::UnpackFailed, std::nullopt, unusable);
        } else if (observer) {
            observer(Report{State::UnpackFailed, std::nullopt, unusable});
        }
    };
    if (job.downloads != KSFirmwareStore::imageDownloadsBegun()) {
        // A download began meanwhile: what was read may be its file, and the folder and the record
        // are its own. Only an image written here goes.
        if (!job.error && job.generation == latestUnpacking_) deleteUnpacked(job.target);
        failed(unpackError(KSFirmwareUnpacker::MissingSource, "a new download replaced the firmware"), false);
        return;
    }
    if (job.error) {
        // Neither a changed image nor one that can never be installed is offered again.
        if (job.changed || job.unusable) KSFirmwareStore::forgetDownloadedImage(job.record);
        failed(*job.error, job.unusable);
        return;
    }
    if (!self || !self->imageWanted_) {
        // Nobody uploads it any more.
        if (job.generation == latestUnpacking_) deleteUnpacked(job.target);
        return;
    }
    self->imagePath_ = job.target;
    self->upload();
}

void KSFirmwareInstaller::upload() {
    ++attempts_;
    report(State::SwitchingMode);
    const auto camera = KSFirmwareVersion::cameraVersion();
    const std::string mode = KSFirmwareVersion::isNewer(camera, KSFirmwareVersion::kSnapshotAndUploadMode) ? "3" : "2";
    std::weak_ptr<KSFirmwareInstaller> weak = weak_from_this();
    KSCarCameraCommand::commandModeChangeWithParm(
        mode,
        [weak](const nlohmann::json&) {
            if (auto self = weak.lock()) self->modeSwitched();
        },
        [weak](const platform::Error&) {
            if (auto self = weak.lock()) self->report(State::UploadFailed);
        });
}

void KSFirmwareInstaller::modeSwitched() {
    report(State::Uploading);
    std::weak_ptr<KSFirmwareInstaller> weak = weak_from_this();
    AFNetworkTool::postUploadWithUrl(
        KSCarCameraCmdAppending::kCameraBaseAddress, imagePath_, "firmware.bin", "bin",
        [weak](float fraction, double) {
            if (auto self = weak.lock()) self->report(State::Uploading, fraction);
        },
        [weak](const platform::Data& answer) { uploadAnswered(weak, platform::stringFromData(answer)); },
        [weak] {
            JJLOG("firmware upload failed");
            KSAnalyticsControl::eventFwUploadNoticeWithConfirm(true, false);
            if (auto self = weak.lock()) self->report(State::UploadFailed);
        });
}

void KSFirmwareInstaller::uploadAnswered(const std::weak_ptr<KSFirmwareInstaller>& weak, const std::string& answer) {
    if (answer != "Upload ok") {
        // Any other answer is a refusal.
        JJLOGF("firmware upload refused: %s", answer.substr(0, 80).c_str());
        KSAnalyticsControl::eventFwUploadNoticeWithConfirm(true, false);
        if (auto self = weak.lock()) self->report(State::UploadFailed);
        return;
    }
    if (auto self = weak.lock()) {
        self->updateAnswerSetsState_ = true;
        self->report(State::Uploaded);
    }
    // The camera holds the image and waits for the command: it is sent whoever still listens.
    KSAnalyticsControl::eventFirmeVareUploadWithVersion(KSFirmwareStore::serverRecord().firmwareCode().value_or(""));
    KSCarCameraCommand::commandFirmWareUpdateSuccess(
        [weak](const nlohmann::json&) {
            KSAnalyticsControl::eventFwUploadNoticeWithConfirm(true, true);
            const bool reports = KSFirmwareVersion::isNewer(KSFirmwareVersion::cameraVersion(),
                                                            KSFirmwareVersion::kUpdatesWithoutReports);
            updateCommandAnswered(weak, reports ? State::UpdateStarted : State::UpdatedAtOnce);
        },
        [weak](const platform::Error&) {
            KSAnalyticsControl::eventFwUploadNoticeWithConfirm(true, false);
            updateCommandAnswered(weak, State::UploadFailed);
        });
}

void KSFirmwareInstaller::updateCommandAnswered(const std::weak_ptr<KSFirmwareInstaller>& weak, State state) {
    auto self = weak.lock();
    // Late: the camera has already said how the update goes, and it knows best.
    if (!self || !self->updateAnswerSetsState_) return;
    self->report(state);
}

void KSFirmwareInstaller::resendUpdateCommand(std::function<void(bool accepted)> answered) {
    std::weak_ptr<KSFirmwareInstaller> weak = weak_from_this();
    auto answer = [weak, answered](bool accepted) {
        if (weak.lock() && answered) answered(accepted);
    };
    KSCarCameraCommand::commandFirmWareUpdateSuccess([answer](const nlohmann::json&) { answer(true); },
                                                     [answer](const platform::Error&) { answer(false); });
}

void KSFirmwareInstaller::cameraEvent(const nlohmann::json& event) {
    const std::string type = NSDictionaryYYAdditions::stringForKey(event, KSCarCameraNotification::kTypeKey);
    if (type == KSCarCameraNotification::kTypeConnectFailed) {
        report(State::LinkLost);
        return;
    }
    if (type != KSCarCameraNotification::kTypePush) return;
    if (KSCarCameraNotification::cmd(event) != KSCarCameraNotification::kCameraReportCmd) return;
    std::optional<State> reported;
    switch (KSCarCameraNotification::status(event)) {
        case KSCarCameraNotification::kReportUpdateInstalling: reported = State::Updating; break;
        case KSCarCameraNotification::kReportUpdateInstalled: reported = State::Updated; break;
        case KSCarCameraNotification::kReportUpdateNeedsPower: reported = State::NeedsPower; break;
        case KSCarCameraNotification::kReportUpdateFailed: reported = State::CameraGaveUp; break;
        default: return;
    }
    updateAnswerSetsState_ = false;
    report(*reported);
}

void KSFirmwareInstaller::setImageWanted(bool wanted) {
    imageWanted_ = wanted;
    if (!wanted) deleteUnpacked(imagePath_);
}

/*
 * Checks for, fetches and stores a snapshot as separate steps that the live view chains itself:
 * download does not call refusal or firmwareTakesSnapshots, and save is not started by download.
 * The loader's answer is moved to the main loop before the owner, the socket or the caller's
 * callback is touched.
 */
#include "app/live/KSLiveSnapshot.h"

#include <chrono>

#include "app/live/KSCarCameraViewHooks.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseViewController.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSSocketServer.h"
#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/ui/ImageLoader.h"

// Reads flags stored in the user defaults, not the camera, so the answer is only as fresh as the
// last write to them.
KSLiveSnapshot::Refusal KSLiveSnapshot::refusal() {
    if (!KSUserDefaultsUtils::boolValueWithKey(DDBaseViewController::kStartCameraSuccessKey)) return Refusal::NotLinked;
    if (!KSUserDefaultsUtils::boolValueWithKey(KSCarCameraCommand::kSDCardInsertedKey)) return Refusal::NoCard;
    return Refusal::None;
}

std::optional<std::string> KSLiveSnapshot::cameraVersion() {
    return KSFirmwareVersion::cameraVersion();
}

// Only older versions are refused: "V-0.08.002" itself takes snapshots.
bool KSLiveSnapshot::firmwareTakesSnapshots(const std::optional<std::string>& version) {
    return !KSFirmwareVersion::isOlder(version, KSFirmwareVersion::kSnapshotAndUploadMode);
}

void KSLiveSnapshot::download(std::weak_ptr<const void> owner,
                              std::function<void(std::optional<platform::Image>)> done) {
    platform::ImageLoader::Options options;
    options.retryFailed = true;
    options.ignoreCache = true;
    options.timeout = std::chrono::milliseconds(15000);
    platform::ImageLoader::shared().load(
        kSnapshotUrl, options,
        [owner, done](platform::PicturePtr picture, const platform::Data& data, std::optional<platform::Error> error,
                      bool finished) {
            JJLOGF("snapshot,finish=%d,data.length=%ld,error=%ld,dicription=%s", finished ? 1 : 0,
                   static_cast<long>(data.size()), error ? static_cast<long>(error->code) : 0L,
                   error ? error->description.c_str() : "(null)");
            const bool hasPicture = static_cast<bool>(picture);
            // The owner is tested inside the main-loop job, not before it, because it may go away
            // while the job waits. With the owner gone even a -256 leaves the socket alone.
            platform::onMain([owner, done, hasPicture, data, error, finished] {
                if (owner.expired()) return;
                if (error && error->code == -256) KSSocketServer::sharedSocketServer().cutOffSocket();
                std::optional<platform::Image> image;
                // The image is decoded from the raw bytes; the loader's picture only serves as
                // proof that they are one. An unfinished answer gives nothing.
                if (hasPicture && finished) image = platform::Image::decode(data);
                done(std::move(image));
            });
        });
}

void KSLiveSnapshot::save(platform::Image image, Saved done) {
    auto& save = KSCarCameraViewHooks::shared().saveImage;
    if (!save) {
        JJLOG("no photo library hook: the snapshot is not kept");
        return;
    }
    // The error is dropped here: the caller learns of a failure only through `success`.
    save(std::make_shared<const platform::Image>(std::move(image)),
         [done](bool success, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>& asset) {
             done(success, asset);
         });
}

#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/services/PhotoLibrary.h"

// The camera's snapshot for the live view: whether one may be taken, the picture's download
// (command 2021) and its keeping in the app's album of the photo library. The live view shows
// the waiting, the alerts and the outcome. Main thread only; the results come on the main loop.
class KSLiveSnapshot {
public:
    static constexpr const char* kSnapshotUrl = "http://192.168.1.254/?custom=1&cmd=2021";

    // Why no snapshot can be taken now, in the order checked: the camera is not linked, or it
    // has no card.
    enum class Refusal { None, NotLinked, NoCard };
    static Refusal refusal();
    // The camera's firmware version (as the settings answer left it), and whether that version
    // takes snapshots: one older than "V-0.08.002" does not.
    static std::optional<std::string> cameraVersion();
    static bool firmwareTakesSnapshots(const std::optional<std::string>& version);

    // Downloads the camera's picture (never from the cache, retried, 15 s) and gives it
    // decoded, or nothing when it failed or is no picture. A download the camera cancelled
    // (-256) cuts the event socket first. Nothing happens once `owner` has gone.
    static void download(std::weak_ptr<const void> owner, std::function<void(std::optional<platform::Image>)> done);
    // Keeps the picture in the photo library: (success, the saved item). Without the library
    // hook the picture is not kept and nothing is called back (logged).
    using Saved = std::function<void(bool success, const std::optional<platform::PhotoAsset>& asset)>;
    static void save(platform::Image image, Saved done);
};

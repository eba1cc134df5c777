#pragma once
#include <optional>
#include <string>

#include "platform/Strings.h"

// The order of firmware version texts and the versions that switch camera features. Runs of
// digits compare by value, every other character by its code, and a text that is the start of
// another is the lower; nothing else is normalised ("V-", case and blanks count as they stand).
// An absent first operand is the same as anything; a present one is higher than an absent one.
// Every comparison of firmware versions in the app goes through here: "V-1.0.0" is newer than
// "V-0.08.002" however many parts either has.
class KSFirmwareVersion {
public:
    using Text = std::optional<std::string>;

    // The camera's version as the live view or the settings screen last read it (user defaults).
    static constexpr const char* kCameraVersionKey = "firmware_version";
    // The folder of the downloaded image, under the app's caches folder.
    static constexpr const char* kFolderName = "FirmWareFile";

    // Older cameras take no snapshots; newer ones take the upload mode "3" instead of "2".
    static constexpr const char* kSnapshotAndUploadMode = "V-0.08.002";
    // A camera not newer than this counts as updated as soon as it accepts the update command.
    static constexpr const char* kUpdatesWithoutReports = "V-0.07.010";
    // Newer cameras give every file's picture from its thumbnail address.
    static constexpr const char* kThumbnailsForAll = "V-0.07.026";

    // -1 lower, 0 same, 1 higher.
    static int compare(const Text& a, const Text& b) {
        if (!a) return 0;
        if (!b) return 1;
        return platform::Strings::compareNumeric(*a, *b);
    }
    static bool isNewer(const Text& a, const Text& b) { return compare(a, b) > 0; }
    static bool isOlder(const Text& a, const Text& b) { return compare(a, b) < 0; }

    // The camera's version as last stored under kCameraVersionKey; nothing when none was read.
    // Every reader of the camera's version asks here.
    static Text cameraVersion();
};

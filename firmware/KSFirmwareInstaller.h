#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// Puts the verified download on the camera: reads the downloaded image once and checks those
// bytes against the downloaded record's digest, unpacks them beside the download, switches the
// camera to its upload mode (3001), posts the image, and on "Upload ok" sends the update command
// (3013); then follows the camera's update reports handed to it. Every step is reported to the
// observer as a named state, on the main thread; start() and upload() report their first state
// before they return.
// Threads: every method is for the main thread (made with std::make_shared), and the rest runs
// there too but for the checking and unpacking, which run on one process-wide queue: one image
// written at a time; the process's orderly end stops the queue, and an end that has begun stops
// an unpacking between two pieces, leaving no image.
// The image's faults are told apart: an image that was read whole, matched its digest and still
// cannot be unpacked is unusable and forgotten with its record; an image that changed or went
// since its download is forgotten too (never sent) but is not called unusable; and when a
// download began in the meantime the folder and the record are the new download's, so nothing
// there is touched and the install just ends. Each attempt (mode switch, upload, update command)
// is counted; a failed one is reported and tried again only through upload().
// The camera's reports on the update outrank the answer to the update command, which may come
// after them (the reports can overtake it; a camera that restarts drops it, and it then fails):
// once the camera has reported installing, installed, needs power or failed since the command
// went out, its answer changes no state and reports nothing.
// The installer's steps hold it weakly. Once it is released no finished unpacking goes on to the
// camera (its image is deleted, unless a newer installer writes the same file) and nothing is
// reported, but for a failed unpacking: its owner may still tell the user about an image that
// was forgotten. An upload under way still ends with its analytics and, after "Upload ok", the
// update command, as the camera then waits for it.
class KSFirmwareInstaller : public std::enable_shared_from_this<KSFirmwareInstaller> {
public:
    enum class State {
        Idle,           // not started
        Checking,       // the downloaded image is read and its digest compared
        Unpacking,      // the image is whole; it is unpacked beside the download
        UnpackFailed,   // there is no image for the camera (Report::unusable says why)
        SwitchingMode,  // an attempt begins: the camera goes to its upload mode
        Uploading,      // the image is posted (Report::fraction)
        Uploaded,       // the camera answered "Upload ok"; the update command follows
        UploadFailed,   // the mode switch, the post or the update command failed
        UpdateStarted,  // the camera took the update command; its reports follow
        UpdatedAtOnce,  // an old camera took the update command: it reports nothing and counts as updated
        Updating,       // the camera installs the image
        Updated,        // the camera installed the image and restarts
        NeedsPower,     // the camera updates only on external power: resendUpdateCommand() once it has it
        CameraGaveUp,   // the update failed in the camera
        LinkLost,       // the camera's event link dropped (it restarts, or is gone)
    };
    struct Report {
        State state = State::Idle;
        // Uploading: the share of the image sent, 0 to 1; none as the post begins.
        std::optional<float> fraction;
        // UnpackFailed: the image was whole and still cannot be unpacked (broken, or larger than
        // any camera takes); it and its record were forgotten.
        bool unusable = false;
    };
    using Observer = std::function<void(const Report&)>;

    explicit KSFirmwareInstaller(Observer observer);
    ~KSFirmwareInstaller();
    KSFirmwareInstaller(const KSFirmwareInstaller&) = delete;
    KSFirmwareInstaller& operator=(const KSFirmwareInstaller&) = delete;

    // Checks and unpacks the downloaded record's image, then makes the first attempt. Once.
    void start();
    // One attempt with the unpacked image: mode switch, upload, update command.
    void upload();
    // The update command again (the camera asked for power): only the camera's answer follows,
    // whenever it comes; no state, no analytics.
    void resendUpdateCommand(std::function<void(bool accepted)> answered);
    // A camera event (the object of a KSCarCameraNotification), handed on by whoever follows the
    // camera for this install: the update's reports and the lost link become states, all else
    // means nothing.
    void cameraEvent(const nlohmann::json& event);
    // Whether the unpacked image is wanted (from the start). When not, it is deleted, and an
    // unpacking that ends meanwhile deletes its image instead of going on to the camera.
    void setImageWanted(bool wanted);

    State state() const { return state_; }
    // Attempts made so far.
    int attempts() const { return attempts_; }
    // The unpacked image (empty until the unpacking succeeded).
    const std::string& imagePath() const { return imagePath_; }

    // Tests: runs the block on the queue images are checked and unpacked on, so that an install
    // started meanwhile waits behind it. Thread-safe.
    static void runOnImageQueueForTesting(std::function<void()> block);

private:
    struct Prepared;
    void report(State state, std::optional<float> fraction = std::nullopt, bool unusable = false);
    static void preparationEnded(const std::weak_ptr<KSFirmwareInstaller>& weak, const Observer& observer,
                                 const Prepared& job);
    void modeSwitched();
    static void uploadAnswered(const std::weak_ptr<KSFirmwareInstaller>& weak, const std::string& answer);
    static void updateCommandAnswered(const std::weak_ptr<KSFirmwareInstaller>& weak, State state);

    Observer observer_;
    State state_ = State::Idle;
    int attempts_ = 0;
    bool imageWanted_ = true;
    // The answer to the update command sent last still sets the state: the camera has not
    // reported on the update since.
    bool updateAnswerSetsState_ = false;
    std::string imagePath_;
    // The latest unpacking of the process (main thread): an older one that ends unwanted deletes
    // its image only when no newer one writes the same file.
    static inline std::uint64_t latestUnpacking_ = 0;
};

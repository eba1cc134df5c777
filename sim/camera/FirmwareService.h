#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace sim {

class CameraSim;

// The camera's firmware update: the upload route (POST "/" as multipart/form-data, the image in
// the field "uploadFile"; answered "Upload ok", or "Upload fail" when refused), the update
// command 3013 (0 with an image in mode 2 or 3, -1 without one, -22 in mode 1), the update's
// reports on the event port (3020 with 10 installing, 11 done, -28 failed, -29 power needed)
// and the reboot that follows: the event connections drop, new ones are refused for a while,
// and the camera comes back in recording mode with the image's version. A camera at or below
// "V-0.07.010" reports nothing: under the "auto" script it reboots the same way once the
// install and done times have passed. The answer to an accepted 3013 can be held, so that the
// reports go out before it: it goes when holding ends, and a reboot (or the service's end)
// closes its connection mid-answer instead (a simulator stops only once no answer is held).
// One per simulator; it adds its route and command hook to it, and its endpoints under
// /control/firmware/ to the simulator's control interface.
class FirmwareService {
public:
    // What follows an accepted 3013: nothing (tests push reports themselves), the whole update,
    // or a failure report instead of the reports.
    enum class Script { Manual, Auto, Fail28, Fail29 };
    struct Timing {
        std::chrono::milliseconds install{300};  // 3013 -> report 10
        std::chrono::milliseconds done{300};     // report 10 -> report 11 -> reboot
        std::chrono::milliseconds refuse{500};   // the reboot's refusal window
    };
    // One received image.
    struct Upload {
        std::string fieldName;
        std::string fileName;
        std::string contentType;
        std::string bytes;
    };

    explicit FirmwareService(CameraSim& sim);
    ~FirmwareService();
    FirmwareService(const FirmwareService&) = delete;
    FirmwareService& operator=(const FirmwareService&) = delete;

    // "auto", "manual", "fail28", "fail29"; nothing for another name.
    static std::optional<Script> scriptFromName(const std::string& name);
    void setScript(Script script);  // with the default timing
    void setScript(Script script, Timing timing);
    // Upload faults: an HTTP status instead of the answer (0: none), another answer body.
    void setUploadHttpStatus(int status);
    void setUploadAnswer(std::optional<std::string> body);
    // While on, the answers to accepted 3013s wait (the script's reports go out meanwhile);
    // off sends those waiting.
    void holdUpdateAnswers(bool on);
    int heldUpdateAnswers() const;  // answers waiting now

    // The image kept for the update (none before an upload or after the reboot), and every
    // upload received.
    std::optional<Upload> uploadedFirmware() const;
    // The last image received, kept after the reboot drops it.
    std::optional<Upload> lastUpload() const;
    int uploadCount() const;
    int updateCommands() const;  // accepted 3013s
    // The version the image's first line names ("DASHCAM-K27 FIRMWARE <version>"); empty when none.
    static std::string versionOf(const std::string& image);

    // Pushes <Cmd>3020</Cmd><Status>status</Status> to the connected app.
    void pushUpdateReport(int status);
    // The reboot: drops the event connections and the held answers, refuses new connections
    // for the refusal window, and comes back in recording mode with the uploaded image's
    // version. Returns when it is back.
    void reboot();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace sim

#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/CameraState.h"
#include "sim/camera/EventServer.h"
#include "sim/camera/FileService.h"

namespace sim {

// One part of a multipart/form-data request.
struct SimFormFile {
    std::string filename;
    std::string contentType;
    std::string content;
};

// An HTTP request that no command handles (file downloads, thumbnails, firmware upload),
// for the handlers that later add them.
struct SimHttpRequest {
    std::string method;
    std::string path;    // decoded
    std::string target;  // as sent
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;                           // empty for multipart: see files
    std::map<std::string, SimFormFile> files;  // multipart parts by field name
};
struct SimHttpResponse {
    int status = 404;
    std::string contentType = "text/plain";
    std::string body;
    std::map<std::string, std::string> headers;
};

// The dash camera on loopback: its command server ("/?custom=1&cmd=..." answered in XML from
// its state), its event port, and the faults tests inject. Usable in-process (tests) and by
// the camera-sim executable (demo), which adds the HTTP control interface.
//
// Room for what later work adds: extra HTTP routes (files with Range, thumbnails, the
// snapshot JPEG, deletion, firmware upload) go through addRoute(); the live RTSP stream is
// started beside it and announced through setRtspUrl().
class CameraSim {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int httpPort = 0;      // 0: a free port
        int eventPort = 0;
        int controlPort = -1;  // -1: no control interface; 0: a free port
    };

    CameraSim();
    explicit CameraSim(Options options);
    ~CameraSim();
    CameraSim(const CameraSim&) = delete;
    CameraSim& operator=(const CameraSim&) = delete;

    bool start();
    void stop();

    int httpPort() const;
    int eventPort() const;
    int controlPort() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT"
    // The DASHCAM_CONNECT_TO text that sends the camera's addresses here.
    std::string connectToMapping() const;
    void setRtspUrl(std::string url);  // announced by the control interface
    std::string rtspUrl() const;
    // What the control interface can do to the live stream; set by whoever serves it (the
    // camera-sim executable starts the RTSP server). Unset controls answer 404.
    struct StreamControls {
        std::function<void()> end;                                 // end the streams being played
        std::function<void(std::chrono::milliseconds)> stall;     // send nothing for a while
        std::function<bool(int width, int height)> setResolution;  // change the picture size
        // The camera streams in recording mode only: called with false when it leaves it
        // (playback, firmware update) and with true when it is back; once at once when set.
        std::function<void(bool onAir)> setOnAir;
        // Leave a set-up request ("DESCRIBE", "SETUP", "PLAY") unanswered while on; false for
        // another name.
        std::function<bool(const std::string& request, bool on)> hold;
        std::function<void(bool shared)> setShared;  // one stream for every client
    };
    void setStreamControls(StreamControls controls);
    StreamControls streamControls() const;

    // ---- state
    CameraState state() const;
    void updateState(const std::function<void(CameraState&)>& change);
    void setCardPresent(bool present);
    // The card's files; each file's size becomes the bytes its content really has.
    void setFiles(std::vector<CameraFile> files);

    // ---- file downloads: faults per served path ("/CARDV/MOVIE/x.MP4") or "*" (none: clear),
    // and the log of every file and thumbnail request
    void setDownloadFaults(const std::string& path, std::optional<DownloadFaults> faults);
    void releaseDownloadStalls();  // ends every stallAfter pause now (until faults are set again)
    std::vector<DownloadRecord> downloads() const;
    void clearDownloads();

    // ---- faults, per command code ("3001"), or per code and parameter ("3001:1") or text
    // ("4009:A:\\CARDV\\EMR\\x.MP4", one file's removal); "*" stands for every command
    void setCommandStatus(const std::string& cmd, std::optional<int> status);  // answer with this status
    void setStall(const std::string& cmd, std::chrono::milliseconds delay);     // answer late
    void releaseStalls();  // answers every stalled command now and clears the stalls
    void setMalformed(const std::string& cmd, bool on);                         // cut-off XML
    void setContentType(const std::string& cmd, const std::string& type);       // e.g. "text/html"
    void setHttpStatus(const std::string& cmd, int status);                     // e.g. 404
    void setRawAnswer(const std::string& cmd, std::optional<std::string> body);  // this body instead
    void clearFaults();

    // ---- what the app asked
    std::vector<std::string> requests() const;  // request targets in order ("/?custom=1&cmd=3014")
    std::vector<std::string> commandCodes() const;
    void clearRequests();

    // ---- event port
    EventServer& events();
    // After answering 3036 the camera drops the event connections and refuses new ones for
    // this long (2 s unless set).
    void setRebootRefusal(std::chrono::milliseconds refusal);
    // A camera event message: <Function><Cmd>cmd</Cmd><Status>status</Status></Function>
    static std::string eventXml(const std::string& cmd, const std::string& status);

    // ---- extra routes: the first that answers true handles the request
    using Route = std::function<bool(const SimHttpRequest&, SimHttpResponse&)>;
    void addRoute(Route route);
    // Endpoints of the control interface under "/control/firmware/" that a part of the
    // simulator added (the firmware update's); false when none answered.
    void addControlRoute(Route route);
    bool handleControlRequest(const SimHttpRequest& request, SimHttpResponse& response);

    // ---- extra command handling: the first hook that gives an answer handles the command
    // (after the injected faults). Hooks run with the state locked: they may read and change it
    // but must not call back into the simulator; an answer that must wait says so in its
    // heldUntil, which runs once the state is unlocked.
    using CommandHook = std::function<std::optional<CommandAnswer>(
        CameraState&, const std::string& cmd, const std::optional<std::string>& par, const std::optional<std::string>& str)>;
    void addCommandHook(CommandHook hook);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The HTTP control interface of a running simulator (the camera-sim executable's, or a
// test's): see ControlServer.cpp for its endpoints.
class ControlServer {
public:
    explicit ControlServer(CameraSim& sim);
    ~ControlServer();
    bool start(const std::string& host, int port);
    void stop();
    int port() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim

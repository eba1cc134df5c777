#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace sim {

// The maker's JSON API on loopback, for tests (in-process) and the demo (the server-sim
// executable). One port serves every base address of the app; the app's host names reach it
// through platform::NetworkMap, and the Host header of each request is kept so tests can tell
// which base address a request was meant for.
//
// Served:
//   GET  index/latestVideo, index/allData, video/levelPage?typeId=N      feeds (text/html)
//   GET  /splash/screen?local=en|cn                                       splash configuration (text/html)
//   GET  firmware/download?serialNumber=S&fileType=gzip                   firmware release record (text/html)
//   GET  firmware/files/<name>                                            the gzip image, with Range
//   POST ipresolve                                                        IP-to-country (application/json)
//   GET  info.gif?<pairs>                                                 log pixel (application/json)
//   GET  /log/getUploadUrl?serialNumber=S, then PUT the returned URL       log upload (body kept)
//   GET  static/<name>.jpg                                                generated pictures for the feeds
//   GET  guide/<name>.mp4?KeyId=..&Expires=..&Signature=.. (any host)      the guide video (H.264+AAC), with Range
//   GET  static/<name>.mp4 (with Range), static/<name>.ts (no length)     generated video clips: an MP4's
//        index comes last, or first for a name ending "-faststart.mp4"
//   GET  any path on a web host (WebPages), over http and https          the maker's web pages
//   /__control/...                                                        the control interface (helpText)
//
// Every JSON answer carries "code" 20000 on success. Faults can be injected per endpoint; each
// kind is listed with an example in faultKinds, which the control interface and `server-sim
// --help` read. A control request is a GET or a POST, with or without a body.
class ServerSim {
public:
    struct Options {
        std::string host = "127.0.0.1";  // loopback only
        int port = 0;                    // 0: an ephemeral port
        // Base of the addresses put into answers (firmware image, upload URL, pictures); empty:
        // "http://<host>:<port>/".
        std::string publicBaseUrl;
        // Where the https listener's certificate (the CA file clients are handed) and key are
        // written; empty: a fresh folder under /tmp.
        std::string tlsDirectory;
    };

    enum class Fault {
        None,
        Code,            // the answer is {"code": <code>, "message": ...}
        ContentType,     // the usual answer under another content type ("application/json")
        MalformedJson,   // a body that is not JSON
        NotObject,       // JSON that is not an object
        Stall,           // nothing is sent until released (or the server stops)
        Late,            // nothing is sent, not even the head, until released; then the usual answer
        Truncate,        // the connection closes at the body's middle (for a Range answer too)
        HttpStatus,      // HTTP status <code> with the usual headers
        Corrupt,         // the usual body with one byte in its middle changed (same length)
        Slow,            // the usual body, <code> bytes every 50 ms
        Throttle,        // the usual body at <code> bytes a second
        StallAfter,      // <code> bytes of the usual body, then nothing until released (then the rest)
        IgnoreRange,     // the usual body whole with status 200, whatever Range asked for
        Endless,         // no length, status 200 whatever Range asked: the usual body, then filler without
                         // end, chunked (with code 1 unframed, as an answer that would end by closing)
        Announce,        // announces <code> bytes and sends the usual body, then filler up to them
        IgnoreRangeCut,  // as IgnoreRange, the connection closing <code> bytes past the first byte asked
        Overstate,       // announces <code> bytes (more than the body), sends the usual body whole with
                         // status 200 whatever Range asked, then closes
    };
    // A fault as the control interface names it, what it does and one control request using it.
    struct FaultKind {
        const char* name;
        Fault fault;
        const char* effect;
        const char* example;
    };

    // One request as the server saw it.
    struct Request {
        std::string method;
        std::string path;   // without the query
        std::string query;  // raw, without "?"
        std::string host;   // the Host header
        std::string range;  // the Range header, empty when none
        std::string body;
    };

    // One log upload: the PUT's path and body.
    struct Upload {
        std::string path;
        std::string serialNumber;
        std::string contentType;
        std::string body;
    };

    ServerSim();
    explicit ServerSim(Options options);
    ~ServerSim();
    ServerSim(const ServerSim&) = delete;
    ServerSim& operator=(const ServerSim&) = delete;

    // Binds and serves on a thread of its own; false when the port cannot be bound.
    bool start();
    void stop();
    int port() const;
    std::string baseUrl() const;        // "http://127.0.0.1:<port>/"
    std::string publicBaseUrl() const;  // the base of addresses in answers
    // The https listener of the web hosts (0 when it could not start) and the PEM file of its
    // self-signed certificate, which a client must be handed to trust it.
    int httpsPort() const;
    std::string caFile() const;

    // --- Content ---
    // The IP-to-country answer's "country"; empty leaves the field out.
    void setCountry(const std::string& country);
    // The release announced by the firmware request (the image is regenerated from the version).
    void setFirmwareVersion(const std::string& version, const std::string& memo = "");
    std::string firmwareVersion() const;
    // The gzip image as served, and the uncompressed image inside it.
    platform::Data firmwareImage() const;
    platform::Data firmwareOriginal() const;
    // The record the firmware request answers for a serial number.
    nlohmann::json firmwareRecord(const std::string& serialNumber) const;
    // The record's "md5Code": the image's real digest (nothing), that digest in upper case
    // ("upper"), or any other text as it stands.
    void setFirmwareMd5(const std::optional<std::string>& md5);
    // Leaves "firmwareUrl" out of the record.
    void setFirmwareUrlOmitted(bool omitted);
    // The image (and the record's digest and size with it) becomes one that unpacks to
    // kOversizedImageBytes: a small gzip, sound in every other way. false: the usual image.
    static constexpr std::size_t kOversizedImageBytes = 64 * 1024 * 1024 + 1;
    void setFirmwareOversized(bool oversized);
    // A file served as "static/clip.mp4" (with Range), for benchmarks of long clips; false when
    // it cannot be read.
    bool setClipFile(const std::string& path);
    // The splash answer's showing window, in milliseconds since 1970.
    void setSplashWindow(std::int64_t startMs, std::int64_t endMs);

    // --- What happened ---
    std::vector<Request> requests() const;
    std::vector<Upload> uploads() const;
    void clearRecords();

    // --- Faults ---
    // Injects a fault for requests whose path (without the leading "/") starts with
    // endpoint ("index/latestVideo", "splash/screen", "firmware/download", "firmware/files",
    // "ipresolve", "info.gif", "log/getUploadUrl", "log/upload"; "*" for every endpoint).
    // code is the answer's code (Code) or the HTTP status (HttpStatus). times < 0: until cleared.
    // An endpoint's faults are taken in the order injected: Truncate once, then Stall, is a cut
    // after which the server never answers again. holdAfter > 0 (IgnoreRange, Endless, Announce):
    // the answer sends that many bytes past the first byte asked for (with Range ignored, those
    // before it first), then nothing until released (then the rest), the connection open.
    void injectFault(const std::string& endpoint, Fault fault, int code = 40001, int times = -1,
                     std::size_t holdAfter = 0);
    void clearFaults();
    // Lets stalled requests go (they then get an empty 503 answer).
    void releaseStalls();
    std::size_t stalledCount() const;

    static const std::vector<FaultKind>& faultKinds();
    static std::optional<Fault> faultFromName(const std::string& name);
    // What `server-sim --help` prints: its options, the control interface and every fault kind.
    static std::string helpText();

    // --- Raw answers ---
    // GET requests of the endpoint ("index/allData", or with its query: "video/levelPage?typeId=7")
    // get this body verbatim, under the content type (the JSON label when empty), until cleared;
    // faults still apply.
    void setAnswer(const std::string& endpoint, const std::string& body, const std::string& contentType = "");
    void clearAnswers();

private:
    void startTls();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim

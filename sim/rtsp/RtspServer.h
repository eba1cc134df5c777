#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "sim/rtsp/SampleMedia.h"

namespace sim {

// The camera's live stream: an RTSP server (GStreamer's RTSP server) on a loopback port that
// serves H.264 video and AAC audio at one path, as the camera does at "/xxxx.mp4". Each stream
// is a generated clip, looped without end and paced in real time, so it behaves like a live
// camera: a stream sends nothing before the PLAY that starts it, then each picture as it is
// made, from a key frame on. By default every client gets its own stream; a shared stream is
// the camera's way: one stream that later clients join wherever it is, mostly between key
// frames. Tests and the camera simulator steer it: end the stream, stall it, change the picture
// size, leave a request unanswered, take the stream off the air.
struct RtspServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                      // 0: an ephemeral port
    std::string path = "/xxxx.mp4";
    SampleMediaOptions media;          // the looped clip (size, rate, sound); inBandParameterSets is forced
    bool shared = false;               // one stream for every client
    // For measuring delay: when set, every picture is written here as it leaves for the client,
    // a line "NUMBER NANOSECONDS" (its number within the clip, the steady clock's time); set
    // media.frameCounter to burn the same numbers into the pictures.
    std::string sendLog;
};

// The requests of a stream's set-up, in the order a client sends them.
enum class RtspRequest { Describe, Setup, Play };

class RtspServer {
public:
    explicit RtspServer(RtspServerOptions options = {});
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // Encodes the clip and starts serving; false and a reason when that fails.
    bool start(std::string* error = nullptr);
    // Stops serving: every client is cut off.
    void stop();
    bool isRunning() const;
    // GLib's and GStreamer's criticals logged in this process since the server started (its own
    // faults among them); a test fails on any.
    int criticalsLogged() const;

    int port() const;
    // "rtsp://127.0.0.1:<port>/xxxx.mp4"
    std::string url() const;

    // Ends every stream being played: the streams end (end of stream, then the connection is
    // closed). Clients that connect afterwards get a new stream.
    void endStream();
    // Sends nothing on any stream for `duration` (connections stay open), then goes on.
    void stall(std::chrono::milliseconds duration);
    // From the next picture on, every stream carries pictures of the new size (new parameter
    // sets with the next key frame, which comes at once). False for a size the encoder refuses.
    bool setResolution(int width, int height, std::string* error = nullptr);

    // Streams being played now, and streams ever started.
    int activeStreams() const;
    int streamsStarted() const;

    // While on, a request of this kind is received and never answered (the connection stays
    // open) until the hold is taken off, when it is answered as usual, or until the client hangs
    // up. One client thread serves every client, so meanwhile no other client is answered.
    void holdRequests(RtspRequest request, bool on);
    // Requests of this kind received so far (held or not).
    int requestsReceived(RtspRequest request) const;
    // Waits until at least `count` requests of this kind are held unanswered; false after `timeout`.
    bool waitForHeldRequests(RtspRequest request, int count, std::chrono::milliseconds timeout) const;
    // From the next stream on: one stream for every client (true) or one for each (false).
    void setShared(bool shared);
    bool isShared() const;
    // Off: the streams being played end and new requests are answered "503 Service Unavailable",
    // as the camera does outside recording mode. On (the start): streams are served again.
    void setOnAir(bool on);
    bool isOnAir() const;
    // "DESCRIBE", "SETUP" or "PLAY" (any case); nothing for another name.
    static std::optional<RtspRequest> requestNamed(const std::string& name);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace sim

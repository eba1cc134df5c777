#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "sim/rtsp/SampleMedia.h"

namespace sim {

// The camera's live stream: an RTSP server (GStreamer's RTSP server) on a loopback port that
// serves H.264 video and AAC audio at one path, as the camera does at "/xxxx.mp4". Every
// client gets its own stream of a generated clip, looped without end and paced in real time,
// so it behaves like a live camera. Tests and the camera simulator steer it: end the stream,
// stall it, change the picture size.
struct RtspServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                      // 0: an ephemeral port
    std::string path = "/xxxx.mp4";
    SampleMediaOptions media;          // the looped clip (size, rate, sound); inBandParameterSets is forced
};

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

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace sim

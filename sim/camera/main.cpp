// camera-sim: the dash camera on loopback, for the demo and for manual checks.
//   camera-sim [--host 127.0.0.1] [--http-port N] [--event-port N] [--control-port N]
//              [--rtsp-port N] [--rtsp-size WxH] [--update-script auto|manual|fail28|fail29]
//              [--sample-videos] [--rtsp-stamps FILE] [--rtsp-seconds S]
// --sample-videos: the card's videos serve a real MP4 (an 8 s moving pattern with sound) made at
// start, so their preview frames show and a download plays.
// --rtsp-stamps: the live pictures carry their numbers (sim/rtsp/FrameCounter.h) and each one's
// send time goes to FILE, for measuring the live view's delay (bench/media).
// --rtsp-seconds: the length of the clip the live stream loops (2 s; 4 s with --rtsp-stamps). A
// picture repeats one loop later, so a test that compares live pictures taken apart asks for a
// loop longer than the stream time between them.
// Prints its ports (and the live stream's address) and the DASHCAM_CONNECT_TO line, then
// serves until killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "sim/camera/CameraSim.h"
#include "sim/camera/FirmwareService.h"
#include "sim/rtsp/RtspServer.h"
#include "sim/rtsp/SampleMedia.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

bool isLoopback(const std::string& host) { return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1"; }

// What the command line asks for.
struct Arguments {
    sim::CameraSim::Options options;
    int rtspPort = 0;
    int rtspWidth = 640, rtspHeight = 360;
    std::string updateScript = "auto";
    bool sampleVideos = false;
    std::string rtspStamps;
    double rtspSeconds = 0;  // 0 (or no length up to ten minutes): the default loop
};

// Reads the command line; an exit code when the program should end at once.
std::optional<int> parseArguments(int argc, char** argv, Arguments& args) {
    args.options.controlPort = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--host") args.options.host = next();
        else if (a == "--http-port") args.options.httpPort = std::atoi(next());
        else if (a == "--event-port") args.options.eventPort = std::atoi(next());
        else if (a == "--control-port") args.options.controlPort = std::atoi(next());
        else if (a == "--rtsp-port") args.rtspPort = std::atoi(next());
        else if (a == "--rtsp-size" && std::sscanf(next(), "%dx%d", &args.rtspWidth, &args.rtspHeight) == 2) {}
        else if (a == "--update-script") args.updateScript = next();
        else if (a == "--sample-videos") args.sampleVideos = true;
        else if (a == "--rtsp-stamps") args.rtspStamps = next();
        else if (a == "--rtsp-seconds") args.rtspSeconds = std::atof(next());
        else {
            std::fprintf(stderr,
                         "usage: %s [--host 127.0.0.1] [--http-port N] [--event-port N] [--control-port N] "
                         "[--rtsp-port N] [--rtsp-size WxH] [--update-script auto|manual|fail28|fail29] [--sample-videos] "
                         "[--rtsp-stamps FILE] [--rtsp-seconds S]\n",
                         argv[0]);
            return a == "--help" ? 0 : 2;
        }
    }
    if (!isLoopback(args.options.host)) {
        std::fprintf(stderr, "camera-sim serves on loopback addresses only\n");
        return 2;
    }
    return std::nullopt;
}

// The card's videos serve a real MP4 made now; answers the folder it is in (empty: none).
std::string useSampleVideos(sim::CameraSim& camera) {
    char dir[] = "/tmp/camera-sim-XXXXXX";
    std::string error;
    sim::SampleMediaOptions clip;
    clip.seconds = 8;
    if (!mkdtemp(dir) || !sim::SampleMedia::writeFile(std::string(dir) + "/sample.MP4", clip, &error)) {
        std::fprintf(stderr, "camera-sim: no sample videos: %s\n", error.c_str());
        return {};
    }
    auto files = camera.state().files;
    for (auto& f : files)
        if (f.content == "synthetic") {
            f.content = "file";
            f.source = std::string(dir) + "/sample.MP4";
        }
    camera.setFiles(files);
    return dir;
}

// The live stream at "/xxxx.mp4", steered through the control interface.
void startLiveStream(sim::CameraSim& camera, sim::RtspServer& rtsp) {
    std::string rtspError;
    if (!rtsp.start(&rtspError)) {
        std::fprintf(stderr, "camera-sim: no live stream: %s\n", rtspError.c_str());
        return;
    }
    camera.setRtspUrl(rtsp.url());
    camera.setStreamControls({[&rtsp] { rtsp.endStream(); },
                              [&rtsp](std::chrono::milliseconds d) { rtsp.stall(d); },
                              [&rtsp](int w, int h) { return rtsp.setResolution(w, h); },
                              [&rtsp](bool on) { rtsp.setOnAir(on); },
                              [&rtsp](const std::string& request, bool on) {
                                  const auto r = sim::RtspServer::requestNamed(request);
                                  if (r) rtsp.holdRequests(*r, on);
                                  return r.has_value();
                              },
                              [&rtsp](bool shared) { rtsp.setShared(shared); }});
}
}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (auto code = parseArguments(argc, argv, args)) return *code;
    const auto& options = args.options;
    sim::CameraSim camera(options);
    if (!camera.start()) {
        std::fprintf(stderr, "camera-sim: cannot listen on %s\n", options.host.c_str());
        return 1;
    }
    // The firmware upload and update; after the update command the chosen script plays out.
    auto firmware = std::make_unique<sim::FirmwareService>(camera);
    using Script = sim::FirmwareService::Script;
    firmware->setScript(args.updateScript == "manual"   ? Script::Manual
                        : args.updateScript == "fail28" ? Script::Fail28
                        : args.updateScript == "fail29" ? Script::Fail29
                                                        : Script::Auto,
                        {std::chrono::milliseconds(1500), std::chrono::milliseconds(3000), std::chrono::milliseconds(2000)});
    const std::string sampleDir = args.sampleVideos ? useSampleVideos(camera) : std::string();
    sim::RtspServerOptions rtspOptions;
    rtspOptions.host = options.host;
    rtspOptions.port = args.rtspPort;
    rtspOptions.media.width = args.rtspWidth;
    rtspOptions.media.height = args.rtspHeight;
    rtspOptions.shared = true;  // as the camera: one stream that a second client joins where it is
    if (!args.rtspStamps.empty()) {
        // Delay measurements: numbered pictures, each one's send time logged; a loop of a few
        // seconds keeps the numbers unambiguous for any delay below it.
        rtspOptions.media.frameCounter = true;
        rtspOptions.media.seconds = 4;
        rtspOptions.sendLog = args.rtspStamps;
    }
    if (args.rtspSeconds > 0 && args.rtspSeconds <= 600) rtspOptions.media.seconds = args.rtspSeconds;
    sim::RtspServer rtsp(rtspOptions);
    startLiveStream(camera, rtsp);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("http=%d event=%d control=%d\n", camera.httpPort(), camera.eventPort(), camera.controlPort());
    if (!camera.rtspUrl().empty()) std::printf("rtsp=%s\n", camera.rtspUrl().c_str());
    std::printf("DASHCAM_CONNECT_TO=%s\n", camera.connectToMapping().c_str());
    std::fflush(stdout);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    camera.setStreamControls({});
    firmware.reset();
    camera.stop();
    if (!sampleDir.empty()) {
        std::remove((sampleDir + "/sample.MP4").c_str());
        rmdir(sampleDir.c_str());
    }
    return 0;
}

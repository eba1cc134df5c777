/*
 * Makes small clips by encoding into a temporary file, reading it back into a string and deleting
 * the file. Each accessor does this once per process, under its own once flag, and hands out the
 * same read-only bytes. Without SERVER_SIM_HAS_CLIPS the strings stay empty.
 */
#include "sim/server/SampleClips.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include <unistd.h>

#ifdef SERVER_SIM_HAS_CLIPS
#include "sim/rtsp/SampleMedia.h"
#endif

namespace sim {
namespace {

// The pointer returned is never null; the string is empty when the clip can't be written.
std::shared_ptr<const std::string> encode(const char* extension, bool faststart = false) {
    auto out = std::make_shared<std::string>();
#ifdef SERVER_SIM_HAS_CLIPS
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec) / ("server-sim-clip-" + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    fs::path file = dir / (std::string("clip.") + extension);
    SampleMediaOptions options;
    options.width = 320;
    options.height = 180;
    options.fps = 15;
    // One key frame a second: 6 s at 15 gives 90 pictures, six of them key frames.
    options.gop = 15;
    options.seconds = SampleClips::kSeconds;
    options.faststart = faststart;
    if (SampleMedia::writeFile(file.string(), options)) {
        std::ifstream in(file, std::ios::binary);
        out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir, ec);
#else
    (void)extension;
#endif
    return out;
}

}  // namespace

std::shared_ptr<const std::string> SampleClips::mp4() {
    static std::once_flag once;
    static std::shared_ptr<const std::string> clip;
    // An empty result is kept as well, so a failed encoding is not tried again.
    std::call_once(once, [] { clip = encode("mp4"); });
    return clip;
}

std::shared_ptr<const std::string> SampleClips::faststartMp4() {
    static std::once_flag once;
    static std::shared_ptr<const std::string> clip;
    std::call_once(once, [] { clip = encode("mp4", true); });
    return clip;
}

std::shared_ptr<const std::string> SampleClips::transportStream() {
    static std::once_flag once;
    static std::shared_ptr<const std::string> clip;
    std::call_once(once, [] { clip = encode("ts"); });
    return clip;
}

}  // namespace sim

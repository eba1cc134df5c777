/*
 * Serves a simulated vendor service on the loopback interface over plain HTTP, with a second HTTPS
 * listener for GET requests, and can spoil its own answers on demand. Impl::handle logs a request,
 * takes at most one matching fault rule, then picks a stream, a web page, a preset answer or an
 * entry of the route table, and answerFaulted may alter the result or replace it with a paced
 * provider. One mutex guards the state that the setters, the control interface and the worker
 * threads share. Held answers sleep on a condition variable until releaseStalls or stop wakes
 * them, so stop raises its flag before it joins the listener threads.
 */
#include "sim/server/ServerSim.h"

#include <httplib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/Image.h"
#include "platform/PercentEncoding.h"
#include "sim/rtsp/SampleMedia.h"
#include "sim/server/SampleClips.h"
#include "sim/server/TlsCertificate.h"
#include "sim/server/WebPages.h"
#include "platform/Locale.h"

namespace sim {

namespace {

constexpr const char* kJsonType = "text/html;charset=UTF-8";  // how the maker's server labels JSON
constexpr const char* kPlainJsonType = "application/json";
constexpr const char* kImageType = "application/octet-stream";
// Marks success inside the JSON, whatever the HTTP status is. The MalformedJson and NotObject
// faults spell the same number out in their literal bodies, so a change here has to be made there
// as well.
constexpr int kSuccess = 20000;
// Bounds each wait in holdUntilReleased, so a worker comes back even when nobody sends a release.
// A wait that runs out is treated like a release, not like a stop.
constexpr auto kLongestStall = std::chrono::seconds(60);
// Each listener gets its own pool of this size. An answer held or paced by a fault keeps its
// worker for the whole time, so many held answers at once leave fewer workers for new connections.
constexpr std::size_t kWorkers = 32;  // connections served at once

// A string shorter than the prefix compares as unequal instead of raising an error, so "log" does
// not start with "log/upload/".
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The query's pairs in order, decoded; a pair without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> queryPairs(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    // After a trailing "&" pos equals the query's size: substr then gives an empty item, which is
    // skipped, and the missing "&" ends the loop. The query "a=1&&b" gives the pairs (a, 1) and
    // (b, empty).
    while (pos <= query.size() && !query.empty()) {
        std::size_t amp = query.find('&', pos);
        std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
            // The text is split before it is decoded, so an encoded "&" or "=" stays inside its
            // name or value. Without "=" eq is npos, and substr(0, npos) takes the whole item as
            // the name.
            out.emplace_back(platform::PercentEncoding::unescape(item.substr(0, eq), true),
                             platform::PercentEncoding::unescape(value, true));
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

// The first pair with the key wins when it is repeated. An absent key and an empty value both
// return an empty string, and only `found` tells them apart.
std::string queryValue(const std::string& query, const std::string& key, bool* found = nullptr) {
    for (const auto& [k, v] : queryPairs(query)) {
        if (k == key) {
            if (found) *found = true;
            return v;
        }
    }
    if (found) *found = false;
    return {};
}

// Compresses in one call and returns an empty buffer when zlib reports a failure, so callers get
// either a complete gzip or nothing.
platform::Data gzip(const platform::Data& raw) {
    z_stream zs{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own zlib wrapper.
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH can take
    // all the input without a loop that enlarges the output.
    platform::Data out(deflateBound(&zs, static_cast<uLong>(raw.size())) + 32);
    zs.next_in = const_cast<Bytef*>(raw.data());
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    // Trims the worst-case buffer to the bytes really written; the size and digest in the firmware
    // record are taken from this result.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : platform::Data{};
}

// A small firmware image: a header naming the version, then bytes from a generator seeded by it,
// compressible enough that the gzip is clearly smaller.
platform::Data makeFirmware(const std::string& version) {
    platform::Data raw;
    std::string header = "DASHCAM-K27 FIRMWARE " + version + "\n";
    raw.insert(raw.end(), header.begin(), header.end());
    // A hash of the version seeds the generator, so one version gives the same bytes and the same
    // digests in every run, while another version gives a different image.
    std::uint32_t state = 2166136261u;
    for (char c : version) state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
    for (int i = 0; i < 96 * 1024; ++i) {
        state = state * 1664525u + 1013904223u;
        // Each block of 64 bytes holds its block number 48 times, then 16 generator bytes:
        // positions 64 to 111 are 1 and positions 112 to 127 look random. The repeated part is
        // what gzip shrinks. The generator's top byte is used because the low bits of such a
        // generator repeat after short periods.
        raw.push_back(static_cast<std::uint8_t>((i % 64 < 48) ? (i / 64) & 0xFF : state >> 24));
    }
    return raw;
}

// A small random source for the pictures, seeded by the picture's name.
struct PictureRandom {
    // Has to stay an unsigned 32-bit value: the generator relies on its multiplication wrapping
    // modulo 2^32.
    std::uint32_t state;
    double next() {  // 0..1
        state = state * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, and 16777216 is 2^24, so the result can be 0 but stays just
        // below 1.
        return (state >> 8) / 16777216.0;
    }
};

// Smooth noise 0..1 over the plane: a grid of random values, blended between grid points.
class ValueNoise {
public:
    // The cell is the distance between grid points in the caller's units and must not be 0, since
    // `at` divides by it. One seed gives one fixed grid of 64 by 64 values.
    ValueNoise(std::uint32_t seed, int cell) : cell_(cell) {
        PictureRandom r{seed};
        for (double& v : grid_) v = r.next();
    }
    // Finds the four grid points around the place and blends them, first along x on the upper and
    // lower edge, then along y between the two results. With a cell of 40, x = 60 gives gx = 1.5:
    // columns 1 and 2 count half each. With a cell of 1 and whole coordinates the fractions are 0,
    // so the plain grid value comes back.
    double at(double x, double y) const {
        const double gx = x / cell_, gy = y / cell_;
        // floor instead of a plain cast keeps the fractions within 0 to 1 for negative coordinates
        // too; a cast would round those toward zero.
        const int x0 = static_cast<int>(std::floor(gx)), y0 = static_cast<int>(std::floor(gy));
        const double fx = smooth(gx - x0), fy = smooth(gy - y0);
        const double a = value(x0, y0), b = value(x0 + 1, y0), c = value(x0, y0 + 1), d = value(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }

private:
    static constexpr int kSide = 64;
    // Eases the fraction so that the slope is 0 at both ends; a straight blend would show creases
    // along the grid lines.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    // Wraps the index around the grid, so the pattern repeats every 64 cells. The double remainder
    // is for negative indices: -1 % 64 is -1, adding 64 gives 63, and the second remainder keeps
    // it at 63.
    double value(int x, int y) const { return grid_[((y % kSide + kSide) % kSide) * kSide + ((x % kSide + kSide) % kSide)]; }
    int cell_;
    std::array<double, kSide * kSide> grid_{};
};

// Channels run from 0 to 255 but stay fractional while colours are blended; jpegFor rounds them
// down to bytes once, at the end.
struct Rgb {
    double r, g, b;
};
Rgb mix(Rgb a, Rgb b, double t) {
    // Keeps the blend between the two colours when a caller's share falls outside 0 to 1.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A picture that looks like a photograph from a car: a sky graded down to its horizon with
// clouds, hills, a road running to the horizon with its markings, and grain. The name picks
// the light (day, dusk, overcast, evening) and the shapes, so every picture differs. Nothing
// in it is flat or white: the square writes white titles over the middle of these pictures.
std::string jpegFor(const std::string& name) {
    // The hash of the name is the one source of variety: it picks the light and seeds the shapes
    // and the noise, so the same name yields the same picture.
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    PictureRandom r{h};
    constexpr int W = 320, H = 180;
    struct Light {
        Rgb skyTop, skyHorizon, hills, field, road;
    };
    static const Light kLights[] = {
        {{40, 90, 160}, {150, 185, 210}, {55, 85, 60}, {80, 105, 60}, {70, 72, 76}},     // day
        {{60, 50, 110}, {225, 130, 70}, {50, 40, 55}, {70, 60, 50}, {55, 50, 55}},       // dusk
        {{105, 112, 122}, {170, 172, 170}, {70, 80, 75}, {90, 100, 80}, {80, 82, 85}},   // overcast
        {{15, 25, 60}, {90, 80, 110}, {25, 30, 40}, {35, 40, 40}, {40, 40, 48}},         // evening
    };
    // The divisor must match the number of entries in kLights: a larger one would read past the
    // table, a smaller one would leave entries unreachable.
    const Light& light = kLights[h % 4];
    // The horizon lands between rows 72 and 94 of 180. From here on the order of the next() calls
    // decides which random value shapes what, so inserting or moving one changes the pictures.
    const double horizon = H * (0.40 + 0.12 * r.next());
    const double vanishX = W * (0.35 + 0.3 * r.next());
    const double hillAmp1 = 6 + 14 * r.next(), hillAmp2 = 3 + 6 * r.next();
    const double hillF1 = 0.015 + 0.02 * r.next(), hillF2 = 0.05 + 0.05 * r.next();
    const double hillP1 = 6.28 * r.next(), hillP2 = 6.28 * r.next();
    // Mixing a different constant into the hash gives each noise field its own seed; with a shared
    // seed, clouds, texture and grain would follow the same grid. The cell sizes set the scale:
    // broad clouds, small texture, grain for single pixels.
    ValueNoise clouds(h ^ 0x9e3779b9u, 40), texture(h ^ 0x85ebca6bu, 6), grain(h ^ 0xc2b2ae35u, 1);

    platform::Image img(W, H);
    for (int y = 0; y < H; ++y) {
        const double hillTop = horizon - 4;
        for (int x = 0; x < W; ++x) {
            Rgb c;
            // Two sine waves of different length make the outline. Each is shifted to 0..1 before
            // scaling, so the ridge stays at least 4 rows above the horizon and at most about 33,
            // and there is always a band of hills.
            const double ridge = hillTop - hillAmp1 * (0.5 + 0.5 * std::sin(x * hillF1 + hillP1)) -
                                 hillAmp2 * (0.5 + 0.5 * std::sin(x * hillF2 + hillP2));
            // The ridge lies above the horizon, so y / horizon stays below 1 here and the power
            // gives a share that mix can use directly.
            if (y < ridge) {
                // The sky: darker up high, paler at the horizon, with soft clouds.
                c = mix(light.skyTop, light.skyHorizon, std::pow(y / horizon, 1.4));
                // Noise up to 0.55 leaves the sky clear, and 0.8 gives a cloud share of 0.4.
                // Stepping slowly in x and quickly in y stretches the clouds: a cell of 40 covers
                // about 67 pixels across but 25 down.
                const double cloud = std::max(0.0, clouds.at(x * 0.6, y * 1.6) - 0.55) * 1.6;
                c = mix(c, mix(c, {200, 200, 205}, 0.6), cloud);
            } else if (y < horizon) {
                // The hills, lit from above, with trees as texture.
                c = mix(light.hills, light.skyHorizon, 0.25 * (horizon - y) / (horizon - ridge + 1));
                c = mix(c, {c.r * 0.6, c.g * 0.6, c.b * 0.6}, texture.at(x, y * 2));
            } else {
                // The ground, and the road from the vanishing point to the bottom corners.
                const double depth = (y - horizon) / (H - horizon);  // 0 at the horizon, 1 at the bottom
                // The road is 6 pixels to either side of its middle at the horizon and 246 at the
                // bottom, which is wider than the picture.
                const double half = 6 + depth * W * 0.75;
                // The distance from the road's middle, which slides from the vanishing point to
                // the picture's centre. With vanishX at 112 and depth 0.5 the middle is at 136.
                const double dx = x - (vanishX + (W / 2.0 - vanishX) * depth);
                c = mix(mix(light.field, light.skyHorizon, 0.3), light.field, depth);
                // Dividing x by the depth makes the texture fine near the horizon and coarse at
                // the bottom, as perspective would.
                c = mix(c, {c.r * 0.7, c.g * 0.75, c.b * 0.6}, texture.at(x / (0.3 + depth), y * 1.5));
                if (std::abs(dx) < half) {
                    c = mix(mix(light.road, light.skyHorizon, 0.25), light.road, depth);
                    c = mix(c, {c.r * 0.8, c.g * 0.8, c.b * 0.8}, texture.at(x * 2, y * 2));
                    const double edge = half - std::abs(dx);
                    // Edge lines, and the dashed middle line: dashes lengthen toward the car.
                    const bool edgeLine = edge < 1 + depth * 4;
                    // The inverse of the depth changes fast near the horizon and slowly near the
                    // car, so equal steps of 1.2 become short marks far off and long ones close
                    // by. At depth 0.6 it is 1.54, which leaves 0.34 and paints a dash; at depth 1
                    // it is 0.95, a gap.
                    const bool dash = std::abs(dx) < 0.5 + depth * 3 && std::fmod(1 / (depth + 0.05), 1.2) < 0.6;
                    // The paint covers half of the road's colour at the horizon and 0.8 of it at
                    // the bottom, so distant markings fade.
                    if (edgeLine || dash) c = mix(c, {205, 200, 170}, 0.8 - 0.3 * (1 - depth));
                }
            }
            // A little darker toward the corners, and the grain of a small camera.
            const double ex = (x - W / 2.0) / W, ey = (y - H / 2.0) / H;
            // Both offsets lie within -0.5 to 0.5, so the factor falls from 1 in the centre to
            // 0.75 in the corners.
            const double vignette = 1 - 0.5 * (ex * ex + ey * ey);
            const double noise = (grain.at(x, y) - 0.5) * 18;
            auto channel = [&](double v) {
                // The clamp has to come before the cast: converting a double outside a byte's
                // range is undefined, and the noise can move a channel by up to 9 past either end.
                return static_cast<std::uint8_t>(std::clamp(v * vignette + noise, 0.0, 255.0));
            };
            img.setPixel(x, y, {channel(c.r), channel(c.g), channel(c.b), 255});
        }
    }
    auto jpeg = img.jpegData(0.85);
    return std::string(jpeg.begin(), jpeg.end());
}

// One injected fault. The list holds the rules in the order they were injected; takeFault gives a
// request its own copy, so what happens to the list later does not touch an answer under way.
struct FaultRule {
    // A prefix of the path without its leading slashes, or "*" for every request.
    std::string endpoint;
    ServerSim::Fault fault = ServerSim::Fault::None;
    // Its meaning depends on the fault: a JSON code, an HTTP status, a number of bytes, a rate or
    // an announced length.
    int code = 0;
    // The uses left; a negative count lasts until the faults are cleared.
    int times = -1;
    std::size_t holdAfter = 0;   // the answer holds this many bytes past the first byte asked for (0: never)
    std::size_t rangeStart = 0;  // the first byte the request asked for (set when it is taken)
};

// What a handler answers before faults are applied.
struct Answer {
    // rawAnswer also uses 0 here, to mark a preset answer. Only a value above 0 is copied into the
    // response, so 0 and -1 both leave the choice to the library.
    int status = -1;  // -1: let the server decide (200, or 206 for a range)
    std::string contentType = kJsonType;
    std::string body;
    // Read by the Code fault, which replaces JSON bodies and leaves files alone. A preset answer
    // keeps the default, so it counts as JSON whatever its text is.
    bool isJson = true;
};

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Decoded queries and uploaded bodies may hold bytes that are not UTF-8. The replace handler puts
// the replacement character in their place, where the default would throw in the middle of a
// request.
std::string dumpJson(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

struct ServerSim::Impl {
    Options options;
    httplib::Server server;
    std::thread thread;
    int boundPort = 0;
    // The https listener of the web hosts, with its certificate made at start.
    std::unique_ptr<httplib::SSLServer> tlsServer;
    std::thread tlsThread;
    int tlsPort = 0;
    std::string caFile;
    std::string ownTlsDir;  // a folder made here for the certificate, removed at stop
    WebPages web;

    // Not recursive: code that runs under it, such as the endpoint handlers called by route, must
    // not call the public setters, currentGeneration or holdUntilReleased, which lock it
    // themselves.
    mutable std::mutex mutex;
    // Wakes held answers on a release or a stop. The paced providers also wait on it as a sleep
    // that a stop can cut short.
    std::condition_variable stallCv;
    // Counts releases. A hold compares it with the number read earlier, so a release that comes
    // before the wait begins is not lost, and holds started later are not let through by an old
    // release.
    std::uint64_t releaseGeneration = 0;
    // The answers now waiting in holdUntilReleased, so that a caller can see that a hold has
    // really begun before it sends the release.
    std::size_t stalled = 0;
    // Ends holds and paced bodies early. stop sets it and start clears it, both under the mutex.
    bool stopping = false;

    std::string country = "US";
    // The image, its digests and its file name derive from this, so a change has to be followed by
    // makeFirmwareLocked.
    std::string fwVersion = "V-0.08.003";
    std::string fwMemo = "Sharper night video and a steadier Wi-Fi link.";
    platform::Data fwOriginal;
    // The gzip of fwOriginal, and the bytes a client downloads; the two must be replaced together.
    platform::Data fwImage;
    // Empty: the record carries the real digest. The text "upper": the real digest in capitals.
    // Any other text goes into the record as it is.
    std::optional<std::string> fwMd5;
    bool fwUrlOmitted = false;
    bool fwOversized = false;
    // The window is in milliseconds since the epoch. The server only reports it and answers the
    // same inside and outside it.
    std::int64_t splashStart = 0;
    std::int64_t splashEnd = 0;
    std::vector<Request> requests;
    std::vector<Upload> uploads;
    std::vector<FaultRule> faults;
    // Pictures already made, by endpoint, so that a repeated request gets identical bytes without
    // drawing again.
    std::map<std::string, std::string> pictures;
    std::map<std::string, std::pair<std::string, std::string>> answers;  // endpoint -> body, type
    int uploadCounter = 0;
    // The guide videos' clip, encoded on first request (outside the server's lock).
    std::once_flag guideClipOnce;
    std::string guideClip;
    std::string clipFile;  // served as static/clip.mp4 when set

    // "guide/" and ".mp4" make ten characters, so a longer path has at least one character of
    // name: "guide/a.mp4" passes, "guide/.mp4" does not.
    static bool isGuideVideo(const std::string& method, const std::string& ep) {
        return method == "GET" && startsWith(ep, "guide/") && ep.size() > 10 &&
               ep.compare(ep.size() - 4, 4, ".mp4") == 0;
    }
    void makeGuideClip() {
        // Requests that arrive during the first encoding wait for it here. The encoding runs once
        // even if it fails: guideClip then stays empty and guide requests are answered 404.
        std::call_once(guideClipOnce, [this] {
            sim::SampleMediaOptions o;
            // Portrait, as the phone shows the guide.
            o.width = 180;
            o.height = 320;
            o.seconds = 3;
            // The process number and this object's address keep servers that run side by side, in
            // one process or several, from writing to the same temporary file.
            std::string path = (std::filesystem::temp_directory_path() /
                                ("server-sim-guide-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".mp4")).string();
            std::string error;
            std::string clip;
            if (sim::SampleMedia::writeFile(path, o, &error)) {
                std::FILE* f = std::fopen(path.c_str(), "rb");
                if (f) {
                    char buf[65536];
                    std::size_t n;
                    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) clip.append(buf, n);
                    std::fclose(f);
                }
            } else {
                std::fprintf(stderr, "server-sim: no guide video: %s\n", error.c_str());
            }
            // Also done when the writing failed, as a partial file may be left.
            std::remove(path.c_str());
            // Locked only to store the finished clip, so other requests are served while it is
            // encoded.
            std::lock_guard lock(mutex);
            guideClip = std::move(clip);
        });
    }

    // The start of the links put into answers. Paths are appended without a slash of their own,
    // hence the one added when the configured base lacks it. Callers that run beside the server
    // hold the mutex, because boundPort is read here.
    std::string publicBase() const {
        if (!options.publicBaseUrl.empty()) {
            std::string b = options.publicBaseUrl;
            if (b.back() != '/') b += '/';
            return b;
        }
        return "http://" + options.host + ":" + std::to_string(boundPort) + "/";
    }

    // Used both for the link in the record and for matching the download, so the two agree. After
    // a version change the old link is answered 404.
    std::string firmwareFileName() const { return "K27_" + fwVersion + ".bin.gz"; }

    // Call with the mutex held, or before the threads exist. The original has to be complete,
    // padding included, before it is compressed, since the record reports digests of both forms.
    void makeFirmwareLocked() {
        fwOriginal = makeFirmware(fwVersion);
        // Zeros past the camera's largest image: a gzip of about 64 KiB.
        if (fwOversized) fwOriginal.resize(kOversizedImageBytes, 0);
        fwImage = gzip(fwOriginal);
    }

    // Expects the mutex to be held. md5Code and firmwareSize describe the gzip that is downloaded,
    // originMd5Code the image after unpacking. A serial number shorter than eight characters gets
    // code 40004 and no firmware fields.
    nlohmann::json recordLocked(const std::string& serial) const {
        if (serial.size() < 8 || serial == "(null)")
            return {{"code", 40004}, {"message", "no firmware for this serial number"}};
        std::string md5 = platform::md5Hex(fwImage);
        if (fwMd5 && *fwMd5 == "upper") {
            // toupper is undefined for negative values, hence the cast to unsigned char first.
            for (auto& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (fwMd5) {
            md5 = *fwMd5;
        }
        nlohmann::json record = {{"code", kSuccess},
                                 {"message", "ok"},
                                 {"firmwareCode", fwVersion},
                                 {"firmwareMemo", fwMemo},
                                 {"hardwareCode", "K27"},
                                 {"firmwareSize", static_cast<std::int64_t>(fwImage.size())},
                                 {"uploadTime", "2017-06-15 10:30:00"},
                                 {"md5Code", md5},
                                 {"originMd5Code", platform::md5Hex(fwOriginal)}};
        if (!fwUrlOmitted) record["firmwareUrl"] = publicBase() + "firmware/files/" + firmwareFileName();
        return record;
    }

    // The oldest rule whose endpoint is a prefix of the path wins, so "static/" applies to
    // "static/clip.mp4". A counted rule loses one use and leaves the list with its last, which
    // lets the next matching rule take over from the following request on.
    std::optional<FaultRule> takeFault(const std::string& endpoint) {
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->endpoint != "*" && !startsWith(endpoint, it->endpoint)) continue;
            // Copied before the erase below, which destroys the element the iterator points to.
            FaultRule rule = *it;
            if (it->times > 0 && --it->times == 0) faults.erase(it);
            return rule;
        }
        return std::nullopt;
    }

    // --- endpoints ---
    nlohmann::json video(int id, int typeId) const {
        std::string base = publicBase();
        // Computed from the id instead of the clock, so the feeds are the same in every run: id 2
        // gives 1497507200, and its creation time is 600 less.
        std::int64_t updated = 1497500000 + id * 3600;
        return {{"videoId", id},
                {"videoName", "Road clip " + std::to_string(id)},
                {"videoAuthor", "DashCam"},
                {"videoUrl", base + "static/video-" + std::to_string(id) + ".mp4"},
                {"shareUrl", base + "share/video/" + std::to_string(id)},
                {"videoMemo", "Type " + std::to_string(typeId) + ", clip " + std::to_string(id)},
                {"thumbnailUrl", base + "static/thumb-" + std::to_string(id) + ".jpg"},
                {"updatedTime", updated},
                {"createdTime", updated - 600}};
    }

    // One request to the maker's endpoints, with the public base its links start with.
    struct Call {
        // The references point at the arguments of the running request, so a Call must not be kept
        // after route returns; only `base` is owned.
        const std::string& method;
        const std::string& ep;
        const std::string& query;
        const std::string& body;
        const std::string& contentType;
        std::string base;
    };

    // The endpoints by method and exact path; the rest are files (fileAnswer). Under the lock.
    Answer route(const std::string& method, const std::string& ep, const std::string& query, const std::string& body,
                 const std::string& contentType) {
        using Endpoint = Answer (Impl::*)(Call&);
        // Both the method and the whole path have to match, so a POST to a GET endpoint falls
        // through to fileAnswer and its 404.
        static const struct {
            const char* method;
            const char* ep;
            Endpoint answer;
        } kEndpoints[] = {
            {"GET", "index/latestVideo", &Impl::latestVideos},
            {"GET", "index/allData", &Impl::allData},
            {"GET", "video/levelPage", &Impl::levelPage},
            {"GET", "splash/screen", &Impl::splashScreen},
            {"GET", "firmware/download", &Impl::firmwareDownload},
            {"POST", "ipresolve", &Impl::ipResolve},
            {"GET", "info.gif", &Impl::analyticsInfo},
            {"GET", "log/getUploadUrl", &Impl::logUploadUrl},
        };
        // Held until the answer is complete, including the drawing of a picture on its first
        // request. The handlers can therefore touch shared state freely, but must not lock again.
        std::lock_guard lock(mutex);
        Call c{method, ep, query, body, contentType, publicBase()};
        for (const auto& e : kEndpoints)
            if (method == e.method && ep == e.ep) return (this->*e.answer)(c);
        return fileAnswer(c);
    }

    Answer latestVideos(Call&) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 1; i <= 6; ++i) list.push_back(video(i, 1));
        Answer a;
        a.body = dumpJson({{"code", kSuccess}, {"videoInfoData", list}});
        return a;
    }

    Answer allData(Call& c) {
        const std::string& base = c.base;
        nlohmann::json banners = nlohmann::json::array(), types = nlohmann::json::array();
        // The first two banners link to clips, the third carries type "3" and links to the shop
        // page, so a client meets both kinds in one answer.
        for (int i = 1; i <= 3; ++i) {
            banners.push_back({{"author", "DashCam"},
                               {"type", i == 3 ? "3" : "2"},
                               {"url", i == 3 ? base + "shop" : base + "static/video-" + std::to_string(i) + ".mp4"},
                               {"thumbnailUrl", base + "static/banner-" + std::to_string(i) + ".jpg"},
                               {"name", "Banner " + std::to_string(i)},
                               {"shareUrl", base + "share/banner/" + std::to_string(i)}});
        }
        const char* names[] = {"City", "Highway", "Night", "Mountain"};
        // The loop's limit and the list of names belong together: t - 1 indexes the list.
        for (int t = 1; t <= 4; ++t) {
            types.push_back({{"typeId", t},
                             {"typeName", names[t - 1]},
                             {"typePic", base + "static/type-" + std::to_string(t) + ".jpg"},
                             {"videoAuthor", "DashCam"},
                             {"videoName", std::string(names[t - 1]) + " drives"},
                             {"shareUrl", base + "share/type/" + std::to_string(t)}});
        }
        Answer a;
        a.body = dumpJson({{"code", kSuccess}, {"indexCarouselData", banners}, {"typeInfoData", types}});
        return a;
    }

    Answer levelPage(Call& c) {
        Answer a;
        std::string typeId = queryValue(c.query, "typeId");
        char* end = nullptr;
        // strtol stops at the first character that is not part of the number, so a rest such as
        // the "x" in "12x" is refused along with an empty value, 0 and negative numbers.
        long t = std::strtol(typeId.c_str(), &end, 10);
        if (typeId.empty() || *end != '\0' || t <= 0) {
            a.body = dumpJson({{"code", 40001}, {"message", "bad typeId"}});
            return a;
        }
        nlohmann::json list = nlohmann::json::array();
        // A type above 4 is a valid request for an empty category: it gets the success code and an
        // empty list.
        if (t <= 4) {
            // Ids are built as type times 100 plus 1 to 3, so type 2 has 201 to 203, and they do
            // not collide with ids 1 to 6 of the latest videos.
            for (int i = 1; i <= 3; ++i) list.push_back(video(static_cast<int>(t) * 100 + i, static_cast<int>(t)));
        }
        a.body = dumpJson({{"code", kSuccess}, {"videoInfoData", list}});
        return a;
    }

    Answer splashScreen(Call& c) {
        Answer a;
        std::string local = queryValue(c.query, "local");
        // Compared exactly, capitals included, because the value becomes part of the picture's
        // name and of the link.
        if (local != "en" && local != "cn") {
            a.body = dumpJson({{"code", 40001}, {"message", "bad local"}});
            return a;
        }
        a.body = dumpJson({{"code", kSuccess},
                           {"data", nlohmann::json::array({{{"splashItem", c.base + "static/splash-" + local + ".jpg"}}})},
                           {"linkUrl", c.base + "promo/" + local},
                           {"startTime", splashStart},
                           {"endTime", splashEnd}});
        return a;
    }

    Answer firmwareDownload(Call& c) {
        Answer a;
        // Uses the Locked form because route holds the mutex; the public firmwareRecord would lock
        // it a second time.
        a.body = dumpJson(recordLocked(queryValue(c.query, "serialNumber")));
        return a;
    }

    Answer ipResolve(Call&) {
        Answer a;
        a.contentType = kPlainJsonType;
        nlohmann::json j = {{"code", kSuccess}, {"ip", "127.0.0.1"}};
        // With no country set the field is left out entirely, so a client can be shown an answer
        // without it.
        if (!country.empty()) j["country"] = country;
        a.body = dumpJson(j);
        return a;
    }

    Answer analyticsInfo(Call& c) {
        Answer a;
        a.contentType = kPlainJsonType;
        nlohmann::json got = nlohmann::json::object();
        // A repeated key keeps its last value here, whereas queryValue takes the first.
        for (const auto& [k, v] : queryPairs(c.query)) got[k] = v;
        a.body = dumpJson({{"code", kSuccess}, {"data", {{"received", got}}}});
        return a;
    }

    Answer logUploadUrl(Call& c) {
        Answer a;
        a.contentType = kPlainJsonType;
        bool found = false;
        std::string serial = queryValue(c.query, "serialNumber", &found);
        // A missing serial number and an empty one get the same refusal.
        if (!found || serial.empty()) {
            a.body = dumpJson({{"code", 40001}, {"message", "serialNumber missing"}});
            return a;
        }
        // Counting before use makes the first id 1. The id keeps the addresses apart when one
        // serial number asks several times.
        std::string id = std::to_string(++uploadCounter);
        // The serial number is the client's text and goes into a path, so it is escaped;
        // fileAnswer receives the PUT to this address.
        a.body = dumpJson({{"code", kSuccess},
                           {"uploadUrl", c.base + "log/upload/" + platform::PercentEncoding::escape(serial) + "/" + id}});
        return a;
    }

    // The firmware image, the log uploads, the guide videos, the static pictures and clips; 404 else.
    Answer fileAnswer(Call& c) {
        const std::string& method = c.method;
        const std::string& ep = c.ep;
        Answer a;
        a.isJson = false;
        if (method == "GET" && ep == "firmware/files/" + firmwareFileName()) {
            a.contentType = kImageType;
            // Copied as raw bytes with an explicit length, so zeros in the gzip do not end the
            // body.
            a.body.assign(fwImage.begin(), fwImage.end());
        } else if (method == "PUT" && startsWith(ep, "log/upload/")) {
            // "log/upload/SN123/4" leaves "SN123/4", and the text before the slash is the serial
            // number. Without a slash the whole rest is taken.
            std::string rest = ep.substr(std::string("log/upload/").size());
            // The path arrives decoded: the serial as the log service was given it.
            uploads.push_back({"/" + ep, rest.substr(0, rest.find('/')), c.contentType, c.body});
            a.contentType = "text/plain";
            a.body = "";
            a.status = 200;
        } else if (isGuideVideo(method, ep) && !guideClip.empty()) {
            // Any guide name gets the same clip; Range requests are answered 206 by the server.
            a.contentType = "video/mp4";
            a.body = guideClip;
        } else if (method == "GET" && startsWith(ep, "static/") && ep.size() > 11 &&
                   ep.compare(ep.size() - 4, 4, ".jpg") == 0) {
            // Looking up a new name creates an empty entry, which is filled at once and serves as
            // the cache afterwards. The length test above requires at least one character between
            // "static/" and ".jpg".
            auto& pic = pictures[ep];
            if (pic.empty()) pic = jpegFor(ep);
            a.contentType = "image/jpeg";
            a.body = pic;
        } else if (method == "GET" && ep == "static/clip.mp4" && !clipFile.empty()) {
            // This branch must stay ahead of the general .mp4 one, which matches the same path.
            // With no file set, static/clip.mp4 falls through to the sample clip.
            a.contentType = "video/mp4";
            a.body = clipFile;
        } else if (method == "GET" && startsWith(ep, "static/") && ep.size() > 11 &&
                   ep.compare(ep.size() - 4, 4, ".mp4") == 0 && !SampleClips::mp4()->empty()) {
            a.contentType = "video/mp4";
            a.body = endsWith(ep, "-faststart.mp4") ? *SampleClips::faststartMp4() : *SampleClips::mp4();
        } else {
            // isJson is already false, so a Code fault leaves this page unchanged, while an
            // HttpStatus fault can still replace the 404.
            a.status = 404;
            a.contentType = "text/html";
            a.body = "<html><body>Not Found</body></html>";
        }
        return a;
    }

    // A raw answer set by a test (status 0 marks one), else status -1.
    Answer rawAnswer(const std::string& ep, const std::string& query) {
        std::lock_guard lock(mutex);
        // An answer set for the path with its query goes before one set for the path alone:
        // "video/levelPage?typeId=2" can differ from the other types. The query is compared as it
        // was sent, undecoded and in its order.
        auto it = answers.find(query.empty() ? ep : ep + "?" + query);
        if (it == answers.end()) it = answers.find(ep);
        Answer a;
        if (it == answers.end()) return a;
        // Tells handle to skip route; the final status is then chosen by the library, or by a
        // fault.
        a.status = 0;
        a.body = it->second.first;
        a.contentType = it->second.second.empty() ? kJsonType : it->second.second;
        return a;
    }

    // The release generation now: a hold started with it lasts until the next release.
    std::uint64_t currentGeneration() {
        std::lock_guard lock(mutex);
        return releaseGeneration;
    }

    // Holds the calling answer until a release since `generation` (at once if there was one);
    // false when the server stops meanwhile.
    bool holdUntilReleased(std::uint64_t generation) {
        std::unique_lock lock(mutex);
        // Used both to decide whether to wait at all and to recheck after each wake-up, so a
        // spurious wake-up does not end the hold.
        auto released = [&] { return stopping || releaseGeneration != generation; };
        if (!released()) {
            // Counted only when the answer really waits, and under the same lock as the wait, so
            // stalledCount does not show a hold that is already over.
            ++stalled;
            stallCv.wait_for(lock, kLongestStall, released);
            --stalled;
        }
        // Also true when the time limit ran out; a caller learns only whether to go on or to give
        // up.
        return !stopping;
    }

    // Sends a body by the pace of a Throttle (code bytes a second, in tenths) or StallAfter
    // (code bytes, then nothing until released) fault; stopping the server ends it at once.
    std::function<bool(std::size_t, std::size_t, httplib::DataSink&)> pacedProvider(std::shared_ptr<std::string> body,
                                                                                    FaultRule rule) {
        // Read when the answer is set up, not when the pause is reached, so a release sent while
        // the first bytes are still going out lets the rest through without a pause.
        const std::uint64_t generation = currentGeneration();
        // Counts the bytes this response has sent, unlike `offset`, which begins at the requested
        // byte for a Range. With a Range from 1000 and a code of 500 the pause comes at offset
        // 1500. It is shared because a std::function may be copied and the copies have to count
        // together.
        auto sent = std::make_shared<std::size_t>(0);
        return [this, body, rule, generation, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Past the end the subtraction below would wrap, so the transfer is ended instead.
            if (offset >= body->size()) return false;
            std::size_t n = std::min(length, body->size() - offset);
            // At least 1, since a limit of 0 would send nothing and make no progress.
            const std::size_t limit = static_cast<std::size_t>(std::max(1, rule.code));
            if (rule.fault == Fault::Throttle) {
                // A tenth of the rate goes out in each round of 100 ms: 200000 bytes a second
                // become pieces of 20000. A rate below ten still sends one byte a round.
                n = std::min(n, std::max<std::size_t>(1, limit / 10));
            } else if (*sent < limit) {
                // Cuts the piece so that exactly `limit` bytes are out when the next call starts
                // to hold.
                n = std::min(n, limit - *sent);
            } else if (!holdUntilReleased(generation)) {
                return false;
            }
            if (!sink.write(body->data() + offset, n)) return false;
            *sent += n;
            if (rule.fault == Fault::Throttle) {
                // A sleep that stop can interrupt. wait_for returns true only when the server is
                // stopping, and the negated result then ends the transfer; a release wakes it but
                // does not end it.
                std::unique_lock lock(mutex);
                return !stallCv.wait_for(lock, std::chrono::milliseconds(100), [&] { return stopping; });
            }
            return true;
        };
    }

    // The clip as a stream: chunked, without a length, so its duration is not known ahead.
    void serveStream(httplib::Response& res, const std::optional<FaultRule>& fault) {
        auto body = SampleClips::transportStream();
        // The provider runs after this method has returned, so it shares ownership of the bytes
        // instead of referring to a local.
        auto copy = std::make_shared<std::string>(*body);
        std::optional<std::function<bool(std::size_t, std::size_t, httplib::DataSink&)>> paced;
        // Of the faults that reach this point, only these two shape a stream; other kinds leave it
        // as it is.
        if (fault && (fault->fault == Fault::Throttle || fault->fault == Fault::StallAfter))
            paced = pacedProvider(copy, *fault);
        res.set_chunked_content_provider("video/mp2t", [copy, paced](std::size_t offset, httplib::DataSink& sink) {
            // Checked ahead of the paced provider, which would return false here and break the
            // connection instead of ending the chunks properly.
            if (offset >= copy->size()) {
                sink.done();
                return true;
            }
            if (paced) return (*paced)(offset, 16 * 1024, sink);
            return sink.write(copy->data() + offset, std::min<std::size_t>(16 * 1024, copy->size() - offset));
        });
    }

    // --- control interface ---
    void control(const httplib::Request& req, httplib::Response& res, ServerSim& self) {
        // Must be entered without the mutex: apart from "state", which locks for itself, the
        // commands go through public methods that lock.
        std::string what = req.path.substr(std::string("/__control/").size());
        // The raw query is cut from the target because queryPairs does the decoding; text decoded
        // already would be decoded twice.
        std::string query = req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?') + 1);
        nlohmann::json out = {{"ok", true}};
        if (what == "state") {
            std::lock_guard lock(mutex);
            out = {{"port", boundPort},          {"publicBaseUrl", publicBase()}, {"requests", requests.size()},
                   {"uploads", uploads.size()}, {"firmwareVersion", fwVersion},  {"stalled", stalled},
                   {"country", country}};
        } else if (what == "fault") {
            auto kind = faultFromName(queryValue(query, "kind"));
            std::string endpoint = queryValue(query, "endpoint");
            // An unknown kind and a missing one are treated alike, and the error names the
            // accepted kinds from the same table that faultFromName reads.
            if (!kind || endpoint.empty()) {
                res.status = 400;
                std::string kinds;
                for (const auto& k : faultKinds()) kinds += std::string(kinds.empty() ? "" : ", ") + k.name;
                out = {{"ok", false}, {"error", "endpoint and kind (" + kinds + ") are needed"}};
            } else {
                std::string code = queryValue(query, "code"), times = queryValue(query, "times");
                // An absent or unreadable hold becomes 0, which means no hold, and the maximum
                // below turns a negative number into 0 before it becomes unsigned.
                const long long hold = std::atoll(queryValue(query, "hold").c_str());
                self.injectFault(endpoint, *kind, code.empty() ? 40001 : std::atoi(code.c_str()),
                                 times.empty() ? -1 : std::atoi(times.c_str()), std::size_t(std::max(0LL, hold)));
            }
        } else if (what == "clear-faults") {
            self.clearFaults();
        } else if (what == "release") {
            self.releaseStalls();
        } else if (what == "country") {
            self.setCountry(queryValue(query, "code"));
        } else if (what == "firmware") {
            // Without a version the memo is ignored too, so the other firmware settings can be
            // changed on their own.
            if (!queryValue(query, "version").empty())
                self.setFirmwareVersion(queryValue(query, "version"), queryValue(query, "memo"));
            std::string md5 = queryValue(query, "md5");
            // Presence is tested apart from the value: an empty md5 restores the real digest,
            // while leaving it out keeps the present setting.
            if (query.find("md5=") != std::string::npos)
                self.setFirmwareMd5(md5.empty() ? std::nullopt : std::optional<std::string>(md5));
            if (query.find("omit=") != std::string::npos) self.setFirmwareUrlOmitted(queryValue(query, "omit") == "firmwareUrl");
            if (query.find("oversized=") != std::string::npos) self.setFirmwareOversized(queryValue(query, "oversized") == "1");
        } else if (what == "requests") {
            out = nlohmann::json::array();
            // requests() returns a copy, so the list is turned into JSON without holding the
            // mutex. Bodies are reported by size only, unlike those of uploads.
            for (const auto& r : self.requests())
                out.push_back({{"method", r.method}, {"path", r.path}, {"query", r.query}, {"host", r.host},
                               {"range", r.range}, {"bodySize", r.body.size()}});
        } else if (what == "uploads") {
            out = nlohmann::json::array();
            for (const auto& u : self.uploads())
                out.push_back({{"path", u.path}, {"serialNumber", u.serialNumber}, {"contentType", u.contentType},
                               {"body", u.body}});
        } else if (what == "clear-records") {
            self.clearRecords();
        } else if (what == "answer") {
            std::string endpoint = queryValue(query, "endpoint");
            if (endpoint.empty()) {
                res.status = 400;
                out = {{"ok", false}, {"error", "endpoint is needed; the body is the answer"}};
            } else {
                self.setAnswer(endpoint, req.body, queryValue(query, "type"));
            }
        } else if (what == "clear-answers") {
            self.clearAnswers();
        } else {
            res.status = 404;
            out = {{"ok", false}, {"error", "unknown control " + what}};
        }
        res.set_content(dumpJson(out), kPlainJsonType);
    }

    void handle(const httplib::Request& req, httplib::Response& res, ServerSim& self) {
        // Comes before the logging and the faults: control requests do not show up among the
        // requests, and a fault on "*" cannot block the release that ends it.
        if (startsWith(req.path, "/__control/")) {
            control(req, res, self);
            return;
        }
        std::string query = req.target.find('?') == std::string::npos ? "" : req.target.substr(req.target.find('?') + 1);
        // Slashes are stripped from the front just as injectFault and setAnswer do with their
        // endpoints, so the texts can be compared directly. The log below keeps the path as it was
        // sent.
        std::string ep = req.path;
        while (!ep.empty() && ep.front() == '/') ep.erase(ep.begin());
        {
            // Logged before any fault applies, so a request that is stalled or cut can still be
            // seen in the list. The braces drop the lock before takeFault takes it.
            std::lock_guard lock(mutex);
            requests.push_back({req.method, req.path, query, req.get_header_value("Host"),
                                req.get_header_value("Range"), req.body});
        }
        // The rule counts as used from here, even when the branch that answers has no use for its
        // kind.
        auto fault = takeFault(ep);
        // Read before the ranges are cleared below, since answerFromStart still needs the byte
        // asked for. A range counted from the end has no positive first byte and leaves rangeStart
        // at 0.
        if (fault && !req.ranges.empty() && req.ranges.front().first > 0)
            fault->rangeStart = static_cast<std::size_t>(req.ranges.front().first);
        // The library answers a Range itself unless it has none to answer.
        if (fault && (fault->fault == Fault::IgnoreRange || fault->fault == Fault::IgnoreRangeCut ||
                      fault->fault == Fault::Overstate))
            const_cast<httplib::Request&>(req).ranges.clear();
        if (fault && fault->fault == Fault::Stall) {
            holdStalled(res);
            return;
        }
        if (fault && fault->fault == Fault::Late) {
            // Nothing, not even the head, until released; then the usual answer.
            if (!holdUntilReleased(currentGeneration())) return;
            // Forgotten so that the code below treats the request as an ordinary one.
            fault.reset();
        }
        const bool guide = isGuideVideo(req.method, ep);
        if (guide) {
            // Done before route takes the mutex: the encoding is slow, and it locks the same mutex
            // to store the clip.
            makeGuideClip();
            res.set_header("Accept-Ranges", "bytes");
        }
        // The square's clips, whatever the host (the player asks the storage host for them).
        const bool clip = req.method == "GET" && startsWith(ep, "static/") &&
                          (endsWith(ep, ".mp4") || endsWith(ep, ".ts"));
        // Decided before the preset answers are looked up, so as long as the sample stream exists
        // a preset answer for a .ts path is not used.
        if (clip && endsWith(ep, ".ts") && !SampleClips::transportStream()->empty()) {
            serveStream(res, fault);
            return;
        }
        // The Host header chooses between web pages and the API. Guides and clips are excluded, so
        // they are reached under any host name, and preset answers are not consulted for pages.
        if (!guide && !clip && WebPages::isWebHost(req.get_header_value("Host"))) {
            auto page = web.serve(req.get_header_value("Host"), req.path, query, req.get_header_value("Cookie"));
            if (!page.cacheControl.empty()) res.set_header("Cache-Control", page.cacheControl);
            if (!page.setCookie.empty()) res.set_header("Set-Cookie", page.setCookie);
            // Of the faults that get this far, only HttpStatus changes a page.
            res.status = fault && fault->fault == Fault::HttpStatus ? fault->code : page.status;
            res.set_content(page.body, page.contentType);
            return;
        }
        Answer a = rawAnswer(ep, query);
        if (a.status != 0) a = route(req.method, ep, query, req.body, req.get_header_value("Content-Type"));
        // On true the response already has its own body provider, and calling set_content below
        // would replace it.
        if (fault && answerFaulted(a, *fault, res)) return;
        if (a.status > 0) res.status = a.status;
        res.set_content(a.body, a.contentType);
    }

    // A Stall fault: nothing until released or stopped, then 503.
    void holdStalled(httplib::Response& res) {
        // The result is not needed: a release, the time limit and a stop all lead to the same 503.
        holdUntilReleased(currentGeneration());
        res.status = 503;
        res.set_content("", "text/plain");
    }

    // Applies a fault to the answer; true when the fault has given the response its body itself
    // (a body cut or paced by a provider), false when the answer is still to be sent.
    bool answerFaulted(Answer& a, const FaultRule& fault, httplib::Response& res) {
        // Cases that return true have moved the body out of `a`, so they must also set the status
        // themselves: handle skips its last lines for them.
        switch (fault.fault) {
            case Fault::Code:
                if (a.isJson) a.body = dumpJson({{"code", fault.code}, {"message", "injected failure"}});
                return false;
            case Fault::ContentType:
                // Picks a type that differs from the usual one in either case: JSON labelled
                // text/html becomes application/json, and application/json becomes text/plain.
                a.contentType = a.contentType == kPlainJsonType ? "text/plain" : kPlainJsonType;
                return false;
            case Fault::MalformedJson:
                a.body = "{\"code\":20000,\"data\":[{\"splashItem\":";
                return false;
            case Fault::NotObject:
                a.body = "[20000]";
                return false;
            case Fault::HttpStatus:
                a.status = fault.code;
                return false;
            case Fault::Truncate: {
                auto body = std::make_shared<std::string>(std::move(a.body));
                if (a.status > 0) res.status = a.status;
                // Announces the full length although the provider stops at the middle, so the
                // client can tell that bytes are missing.
                res.set_content_provider(
                    body->size(), a.contentType,
                    [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // Rounded down: a body of 1001 bytes breaks off after 500.
                        std::size_t half = body->size() / 2;
                        if (offset >= half) return false;  // the connection closes mid-body
                        sink.write(body->data() + offset, std::min(length, half - offset));
                        return true;
                    });
                return true;
            }
            case Fault::Corrupt:
                // XOR with a value other than zero is certain to change the byte. The length stays
                // the same, so a client notices by a digest or by decoding, not by counting.
                if (!a.body.empty()) a.body[a.body.size() / 2] ^= 0x5A;
                return false;
            case Fault::Slow: {
                // Paced by the server's own clock; stopping the server ends it at once.
                auto body = std::make_shared<std::string>(std::move(a.body));
                std::size_t step = static_cast<std::size_t>(std::max(1, fault.code));
                if (a.status > 0) res.status = a.status;
                res.set_content_provider(
                    body->size(), a.contentType,
                    [this, body, step](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // The smallest of the library's request, the step and what is left. A code
                        // of 16384 every 50 ms comes to at most 327680 bytes a second.
                        std::size_t n = std::min({length, step, body->size() - offset});
                        if (!sink.write(body->data() + offset, n)) return false;
                        std::unique_lock lock(mutex);
                        return !stallCv.wait_for(lock, std::chrono::milliseconds(50), [&] { return stopping; });
                    });
                return true;
            }
            case Fault::Throttle:
            case Fault::StallAfter: {
                if (a.status > 0) res.status = a.status;
                auto body = std::make_shared<std::string>(std::move(a.body));
                res.set_content_provider(body->size(), a.contentType, pacedProvider(body, fault));
                return true;
            }
            case Fault::IgnoreRange:
                a.status = 200;
                // handle has already removed the ranges, so without a hold the plain answer goes
                // out whole; only a hold needs a provider.
                if (fault.holdAfter == 0) return false;
                answerFromStart(a, fault, res);
                return true;
            case Fault::IgnoreRangeCut:
            case Fault::Overstate: answerFromStart(a, fault, res); return true;
            case Fault::Endless:
            case Fault::Announce:
                answerWithFiller(a, fault, res);
                return true;
            // injectFault does not store None, and handle has dealt with Stall and Late before
            // this call, so these cases just complete the switch.
            case Fault::None:
            case Fault::Stall:
            case Fault::Late: return false;
        }
        return false;
    }

    // From the start whatever was asked, stopping a little past the byte asked: closed there
    // (IgnoreRangeCut: each try brings a few new bytes after all the old ones again), or held
    // until released, then the rest (IgnoreRange or Overstate with a hold). Overstate announces
    // more than the body and closes after it.
    void answerFromStart(Answer& a, const FaultRule& fault, httplib::Response& res) {
        auto body = std::make_shared<std::string>(std::move(a.body));
        const bool cut = fault.fault == Fault::IgnoreRangeCut;
        const std::size_t past = cut ? std::size_t(std::max(0, fault.code)) : fault.holdAfter;
        // For a Range from byte 1000000 and a cut of 65536 the answer stops at 1065536. A cut of 0
        // stops at the byte asked for, so the client gains nothing new. With neither cut nor hold
        // the stop is the body's end.
        const std::size_t stop = past > 0 || cut ? std::min(body->size(), fault.rangeStart + past) : body->size();
        // Kept at least one byte above the body's size, so the body falls short for any code: 1000
        // bytes with a code of 500 announce 1001, with 5000 they announce 5000.
        const std::size_t announced = fault.fault == Fault::Overstate
                                          ? std::max(body->size() + 1, std::size_t(std::max(0, fault.code)))
                                          : body->size();
        const std::uint64_t generation = currentGeneration();
        res.status = 200;
        res.set_content_provider(
            announced, a.contentType,
            [this, body, stop, cut, generation](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= body->size()) return false;  // short of the length announced
                // A cut ends here without waiting, because the first condition decides alone; a
                // hold goes on after a release and ends when the server stops.
                if (offset >= stop && (cut || !holdUntilReleased(generation))) return false;  // closed mid-body
                // Before the stop a piece may not run past it, or the hold would come too late;
                // beyond it the body's end is the limit.
                const std::size_t end = offset < stop ? stop : body->size();
                return sink.write(body->data() + offset, std::min(length, end - offset));
            });
    }

    // The answer's body followed by filler: without end and without a length (Endless), or up to
    // the announced length (Announce); with a hold, nothing after its bytes until a release.
    // Ends when the client goes or the server stops.
    void answerWithFiller(Answer& a, const FaultRule& fault, httplib::Response& res) {
        if (a.status > 0) res.status = a.status;
        // Overrides a status the answer brought along, such as a 404.
        if (fault.fault == Fault::Endless) res.status = 200;
        auto body = std::make_shared<std::string>(std::move(a.body));
        // SIZE_MAX means no end for Endless, so the comparison with the offset below never
        // finishes it.
        const std::size_t announced =
            fault.fault == Fault::Announce ? static_cast<std::size_t>(std::max(0, fault.code)) : SIZE_MAX;
        // An absolute position in the body, since offsets start at the byte asked for: a Range
        // from 1000 with a hold of 500 pauses at 1500.
        const std::size_t hold = fault.holdAfter > 0 ? fault.rangeStart + fault.holdAfter : SIZE_MAX;
        const std::uint64_t generation = currentGeneration();
        auto next = [this, body, announced, hold, generation](std::size_t offset, std::size_t length,
                                                              httplib::DataSink& sink) {
            static const std::string filler(64 * 1024, '\x5A');
            {
                // Without a hold nothing else in this provider notices a stop, and an endless
                // answer would keep stop waiting for its worker. The lock ends with the braces
                // because holdUntilReleased takes the same mutex.
                std::lock_guard lock(mutex);
                if (stopping) return false;
            }
            if (offset >= announced) {
                sink.done();
                return true;
            }
            if (offset >= hold && !holdUntilReleased(generation)) return false;
            // The piece ends at the request's length, the announced end or the hold, whichever
            // comes first, so neither limit is overrun by filler.
            const std::size_t room = std::min({length, announced - offset, offset < hold ? hold - offset : SIZE_MAX});
            if (offset < body->size()) return sink.write(body->data() + offset, std::min(room, body->size() - offset));
            return sink.write(filler.data(), std::min(room, filler.size()));
        };
        if (fault.fault == Fault::Announce) {
            res.set_content_provider(announced, a.contentType, next);
        } else if (fault.code == 1) {
            // Without a length or chunks, nothing in the answer marks its end except the closing
            // of the connection.
            res.set_content_provider(a.contentType, [next](std::size_t offset, httplib::DataSink& sink) {
                return next(offset, SIZE_MAX, sink);
            });
        } else {
            res.set_chunked_content_provider(a.contentType, [next](std::size_t offset, httplib::DataSink& sink) {
                // These providers are not told how much to send, so SIZE_MAX leaves the piece's
                // size to the other limits in `next`.
                return next(offset, SIZE_MAX, sink);
            });
        }
    }
};

ServerSim::ServerSim() : ServerSim(Options{}) {}

ServerSim::ServerSim(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(platform::WallClock::now().time_since_epoch()).count();
    // The splash window is open from the start: it began a day ago and ends in 30 days.
    impl_->splashStart = now - 24LL * 3600 * 1000;
    impl_->splashEnd = now + 30LL * 24 * 3600 * 1000;
    // Needs no lock, as no thread exists yet.
    impl_->makeFirmwareLocked();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res, *this); };
    // Each connection holds a worker for as long as it is kept alive (5 s idle), and the web
    // engine and the app's clients keep several open at once: with the library's default of
    // eight workers a new connection could wait past its client's time-out for a free one.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Each method registers the same handler for any path; the real routing is done in
    // Impl::handle.
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    // A control POST needs no body, and `curl -X POST` sends neither a body nor a length: the
    // library would refuse such a request (400) before any handler, so it is answered here first.
    impl_->server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Takes over only control POSTs without either body header. One that has a body goes on
        // unhandled, so that the library reads it before handle passes it to control.
        if (req.method != "POST" || !startsWith(req.path, "/__control/") || req.has_header("Content-Length") ||
            req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        impl_->control(req, res, *this);
        return httplib::Server::HandlerResponse::Handled;
    });
}

// The threads use this object, and destroying a joinable std::thread would end the program, so
// both are joined first.
ServerSim::~ServerSim() { stop(); }

// Binds before it starts the thread, so the port is known when it returns. A second call while
// running changes nothing and returns true. The result speaks for the HTTP listener alone.
bool ServerSim::start() {
    if (impl_->thread.joinable()) return true;
    const std::string& host = impl_->options.host;
    // Compared as text, so another spelling of a loopback address is refused too.
    if (host != "127.0.0.1" && host != "localhost" && host != "::1") return false;  // loopback only
    int port = impl_->options.port > 0
                   ? (impl_->server.bind_to_port(host, impl_->options.port) ? impl_->options.port : -1)
                   : impl_->server.bind_to_any_port(host);
    if (port <= 0) return false;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->boundPort = port;
        // Undoes an earlier stop; left set, it would end paced and held answers at once.
        impl_->stopping = false;
    }
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    startTls();
    // A stop before the accept loop runs would not reach it: start returns once it runs.
    for (int i = 0; i < 2000 && !impl_->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return impl_->server.is_running();
}

// May be called repeatedly, as the destructor does after an explicit stop: each step first checks
// whether there is something to end.
void ServerSim::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set and announced before the joins below, since a worker in a hold would otherwise keep
        // them waiting for as long as kLongestStall. Setting it under the mutex keeps a waiter
        // from missing it between its check and its sleep.
        impl_->stopping = true;
    }
    impl_->stallCv.notify_all();
    if (impl_->thread.joinable()) {
        impl_->server.stop();
        impl_->thread.join();
    }
    if (impl_->tlsThread.joinable()) {
        impl_->tlsServer->stop();
        impl_->tlsThread.join();
    }
    // Only a folder created by startTls is removed; one named in the options keeps its files.
    if (!impl_->ownTlsDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(impl_->ownTlsDir, ignored);
        impl_->ownTlsDir.clear();
    }
}

// Each failure returns quietly and leaves HTTP working; the port then keeps the value it had, 0 on
// a first start.
void ServerSim::startTls() {
    auto certificate = TlsCertificate::make({"faq-cn.dashcam-cloud.example", "faq.dashcam-cloud.example",
                                             "www.dashcam-cloud.example", "bbs.dashcam-cloud.example",
                                             "store.dashcam-cloud.example", "media.dashcam-cloud.example"});
    if (!certificate.valid()) {
        std::fprintf(stderr, "server-sim: no https: %s\n", certificate.error.c_str());
        return;
    }
    std::string dir = impl_->options.tlsDirectory;
    if (dir.empty()) {
        // mkdtemp writes the folder's real name over the X characters, so it needs a writable
        // array, not a string literal.
        char pattern[] = "/tmp/server-sim-tls-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        // Remembered at once, so stop removes the folder even if a later step here fails.
        impl_->ownTlsDir = dir;
    }
    std::string ca = dir + "/server-sim-ca.pem", key = dir + "/server-sim-key.pem";
    // Both files must be complete before SSLServer is built from their paths. The certificate file
    // has a second use: caFile() hands its path to clients as the authority to trust.
    if (!platform::writeFileAtomically(ca, platform::dataFromString(certificate.certificatePem)) ||
        !platform::writeFileAtomically(key, platform::dataFromString(certificate.keyPem)))
        return;
    impl_->tlsServer = std::make_unique<httplib::SSLServer>(ca.c_str(), key.c_str());
    if (!impl_->tlsServer->is_valid()) return;
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res, *this); };
    impl_->tlsServer->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Only GET is registered here; POST and PUT, and with them the log uploads, are handled by the
    // plain listener.
    impl_->tlsServer->Get(".*", handler);
    int port = impl_->tlsServer->bind_to_any_port(impl_->options.host);
    if (port <= 0) return;
    {
        // Published only after the bind has worked, so a port above 0 comes together with a
        // certificate path.
        std::lock_guard lock(impl_->mutex);
        impl_->tlsPort = port;
        impl_->caFile = ca;
    }
    impl_->tlsThread = std::thread([this] { impl_->tlsServer->listen_after_bind(); });
    for (int i = 0; i < 2000 && !impl_->tlsServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stays 0 until the https listener has been bound, which lets a caller check whether there is one.
int ServerSim::httpsPort() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tlsPort;
}

std::string ServerSim::caFile() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->caFile;
}

int ServerSim::port() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->boundPort;
}

// The address really listened on, unlike publicBaseUrl, which may be configured. port() takes the
// mutex, so this must not be called while holding it.
std::string ServerSim::baseUrl() const {
    return "http://" + impl_->options.host + ":" + std::to_string(port()) + "/";
}

std::string ServerSim::publicBaseUrl() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->publicBase();
}

void ServerSim::setCountry(const std::string& country) {
    std::lock_guard lock(impl_->mutex);
    impl_->country = country;
}

// Reads the file into memory before it takes the lock, so requests go on meanwhile. On failure the
// previous clip stays. An empty file counts as none, and the sample clip is served again.
bool ServerSim::setClipFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // One read of the whole file: clips for benchmarks run to hundreds of megabytes.
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    std::lock_guard lock(impl_->mutex);
    impl_->clipFile = std::move(bytes);
    return true;
}

// An empty version or memo keeps the present one. The image is rebuilt under the same lock, so no
// request sees the new version with the old bytes.
void ServerSim::setFirmwareVersion(const std::string& version, const std::string& memo) {
    std::lock_guard lock(impl_->mutex);
    if (!version.empty()) impl_->fwVersion = version;
    if (!memo.empty()) impl_->fwMemo = memo;
    impl_->makeFirmwareLocked();
}

// Changes only the text in the record; the image and its real digest stay, so nothing is rebuilt.
void ServerSim::setFirmwareMd5(const std::optional<std::string>& md5) {
    std::lock_guard lock(impl_->mutex);
    impl_->fwMd5 = md5;
}

void ServerSim::setFirmwareUrlOmitted(bool omitted) {
    std::lock_guard lock(impl_->mutex);
    impl_->fwUrlOmitted = omitted;
}

void ServerSim::setFirmwareOversized(bool oversized) {
    std::lock_guard lock(impl_->mutex);
    impl_->fwOversized = oversized;
    impl_->makeFirmwareLocked();
}

std::string ServerSim::firmwareVersion() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fwVersion;
}

platform::Data ServerSim::firmwareImage() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fwImage;
}

platform::Data ServerSim::firmwareOriginal() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fwOriginal;
}

nlohmann::json ServerSim::firmwareRecord(const std::string& serialNumber) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->recordLocked(serialNumber);
}

void ServerSim::setSplashWindow(std::int64_t startMs, std::int64_t endMs) {
    std::lock_guard lock(impl_->mutex);
    impl_->splashStart = startMs;
    impl_->splashEnd = endMs;
}

// Returns a copy, which stays valid while the workers go on adding requests.
std::vector<ServerSim::Request> ServerSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<ServerSim::Upload> ServerSim::uploads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->uploads;
}

// uploadCounter is left alone, so upload addresses given out later still differ from earlier ones.
void ServerSim::clearRecords() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->uploads.clear();
}

void ServerSim::injectFault(const std::string& endpoint, Fault fault, int code, int times, std::size_t holdAfter) {
    std::lock_guard lock(impl_->mutex);
    std::string ep = endpoint;
    while (!ep.empty() && ep.front() == '/') ep.erase(ep.begin());
    // A count of 0 has to be dropped here: takeFault only counts down values above 0 and would
    // apply such a rule without end.
    if (fault == Fault::None || times == 0) return;
    // Added at the end, behind older rules for the same endpoint. The values follow the order of
    // FaultRule's fields, and rangeStart stays 0 until a request takes its copy.
    impl_->faults.push_back({ep, fault, code, times, holdAfter});
}

// Answers already held or paced work from their own copy of the rule and are not ended by this;
// releaseStalls lets the held ones go.
void ServerSim::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

// Lets go whatever is held now. A counter instead of a flag means there is nothing to reset, and
// the next stall holds again.
void ServerSim::releaseStalls() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releaseGeneration;
    }
    // Called after the lock is gone, so the woken threads do not run straight into it.
    impl_->stallCv.notify_all();
}

std::size_t ServerSim::stalledCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stalled;
}

// The one table behind the control names, the error message and the help text; a fault missing
// here cannot be injected by name. It is built on first use, which C++ makes thread-safe for a
// local static.
const std::vector<ServerSim::FaultKind>& ServerSim::faultKinds() {
    // C is the fault's code (40001 when not given); each example is a control request.
    static const std::vector<FaultKind> kinds = {
        {"code", Fault::Code, "a JSON answer becomes {\"code\": C, \"message\": \"injected failure\"}",
         "fault?endpoint=index/latestVideo&kind=code&code=50001"},
        {"content-type", Fault::ContentType,
         "the usual answer under another content type (application/json, or text/plain for an answer that is "
         "application/json)",
         "fault?endpoint=index/allData&kind=content-type"},
        {"malformed-json", Fault::MalformedJson, "a body that is not JSON",
         "fault?endpoint=splash/screen&kind=malformed-json&times=1"},
        {"not-object", Fault::NotObject, "JSON that is not an object ([20000])",
         "fault?endpoint=firmware/download&kind=not-object"},
        {"stall", Fault::Stall, "nothing is sent until release (60 s at most), then an empty 503",
         "fault?endpoint=ipresolve&kind=stall"},
        {"late", Fault::Late, "nothing is sent, not even the head, until release (60 s at most), then the usual answer",
         "fault?endpoint=static/video-1.mp4&kind=late"},
        {"truncate", Fault::Truncate,
         "the connection closes at the body's middle (a Range answer from past the middle sends nothing)",
         "fault?endpoint=firmware/files&kind=truncate&times=1"},
        {"http-status", Fault::HttpStatus, "HTTP status C with the usual headers",
         "fault?endpoint=static/video-1.mp4&kind=http-status&code=503"},
        {"corrupt", Fault::Corrupt, "the usual body with one byte in its middle changed (the same length)",
         "fault?endpoint=firmware/files&kind=corrupt&times=1"},
        {"slow", Fault::Slow, "the usual body, C bytes every 50 ms",
         "fault?endpoint=firmware/files&kind=slow&code=16384"},
        {"throttle", Fault::Throttle, "the usual body at C bytes a second",
         "fault?endpoint=static/clip.mp4&kind=throttle&code=200000"},
        {"stall-after", Fault::StallAfter,
         "C bytes of the usual body, then nothing until release (then the rest); the connection stays open",
         "fault?endpoint=static/video-1-faststart.mp4&kind=stall-after&code=100000&times=1"},
        {"ignore-range", Fault::IgnoreRange, "status 200 with the whole body, whatever Range asked for",
         "fault?endpoint=static/video-1.mp4&kind=ignore-range"},
        {"ignore-range-cut", Fault::IgnoreRangeCut,
         "as ignore-range, and the connection closes C bytes past the first byte Range asked for: each new try "
         "brings all the bytes before it again",
         "fault?endpoint=static/video-1.mp4&kind=ignore-range-cut&code=65536"},
        {"endless", Fault::Endless,
         "status 200 whatever Range asked, without a length and without end: the usual body, then filler (chunked; "
         "with C=1 unframed, as an answer that would end by closing)",
         "fault?endpoint=firmware/files&kind=endless&code=0"},
        {"announce", Fault::Announce, "announces a length of C bytes: the usual body, then filler up to it",
         "fault?endpoint=firmware/files&kind=announce&code=67108865"},
        {"overstate", Fault::Overstate,
         "announces a length of C bytes (at least one more than the body), sends the usual body whole with status "
         "200 whatever Range asked, then closes: each try brings the same whole body again (with H: held H bytes "
         "past the first byte asked for until release)",
         "fault?endpoint=static/clip.mp4&kind=overstate&code=52428800"},
    };
    return kinds;
}

// Compares the whole name, capitals included, and returns nothing for an unknown one, which the
// control interface turns into a 400.
std::optional<ServerSim::Fault> ServerSim::faultFromName(const std::string& name) {
    for (const auto& kind : faultKinds())
        if (name == kind.name) return kind.fault;
    return std::nullopt;
}

}  // namespace sim

namespace sim {

// Replaces an earlier answer for the same endpoint. A query may be part of the endpoint and is
// kept, and an empty content type is stored as it is, to be replaced by the default when served.
void ServerSim::setAnswer(const std::string& endpoint, const std::string& body, const std::string& contentType) {
    std::lock_guard lock(impl_->mutex);
    std::string key = endpoint;
    while (!key.empty() && key.front() == '/') key.erase(key.begin());
    impl_->answers[key] = {body, contentType};
}

void ServerSim::clearAnswers() {
    std::lock_guard lock(impl_->mutex);
    impl_->answers.clear();
}

}  // namespace sim

namespace sim {

std::string ServerSim::helpText() {
    std::string text =
        R"(usage: server-sim [--port N] [--public-base URL] [--tls-dir DIR] [--country CC] [--firmware VERSION] [--clip FILE]

The maker's server on 127.0.0.1, for the demo and manual runs: the JSON API (feeds, splash,
firmware record, IP-to-country, log pixel and upload), the firmware image, pictures, video
clips and the web pages (also over https). It serves until interrupted.

  --port N            the port (default: an ephemeral one); printed as "server-sim listening on
                      127.0.0.1:<port>", and the https listener as "server-sim https on ..."
  --public-base URL   the base of the addresses put into answers (default http://127.0.0.1:<port>/)
  --tls-dir DIR       where the https certificate (server-sim-ca.pem) and key are written
                      (default: a fresh folder under /tmp, removed at the end)
  --country CC        the IP-to-country answer's country (default US)
  --firmware VERSION  the firmware release announced (default V-0.08.003)
  --clip FILE         FILE served as static/clip.mp4, with Range (for benchmarks)
  --help              this text

The control interface: http://127.0.0.1:<port>/__control/<request>, a GET or a POST (a body only
for "answer"); every answer is JSON. For example:
  curl -X POST "http://127.0.0.1:PORT/__control/fault?endpoint=static/clip.mp4&kind=throttle&code=200000"

  state                        the port, the counts of requests and uploads, the firmware version,
                               the stalled requests, the country
  fault?endpoint=E&kind=K[&code=C][&times=N][&hold=H]
                               a fault (kinds below) for the requests whose path, without its
                               leading "/", starts with E ("*": every request); C is the fault's
                               number (40001 when not given); for the next N requests, or until
                               cleared. An endpoint's faults are taken in the order injected:
                               truncate with times=1, then stall, is a cut after which the server
                               never answers again. With H (ignore-range, endless, announce,
                               overstate), the answer sends H bytes past the first byte asked for
                               (those before it first when it ignores Range), then nothing until
                               release, then the rest; the connection stays open.
  clear-faults                 forget every fault
  release                      let stalled requests go (a stall then answers an empty 503, a
                               stall-after sends the rest)
  country?code=CC              the IP-to-country answer's country (empty: none)
  firmware?version=V[&memo=M][&md5=TEXT|upper|][&omit=firmwareUrl|][&oversized=1|0]
                               the release announced and its notes; its md5Code (a text, "upper":
                               the digest in capitals, empty: the real digest); firmwareUrl left
                               out; an image that unpacks past 64 MiB
  requests, uploads            what was asked (control requests aside), the logs uploaded
  clear-records                forget them
  answer?endpoint=E[&type=T]   the POST's body served verbatim for E (a feed, with or without its
                               query) under content type T; faults still apply
  clear-answers                forget the answers

Faults (kind=K):
)";
    // Taken from the table of kinds, so a new fault appears in the help without an edit here.
    for (const auto& kind : faultKinds()) {
        text += "  " + std::string(kind.name) + "\n";
        // The effect in lines of at most 96 columns, indented under the name.
        std::string line;
        std::istringstream words(kind.effect);
        for (std::string word; words >> word;) {
            // The limit of 90 plus the indent of 6 gives the 96 columns. A line of 85 with a word
            // of 5 would reach 91 with the space, so the word starts a new line. The test for an
            // empty line keeps an overlong word from producing a blank one.
            if (!line.empty() && line.size() + 1 + word.size() > 90) {
                text += "      " + line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        // Writes the last line, which the loop leaves unwritten because it only writes one when
        // the next word no longer fits.
        text += "      " + line + "\n      e.g. " + kind.example + "\n";
    }
    return text;
}

}  // namespace sim

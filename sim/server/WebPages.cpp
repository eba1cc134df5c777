/*
 * Answers requests for a fixed set of web hosts with generated content, so no page is stored
 * anywhere. serve() first tries the sound clip path and otherwise builds an HTML page from the
 * request itself, naming it through pageName() and echoing the query and cookie. Video elements in
 * a page point back to the clip path, where silentWav() makes the sound. The one state kept
 * between requests is the visit counter, which only pages advance.
 */
#include "sim/server/WebPages.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace sim {

namespace {

const std::vector<std::string>& webHosts() {
    static const std::vector<std::string> hosts = {
        "www.dashcam-cloud.example", "bbs.dashcam-cloud.example",   "faq-cn.dashcam-cloud.example",
        "faq.dashcam-cloud.example", "store.dashcam-cloud.example", "media.dashcam-cloud.example"};
    return hosts;
}

// Makes text fit for element content and double-quoted attributes. A single quote passes
// unchanged, so the result does not belong in a single-quoted attribute.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Returns the first match as it stands, without percent-decoding. For "videos=2&duration=300" and
// "duration" the first pair is passed over and the second gives "300". A missing key and an empty
// value both return "", so callers cannot tell them apart.
std::string rawQueryValue(const std::string& query, const std::string& key) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        std::string pair = query.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return "";
}

// RIFF numbers are little-endian: low byte first, whatever the machine's own order.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

bool WebPages::isWebHost(const std::string& hostHeader) {
    // Drops the port: "host:8080" becomes "host". Without a colon find() returns npos and the
    // whole header is kept. The comparison below is exact, including case.
    std::string host = hostHeader.substr(0, hostHeader.find(':'));
    for (const auto& h : webHosts())
        if (host == h) return true;
    return false;
}

std::string WebPages::pageName(const std::string& path) {
    struct Known {
        const char* prefix;
        const char* name;
    };
    static const Known known[] = {
        {"/zu_driving_recorder/LicenseAgreement", "Licence (China)"},
        {"/zu_driving_recorder/PrivacyAgreement", "Privacy (China)"},
        {"/vururura/LicenseAgreement_us", "Licence"},
        {"/vururura/PrivacyAgreement_us", "Privacy"},
        {"/shopping/", "Shop"},
        {"/brand/", "Brand shop"},
        {"/faq/", "FAQ page "},
        {"/en/", "Forum"},
        {"/guide/", "Guide "},
    };
    // The first matching prefix wins. A name ending in a space is completed with the rest of the
    // path, so "/guide/12" gives "Guide 12", while "/shopping/12" stays "Shop".
    for (const auto& k : known)
        if (path.starts_with(k.prefix)) {
            std::string name = k.name;
            if (name.back() == ' ') name += path.substr(std::string(k.prefix).size());
            return name;
        }
    // FAQ lists: /faqType/<type>/list/<language>
    if (path.starts_with("/faqType/")) {
        // For "/faqType/video/list/zh-cn" rest is "video/list/zh-cn", type is "video" and language
        // "zh-cn". Without "/list/" the language is empty and the name ends in a space.
        std::string rest = path.substr(9);
        std::size_t slash = rest.find('/');
        std::string type = rest.substr(0, slash);
        std::size_t list = rest.find("/list/");
        std::string language = list == std::string::npos ? "" : rest.substr(list + 6);
        return "FAQ " + type + " " + language;
    }
    return path == "/" || path.empty() ? "Home" : "Page " + path;
}

std::string WebPages::silentWav(double seconds) {
    const std::uint32_t rate = 8000;
    auto samples = static_cast<std::uint32_t>(seconds * rate + 0.5);
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8 leading bytes, so the 44-byte header counts as 36. At one
    // byte a sample, 12.34 seconds make 98720 samples and a size of 98756.
    put32(s, 36 + samples);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, rate);
    put32(s, rate);
    put16(s, 1);
    put16(s, 8);
    s += "data";
    put32(s, samples);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80, not zero.
    s.append(samples, static_cast<char>(0x80));
    return s;
}

WebPages::Answer WebPages::serve(const std::string& hostHeader, const std::string& path, const std::string& query,
                                 const std::string& cookie) {
    std::string host = hostHeader.substr(0, hostHeader.find(':'));
    Answer a;
    if (path.starts_with("/media/tone-") && path.size() > 16 && path.compare(path.size() - 4, 4, ".wav") == 0) {
        // The prefix has 12 characters and ".wav" 4, so "/media/tone-1234.wav" leaves "1234", or
        // 12.34 seconds. Text that is not a number reads as 0 and gets the 404.
        double seconds = std::atof(path.substr(12, path.size() - 16).c_str()) / 100.0;
        if (seconds <= 0 || seconds > 600) {
            a.status = 404;
            a.contentType = "text/plain";
            a.body = "no such clip";
            return a;
        }
        a.contentType = "audio/wav";
        a.body = silentWav(seconds);
        a.cacheControl = "max-age=600";
        return a;
    }
    // The atomic increment gives each page its own number even when requests overlap. A browser
    // showing a cached page still shows the old number.
    int visit = ++visits_;
    std::string name = pageName(path);
    std::string title = host + path;
    int videos = path.starts_with("/guide/") ? 1 : 0;
    // The query overrides the default: "videos=0" removes a guide page's video, and a value that
    // is not a number also counts as 0.
    if (!rawQueryValue(query, "videos").empty()) videos = std::atoi(rawQueryValue(query, "videos").c_str());
    std::string duration = rawQueryValue(query, "duration").empty() ? "1234" : rawQueryValue(query, "duration");
    // Without the trailing slash "/" links to "/more-1" and "/guide/12/" to "/guide/12/more-1",
    // with no double slash.
    std::string base = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    std::string body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" + escape(title) + "</title>"
        "<style>body{font-family:sans-serif;margin:16px;background:#fff;color:#1d497b}"
        "a{display:block;font-size:20px;margin:14px 0;padding:8px;background:#e8eef6}"
        "input{font-size:18px;width:90%}</style></head><body>"
        "<h1 id=\"name\">" + escape(name) + "</h1>"
        "<p id=\"address\">" + escape(title) + "</p>"
        "<p id=\"query\">Query: " + escape(query.empty() ? "none" : query) + "</p>"
        "<p id=\"cookie\">Cookie: " + escape(cookie.empty() ? "none" : cookie) + "</p>"
        "<p id=\"visit\">Visit " + std::to_string(visit) + "</p>";
    for (int i = 0; i < videos; ++i)
        body += "<video id=\"video-" + std::to_string(i) + "\" preload=\"auto\" src=\"/media/tone-" + escape(duration) +
                ".wav\"></video>";
    body += "<a id=\"more-1\" href=\"" + escape(base) + "/more-1\">More 1</a>"
            "<a id=\"more-2\" href=\"" + escape(base) + "/more-2\">More 2</a>"
            "<a id=\"elsewhere\" href=\"http://elsewhere.invalid/\">Elsewhere</a>"
            "<input id=\"field\" type=\"text\" oninput=\"document.title=this.value\">"
            "</body></html>";
    a.contentType = "text/html; charset=UTF-8";
    a.body = std::move(body);
    a.cacheControl = "max-age=600";
    a.setCookie = "sim_visit=" + std::to_string(visit) + "; Path=/";
    return a;
}

}  // namespace sim

/*
 * Turns each call into one HttpRequest for the shared HttpClient and its answer into a success or
 * failure callback. A method fills in the URL, time-out and body, then passes a completion that
 * holds copies of the caller's callbacks, since the answer comes after the method has returned.
 * The completion checks the transport error and status first, then, where the reading asks for it,
 * the content type, and only then parses. Nothing is kept between calls, and each callback may be
 * empty, in which case that outcome is dropped silently.
 */
#include "link/AFNetworkTool.h"

#include <algorithm>
#include <filesystem>

#include "link/KSRequestManager.h"
#include "platform/Home.h"
#include "platform/JsonText.h"
#include "platform/JsonValue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/PercentEncoding.h"
#include "platform/net/XmlParser.h"

namespace {

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

// An empty list accepts any content type, which is how raw reading uses it. Otherwise the match is
// exact and case-sensitive, so it depends on the form mimeType() returns.
bool accepted(const HttpResponse& r, std::initializer_list<const char*> types) {
    if (!r.isSuccess()) return false;
    if (types.size() == 0) return true;
    std::string mime = r.mimeType();
    return std::any_of(types.begin(), types.end(), [&](const char* t) { return mime == t; });
}

platform::Data toData(const std::string& s) { return platform::Data(s.begin(), s.end()); }

// Raw reading: any content type, the body as data.
HttpClient::Completion rawReading(std::function<void(const platform::Data&)> success, AFNetworkTool::Failure fail) {
    // A good answer with no success callback ends quietly: the else belongs to the outer test, so
    // fail is not called for it.
    return [success, fail](const HttpResponse& r, const std::optional<platform::Error>& e) {
        if (!e && accepted(r, {})) {
            if (success) success(toData(r.body));
        } else if (fail) {
            fail();
        }
    };
}

// Picks the type from the last extension alone, without opening the file: "PHOTO.JPG" becomes
// ".jpg" and gives image/jpeg, while "a.tar.gz" yields ".gz" and falls through to
// application/octet-stream.
std::string mimeForFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char parameter matters: passing a negative char to tolower is undefined, and
    // names may hold non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".json") return "application/json";
    if (ext == ".txt" || ext == ".log") return "text/plain";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".zip") return "application/zip";
    return "application/octet-stream";
}

}  // namespace

void AFNetworkTool::netWorkStatus() {
    auto& monitor = platform::NetworkStatusMonitor::shared();
    // The block is set before monitoring starts, so a status reported right away already finds it.
    monitor.setStatusChangeBlock([](platform::NetworkStatus) {});
    monitor.startMonitoring();
}

void AFNetworkTool::JSONDataWithUrl(const std::string& url, std::function<void(const nlohmann::json&)> success,
                                    Failure fail) {
    HttpRequest req;
    // Joins with "&" when the URL already has a query: "list?page=2" becomes
    // "list?page=2&format=json", and "list" becomes "list?format=json". The URL is otherwise sent
    // as given, so the caller must have escaped it.
    req.url = url + (url.find('?') == std::string::npos ? "?" : "&") + "format=json";
    req.timeout = kDefaultTimeout;
    HttpClient::shared().start(req, [success, fail](const HttpResponse& r, const std::optional<platform::Error>& e) {
        if (!e && accepted(r, {"application/json", "text/json", "text/javascript"})) {
            auto j = platform::JsonText::parse(r.body);
            // Malformed text comes back as a discarded value instead of an exception and drops
            // through to fail below.
            if (!j.is_discarded()) {
                if (success) success(j);
                return;
            }
        }
        if (fail) fail();
    });
}

void AFNetworkTool::RequestDataWithGet(const std::string& url, std::function<void(const nlohmann::json&)> success,
                                       std::function<void(const platform::Error&)> fail) {
    HttpRequest req;
    req.url = platform::PercentEncoding::escapeUrl(url);
    req.timeout = kDefaultTimeout;
    HttpClient::shared().start(req, [success, fail](const HttpResponse& r, const std::optional<platform::Error>& e) {
        // The content type is not checked here. A transport error is handed on as it is; a bad
        // status, which has no error of its own, gets one built with a text such as "HTTP status
        // 404".
        if (e || !r.isSuccess()) {
            if (fail)
                fail(e ? *e
                       : platform::Error{platform::kNetErrorDomain, platform::kNetErrorBadStatus,
                                         "HTTP status " + std::to_string(r.status)});
            return;
        }
        auto j = platform::JsonText::parse(r.body);
        const int code = platform::JsonValue::intValue(platform::JsonValue::member(j, "code"));
        // An HTTP success is not enough: the answer's own code decides between success and
        // failure.
        if (code == KSRequestManager::kSuccessCode) {
            if (!success) return;
            auto data = j.find("data");
            // An answer without "data" still counts as success and passes a JSON null, so callers
            // must be ready for null.
            if (data != j.end()) success(*data);
            else success(nlohmann::json());
            return;
        }
        if (fail) fail(platform::Error{"response data error", code, r.body});
    });
}

void AFNetworkTool::XMLDataWithUrl(const std::string& url,
                                   std::function<void(std::shared_ptr<platform::XmlParser>)> success, Failure fail) {
    HttpRequest req;
    req.url = url;
    req.timeout = kXmlTimeout;
    HttpClient::shared().start(req, [success, fail](const HttpResponse& r, const std::optional<platform::Error>& e) {
        if (!e && accepted(r, {"application/xml", "text/xml"})) {
            // Success only means that the body arrived with an XML type. Malformed XML shows up
            // when the caller runs the parser.
            if (success) success(std::make_shared<platform::XmlParser>(r.body));
            return;
        }
        if (fail) fail();
    });
}

void AFNetworkTool::postJSONWithUrl(const std::string& url, const nlohmann::json& parameters,
                                    std::function<void(const platform::Data&)> success, Failure fail) {
    HttpRequest req;
    req.method = "POST";
    req.url = url;
    // Compact output. The replace handler swaps invalid UTF-8 for the replacement character, where
    // the default handler would throw.
    req.body = parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    req.headers.emplace_back("Content-Type", "application/json");
    req.timeout = kDefaultTimeout;
    HttpClient::shared().start(req, rawReading(success, fail));
}

void AFNetworkTool::sessionDownloadWithUrl(const std::string& url, std::function<void(const std::string&)> success,
                                           Failure fail) {
    std::string escaped = platform::PercentEncoding::escapeUrl(url);
    // Takes what follows the last slash; with no slash, npos + 1 wraps to 0 and the whole string
    // is used.
    std::string name = escaped.substr(escaped.find_last_of('/') + 1);
    // Cuts the query or fragment before unescaping, so an escaped "?" inside the name survives:
    // "My%20Clip.mp4?v=2" becomes "My%20Clip.mp4", then "My Clip.mp4".
    name = platform::PercentEncoding::unescape(name.substr(0, name.find_first_of("?#")));
    // Unescaping can bring a slash back, as "..%2Fx" turns into "../x". Such names, the dot names
    // and the empty name of a URL ending in a slash are replaced, because the path could otherwise
    // leave the caches folder or name no file.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) name = "download";
    std::string path = (std::filesystem::path(platform::Home::caches()) / name).string();
    HttpRequest req;
    req.url = escaped;
    req.downloadPath = path;
    req.timeout = kDefaultTimeout;
    // The path is captured because success reports the place chosen here. URLs with the same last
    // part share that path.
    HttpClient::shared().start(req, [success, fail, path](const HttpResponse& r, const std::optional<platform::Error>& e) {
        if (!e && r.isSuccess()) {
            if (success) success(path);
        } else if (fail) {
            fail();
        }
    });
}

void AFNetworkTool::postUploadWithUrl(const std::string& url, const std::string& filePath, const std::string& fileName,
                                      const std::string& fileType, std::function<void(float, double)> progress,
                                      std::function<void(const platform::Data&)> success, Failure fail) {
    HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.file = platform::MultipartFile{"uploadFile", filePath, fileName, fileType};
    req.timeout = kUploadTimeout;
    // Stays empty when the caller wants no progress.
    HttpClient::Progress up;
    if (progress) {
        up = [progress](std::int64_t done, std::int64_t total) {
            // The test keeps the division away from a zero or negative total. With 512 of 2048
            // bytes written, progress gets 0.25 and 2048.
            if (total > 0) progress(float(double(done) / double(total)), double(total));
        };
    }
    HttpClient::shared().start(
        req,
        rawReading(success, fail),
        up);
}

void AFNetworkTool::postUploadWithUrl(const std::string& url, const std::string& filePath,
                                      std::function<void(const platform::Data&)> success, Failure fail) {
    HttpRequest req;
    req.method = "POST";
    req.url = url;
    // The name sent is the last path component, so the local folders are not passed on as part of
    // it.
    req.file = platform::MultipartFile{"uploadFile", filePath, std::filesystem::path(filePath).filename().string(),
                                       mimeForFile(filePath)};
    req.timeout = kDefaultTimeout;
    HttpClient::shared().start(req, rawReading(success, fail));
}

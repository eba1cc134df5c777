#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"
#include "platform/Error.h"

namespace platform {
class XmlParser;
}

// The app's HTTP helper: one request per call over the platform HTTP client, results on the
// main loop. A request fails on a transport error, an idle time-out, a status outside
// 200-299 or a content type its reading does not accept.
class AFNetworkTool {
public:
    static constexpr std::chrono::seconds kXmlTimeout{30};
    static constexpr std::chrono::seconds kUploadTimeout{120};
    static constexpr std::chrono::seconds kDefaultTimeout{60};

    using Failure = std::function<void()>;

    // Starts the client's internet-status monitor with a change block that does nothing.
    static void netWorkStatus();
    // GET url with format=json; JSON reading.
    static void JSONDataWithUrl(const std::string& url, std::function<void(const nlohmann::json&)> success,
                                Failure fail);
    // GET of the escaped URL; success gets the answer's "data" when its "code" is 20000, otherwise
    // failure gets an error of domain "response data error" (code = "code", text = the answer).
    static void RequestDataWithGet(const std::string& url, std::function<void(const nlohmann::json&)> success,
                                   std::function<void(const platform::Error&)> fail);
    // GET url; XML reading ("application/xml", "text/xml"), 30-second time-out. Success gets a
    // parser that has not run yet.
    static void XMLDataWithUrl(const std::string& url, std::function<void(std::shared_ptr<platform::XmlParser>)> success,
                               Failure fail);
    // POST of the JSON-encoded parameters; raw reading.
    static void postJSONWithUrl(const std::string& url, const nlohmann::json& parameters,
                                std::function<void(const platform::Data&)> success, Failure fail);
    // Downloads the escaped URL into the caches folder under the server's file name; success
    // gets the file's path once it is written, failure is called only when it fails.
    static void sessionDownloadWithUrl(const std::string& url, std::function<void(const std::string&)> success,
                                       Failure fail);
    // Multipart POST of one file as "uploadFile" with a file name and type; 120-second time-out.
    // Progress gets the share written (0..1) and the bytes expected in all; a report without a
    // known total is not passed on.
    static void postUploadWithUrl(const std::string& url, const std::string& filePath, const std::string& fileName,
                                  const std::string& fileType, std::function<void(float, double)> progress,
                                  std::function<void(const platform::Data&)> success, Failure fail);
    // The same with the file's own name and type, the default time-out and no progress.
    static void postUploadWithUrl(const std::string& url, const std::string& filePath,
                                  std::function<void(const platform::Data&)> success, Failure fail);
};

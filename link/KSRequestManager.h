#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Error.h"
#include "platform/net/HttpClient.h"

// The app's client of the maker's server: a JSON-over-HTTP service with one base address for
// China and one for the rest of the world. It decides the region once and remembers it, keeps
// one shared client bound to the region's base address, and offers one operation per request.
// Every answer is a JSON object whose "code" is 20000 on success. All blocks run on the main
// run loop.
//
// The shared client is replaced at every region evaluation, so callers fetch it anew for each
// operation (sharedManager()); the operations themselves work on the current shared client.
//
// Two questions go to higher layers through hooks that the application fills in at start-up
// (tests fill them too): the analytics switch, and whether the camera's serial number is one of
// China. Without them the switch is not told and serial numbers count as not of China.
class KSRequestManager : public platform::HttpSession {
public:
    // Base addresses (plain HTTP, path "/"). The host names are ours; platform::NetworkMap sends
    // them to the server simulator in tests and the demo.
    static constexpr const char* kChinaBaseUrl = "http://api-cn.dashcam-cloud.example/";
    static constexpr const char* kUsBaseUrl = "http://api-us.dashcam-cloud.example/";
    static constexpr const char* kIpLocationBaseUrl = "http://ip.dashcam-cloud.example/";
    static constexpr const char* kLogBaseUrl = "http://log.dashcam-cloud.example/";

    // The stored region: "CN", "US", or the country a lookup answered.
    static constexpr const char* kRegionKey = "location_api_content_conuntry";
    // The user default holding the camera's serial number (the live view stores it, the
    // firmware lookup reads it).
    static constexpr const char* kSerialNumberKey = "firmware_serial_number";
    static constexpr int kSuccessCode = 20000;
    // The error domain of answers that are not a JSON object.
    static constexpr const char* kJsonErrorDomain = "NSCocoaErrorDomain";
    static constexpr int kJsonErrorCode = 3840;
    // The error domain of the log pixel's refused answers.
    static constexpr const char* kResponseDataErrorDomain = "response data error";

    // (answer, error): an answer and no error, or no answer and the transport's error.
    using DictionaryBlock = std::function<void(const std::optional<nlohmann::json>& answer,
                                               const std::optional<platform::Error>& error)>;
    using AnswerBlock = std::function<void(const nlohmann::json& answer)>;
    using ErrorBlock = std::function<void(const platform::Error& error)>;
    using BoolBlock = std::function<void(bool)>;

    explicit KSRequestManager(std::string baseUrl);

    // The shared client; the first call makes one on the China base address.
    static std::shared_ptr<KSRequestManager> sharedManager();
    // Evaluates the region (stored value, else the locale), puts a new client on its base
    // address into the shared slot, sets the analytics switch and stores "CN" or "US".
    // Answers whether the region is outside China.
    static bool getCurrentCountryBySystemRegion();

    // The IP-to-country lookup; the block gets true on an answer (only while no region is
    // stored), false on a failure.
    void requestLocationWithBlock(BoolBlock block);
    // Feeds: the answer when its code is 20000, an empty dictionary for another code, the
    // error on a failure.
    void requestLatestWithBlock(DictionaryBlock block);
    void requestAllDataWithBlock(DictionaryBlock block);
    // Videos of one category: the answer whatever its code, the error on a failure.
    void requestRecommendWithTypeId(const std::string& typeId, DictionaryBlock block);
    // GET a path of the shared client: success with the answer when its code is 20000, else
    // failed with an error (domain the URL text, code the answer's code, user info the answer).
    void requestHttpWithParam(const std::string& path, AnswerBlock success, ErrorBlock failed);
    // The latest firmware for the stored serial number: the answer when its code is 20000, an
    // empty dictionary for another code; fail on a failure. Both blocks may be empty.
    void requestUpdateFirmwareResultBlock(AnswerBlock result, ErrorBlock fail);
    // The splash configuration for the region's language.
    void requestSplashImageWithSuccess(AnswerBlock success, ErrorBlock fail);
    // The log pixel: success gets the answer's "data" when its code is 20000.
    void requestKibanaDataSendWithData(const nlohmann::json& data, AnswerBlock success, ErrorBlock fail);

    // The content types an answer may carry; any other fails as a transport failure.
    void setAcceptableContentTypes(std::set<std::string> types);
    const std::set<std::string>& acceptableContentTypes() const { return acceptable_; }

    // Tests: an empty slot again, as in a new process (KSRequestManagerHooks stay).
    static void resetShared();

private:
    // GET/POST on this client with its content types: the JSON object of the answer, or an error.
    void requestJSON(const std::string& method, const std::string& path,
                     std::function<void(const std::optional<nlohmann::json>&, const std::optional<platform::Error>&)>
                         completion);
    void requestFeed(const std::string& path, bool checkCode, DictionaryBlock block);
    static void installShared(std::shared_ptr<KSRequestManager> client);
    static void tellAnalytics(bool inChina);

    std::set<std::string> acceptable_;
};

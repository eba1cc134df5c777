/*
 * Sends GET and POST requests to the server and turns each answer into block calls. The JSON
 * operations go through requestJSON, which rejects transport errors, bad statuses, unaccepted
 * content types and non-objects before a caller looks at the answer's code; the log pixel goes
 * through AFNetworkTool instead. The operations share the client in the slot and the stored
 * region, and evaluating the region replaces that client. Content types have to be set before a
 * request is sent, because requestJSON copies them at that moment.
 */
#include "link/KSRequestManager.h"

#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "link/AFNetworkTool.h"
#include "link/KSRequestManagerHooks.h"
#include "platform/JsonText.h"
#include "platform/JsonValue.h"
#include "platform/Locale.h"
#include "platform/net/NetworkMap.h"
#include "platform/PercentEncoding.h"
#include "platform/services/SharedSlot.h"

namespace {

// How the maker's server labels its JSON answers; the lookup's client reads JSON as usual.
const std::set<std::string> kServerContentTypes = {"text/html"};
const std::set<std::string> kJsonContentTypes = {"application/json", "text/json", "text/javascript"};

// The slot's client, made on first use.
std::shared_ptr<KSRequestManager> current() { return KSRequestManager::sharedManager(); }

// The answer's "code" as an integer: a number (a flag as 1 or 0), or a text read from its start;
// 0 otherwise.
int answerCode(const nlohmann::json& answer) {
    return platform::JsonValue::intValue(platform::JsonValue::member(answer, "code"));
}

// The text a value takes in the log pixel's query: texts and numbers as they read, a
// dictionary as its pretty-printed JSON, anything else as compact JSON.
std::string pixelValue(const nlohmann::json& v) {
    if (v.is_object()) return NSDictionaryYYAdditions::jsonStringWithPrettyPrint(v, true);
    if (auto text = platform::JsonValue::text(v)) return *text;
    if (v.is_null()) return "<null>";
    // When no JSON text can be made, the key is still sent, with nothing after its "=".
    return NSDictionaryYYAdditions::jsonText(v, false).value_or("");
}

}  // namespace

KSRequestManager::KSRequestManager(std::string baseUrl) : platform::HttpSession(std::move(baseUrl)) {}

std::shared_ptr<KSRequestManager> KSRequestManager::sharedManager() {
    return platform::sharedSlot<KSRequestManager>().get([] { return std::make_shared<KSRequestManager>(kChinaBaseUrl); });
}

// Only the slot changes: code that already holds the old client's pointer keeps that client and
// its base address.
void KSRequestManager::installShared(std::shared_ptr<KSRequestManager> client) { platform::sharedSlot<KSRequestManager>().set(std::move(client)); }

void KSRequestManager::resetShared() { platform::sharedSlot<KSRequestManager>().reset(); }

void KSRequestManager::tellAnalytics(bool inChina) {
    // A copy: the switch may replace the hooks while it runs.
    auto hook = KSRequestManagerHooks::shared().analyticsSwitch;
    if (hook) hook(inChina);
}

void KSRequestManager::setAcceptableContentTypes(std::set<std::string> types) { acceptable_ = std::move(types); }

// A stored region decides alone; the locale counts only while nothing is stored. With an empty
// store and the locale "de_DE", no "_CN" is found, so the US client is installed and "US" is
// saved. The next call reads "US" and ends at the same place without asking the locale.
bool KSRequestManager::getCurrentCountryBySystemRegion() {
    nlohmann::json stored = KSUserDefaultsUtils::valueWithKey(kRegionKey);
    bool outside;
    if (!stored.is_null()) {
        // Anything stored other than the text "CN" counts as outside, even a value that is not a
        // text. A country saved by the lookup, such as "JP", is therefore overwritten with "US"
        // below.
        outside = !(stored.is_string() && stored.get<std::string>() == "CN");
    } else {
        outside = platform::Locale::current().find("_CN") == std::string::npos;
    }
    // The hook runs while the slot still holds the previous client, so a hook that calls
    // sharedManager gets that one.
    tellAnalytics(!outside);
    installShared(std::make_shared<KSRequestManager>(outside ? kUsBaseUrl : kChinaBaseUrl));
    KSUserDefaultsUtils::saveValue(outside ? "US" : "CN", kRegionKey);
    return outside;
}

void KSRequestManager::requestJSON(
    const std::string& method, const std::string& path,
    std::function<void(const std::optional<nlohmann::json>&, const std::optional<platform::Error>&)> completion) {
    platform::HttpRequest request;
    request.method = method;
    request.url = path;
    // The types are copied into the callback, so a later setAcceptableContentTypes on this client
    // does not change how a request already sent is judged. Each path through the callback calls
    // completion exactly once.
    send(std::move(request), [types = acceptable_, completion = std::move(completion)](
                                 const platform::HttpResponse& response, const std::optional<platform::Error>& error) {
        if (error) return completion(std::nullopt, error);
        if (!response.isSuccess())
            return completion(std::nullopt, platform::netError(platform::kNetErrorBadStatus,
                                                               "Request failed: status " + std::to_string(response.status)));
        // An empty set accepts any type, and that is the state of a newly made client until its
        // types are set.
        if (!types.empty() && !types.count(response.mimeType()))
            return completion(std::nullopt,
                              platform::netError(platform::kNetErrorBadContentType,
                                                 "Request failed: unacceptable content-type: " + response.contentType));
        // Anything but a JSON object (malformed text, an array, a bare value, nothing, an answer
        // nested deeper than any real one) fails here, so no caller reads fields of something
        // that has none. The answer is moved into place and handed on by reference: a copy of
        // it would be one more walk through all its levels.
        platform::JsonText::Outcome outcome;
        std::optional<nlohmann::json> answer{platform::JsonText::parse(response.body, &outcome)};
        if (!answer->is_object()) {
            const char* why = outcome == platform::JsonText::Outcome::TooDeep    ? "The answer is nested too deeply"
                              : outcome == platform::JsonText::Outcome::Malformed ? "The answer is not valid JSON"
                                                                                  : "The answer is not a JSON object";
            return completion(std::nullopt, platform::Error{kJsonErrorDomain, kJsonErrorCode, why});
        }
        // Success passes a filled answer and no error; callers rely on this when they dereference
        // the answer after testing only the error.
        completion(answer, std::nullopt);
    });
}

void KSRequestManager::requestLocationWithBlock(BoolBlock block) {
    // A client of its own keeps the lookup's address and JSON content types away from the shared
    // client.
    auto client = std::make_shared<KSRequestManager>(kIpLocationBaseUrl);
    client->setAcceptableContentTypes(kJsonContentTypes);
    client->requestJSON("POST", "ipresolve", [block = std::move(block)](const std::optional<nlohmann::json>& answer,
                                                                        const std::optional<platform::Error>& error) {
        if (error || !answer) {
            if (block) block(false);
            return;
        }
        // A region stored meanwhile wins: nothing changes and nobody is told.
        if (!KSUserDefaultsUtils::valueWithKey(kRegionKey).is_null()) return;
        auto country = answer->find("country");
        // A country that is missing or not a text counts as outside China. For "JP" the code saves
        // "JP", installs the US client, tells the switch false and calls the block with true: the
        // block reports that an answer came, not which country it named.
        bool china = country != answer->end() && country->is_string() && country->get<std::string>() == "CN";
        if (country != answer->end()) {
            KSUserDefaultsUtils::saveValue(*country, kRegionKey);
        } else {
            // With the key absent, the next region evaluation falls back to the locale.
            KSUserDefaultsUtils::removeValueForKey(kRegionKey);
        }
        // A China answer leaves the slot alone; a client made there on first use is already bound
        // to the China address.
        if (!china) installShared(std::make_shared<KSRequestManager>(kUsBaseUrl));
        tellAnalytics(china);
        if (block) block(true);
    });
}

void KSRequestManager::requestFeed(const std::string& path, bool checkCode, DictionaryBlock block) {
    auto client = current();
    client->setAcceptableContentTypes(kServerContentTypes);
    client->requestJSON("GET", path, [checkCode, block = std::move(block)](const std::optional<nlohmann::json>& answer,
                                                                          const std::optional<platform::Error>& error) {
        // The request goes out even without a block; its answer is then dropped.
        if (!block) return;
        if (error) return block(std::nullopt, error);
        // A refused answer arrives as an empty object and not as an error, so callers have to test
        // for emptiness. A code of 500 gives an empty object, while the text "20000" passes like
        // the number, since answerCode reads both.
        if (checkCode && answerCode(*answer) != kSuccessCode) return block(nlohmann::json::object(), std::nullopt);
        block(answer, std::nullopt);
    });
}

void KSRequestManager::requestLatestWithBlock(DictionaryBlock block) { requestFeed("index/latestVideo", true, std::move(block)); }

void KSRequestManager::requestAllDataWithBlock(DictionaryBlock block) { requestFeed("index/allData", true, std::move(block)); }

void KSRequestManager::requestRecommendWithTypeId(const std::string& typeId, DictionaryBlock block) {
    // The id is escaped because it is caller's text placed inside a query.
    requestFeed("video/levelPage?typeId=" + platform::PercentEncoding::escapeUrl(typeId), false, std::move(block));
}

void KSRequestManager::requestHttpWithParam(const std::string& path, AnswerBlock success, ErrorBlock failed) {
    auto client = current();
    client->setAcceptableContentTypes(kServerContentTypes);
    // Built before sending because the callback needs it twice, for the log and as the error's
    // domain.
    std::string urlText = client->baseUrl() + path;
    client->requestJSON("GET", path, [urlText, success = std::move(success), failed = std::move(failed)](
                                         const std::optional<nlohmann::json>& answer,
                                         const std::optional<platform::Error>& error) {
        if (error) {
            if (failed) failed(*error);
            return;
        }
        // The replace handler is needed because dump throws on invalid UTF-8 by default, and an
        // exception here would keep both blocks from being called.
        JJLOG("HTTP REQUEST,url=" + urlText + "\nresponse=" + answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        // An answer without a readable code gives 0, so it takes the failed path.
        int code = answerCode(*answer);
        if (code == kSuccessCode) {
            if (success) success(*answer);
        } else if (failed) {
            // The whole answer travels in the error's text, as its user information.
            failed(platform::Error{urlText, code, answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
        }
    });
}

void KSRequestManager::requestUpdateFirmwareResultBlock(AnswerBlock result, ErrorBlock fail) {
    nlohmann::json stored = KSUserDefaultsUtils::valueWithKey(KSRequestManager::kSerialNumberKey);
    // With no serial number stored the request is still made, carrying the text "(null)" in its
    // place.
    std::string serial = stored.is_null() ? "(null)" : NSDictionaryYYAdditions::stringValue(stored);
    auto chinaSerial = KSRequestManagerHooks::shared().isChinaSerialNumber;
    std::string base = chinaSerial && chinaSerial() ? kChinaBaseUrl : kUsBaseUrl;
    // The base is empty because the path passed below is already a full address. The server is
    // chosen by the camera's serial number, not by the phone's stored region, so the shared client
    // is not used.
    auto client = std::make_shared<KSRequestManager>("");
    client->setAcceptableContentTypes(kServerContentTypes);
    client->requestJSON("GET", base + "firmware/download?serialNumber=" + platform::PercentEncoding::escapeUrl(serial) + "&fileType=gzip",
                        [result = std::move(result), fail = std::move(fail)](const std::optional<nlohmann::json>& answer,
                                                                             const std::optional<platform::Error>& error) {
                            if (error) {
                                if (fail) fail(*error);
                                return;
                            }
                            if (!result) return;
                            if (answerCode(*answer) == kSuccessCode) result(*answer);
                            else result(nlohmann::json::object());
                        });
}

void KSRequestManager::requestSplashImageWithSuccess(AnswerBlock success, ErrorBlock fail) {
    // This comes first because it replaces the shared client, and the request below must go out on
    // the new one. As a side effect, each splash request also tells the analytics switch and saves
    // the region again.
    bool outside = getCurrentCountryBySystemRegion();
    current()->setAcceptableContentTypes(kServerContentTypes);
    requestHttpWithParam(std::string("/splash/screen") + "?local=" + (outside ? "en" : "cn"), std::move(success),
                         std::move(fail));
}

void KSRequestManager::requestKibanaDataSendWithData(const nlohmann::json& data, AnswerBlock success, ErrorBlock fail) {
    // Keys and values go in as they are; the HTTP helper escapes what a URL cannot carry.
    std::string query;
    if (data.is_object()) {
        // A JSON object is walked in key order, not insertion order: b=1 added before a="x" gives
        // "a=x&b=1". Data that is not an object leaves the query empty, and the request is still
        // sent.
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (!query.empty()) query += "&";
            query += it.key() + "=" + pixelValue(it.value());
        }
    }
    AFNetworkTool::RequestDataWithGet(std::string(kLogBaseUrl) + "info.gif?" + query, std::move(success), std::move(fail));
}

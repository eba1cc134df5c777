#include "platform/services/WeiboService.h"

#include <cctype>
#include <cstdlib>

#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"

namespace platform {

namespace {
constexpr const char* kService = "weibo";

struct State {
    std::string appKey;
    bool debug = false;
};
State& state() {
    static State s;
    return s;
}

bool isAppKey(const std::string& key) {
    if (key.size() != 10) return false;
    for (char c : key)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

WeiboService::Response responseFrom(const CallbackUrl& url) {
    WeiboService::Response r;
    const std::string type = url.value("type").value_or("");
    if (type == "send_message")
        r.kind = WeiboService::Response::Kind::SendMessage;
    else if (type == "authorize")
        r.kind = WeiboService::Response::Kind::Authorize;
    if (auto status = url.value("status")) r.statusCode = std::atoi(status->c_str());
    if (auto token = url.value("access_token"); token && !token->empty()) r.accessToken = *token;
    if (auto user = url.value("uid"); user && !user->empty()) r.userID = *user;
    return r;
}
}  // namespace

void WeiboService::enableDebugMode(bool on) {
    state().debug = on;
    Journal::record(kService, "debug-mode", {{"on", on}});
}

bool WeiboService::isDebugMode() { return state().debug; }

bool WeiboService::registerApp(const std::string& appKey) {
    const bool valid = isAppKey(appKey);
    Journal::record(kService, "register", {{"appKey", appKey}, {"valid", valid}});
    if (valid) state().appKey = appKey;
    return valid;
}

bool WeiboService::isRegistered() { return !state().appKey.empty(); }

bool WeiboService::handleOpenURL(const std::string& url, Delegate* delegate) {
    const auto parsed = CallbackUrl::parse(url);
    const bool handled = parsed && isRegistered() && parsed->scheme() == "wb" + state().appKey;
    Journal::record(kService, "open-url", {{"url", url}, {"handled", handled}});
    if (!handled || !delegate) return handled;
    if (parsed->host() == "request") {
        nlohmann::json request = nlohmann::json::object();
        for (const auto& [name, value] : parsed->query()) request[name] = value;
        delegate->didReceiveWeiboRequest(request);
    } else if (parsed->host() == "response") {
        delegate->didReceiveWeiboResponse(responseFrom(*parsed));
    }
    return true;
}

void WeiboService::reset() { state() = State{}; }

}  // namespace platform

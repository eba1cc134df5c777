#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Stand-in for the Weibo share kit: the app turns its debug mode on and registers its
// application key (10 decimal digits) at launch; Weibo reopens the app with a URL whose scheme
// is "wb" and the key ("wb1234567890://response?type=authorize&access_token=...&status=0"),
// which the kit turns into a response for its delegate. Every request is recorded in the
// journal under "weibo". Main thread only.
class WeiboService {
public:
    // A response to something the app sent: a message sent (with the authorization that came
    // with it), an authorization, or anything else.
    struct Response {
        enum class Kind { SendMessage, Authorize, Other };
        Kind kind = Kind::Other;
        int statusCode = 0;                      // 0: success
        std::optional<std::string> accessToken;  // the authorization's token, when there is one
        std::optional<std::string> userID;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didReceiveWeiboRequest(const nlohmann::json& /*request*/) {}
        virtual void didReceiveWeiboResponse(const Response& /*response*/) {}
    };

    static void enableDebugMode(bool on);
    static bool isDebugMode();
    // Whether the key has the registration's form; a malformed key registers nothing.
    static bool registerApp(const std::string& appKey);
    static bool isRegistered();
    // Answers whether the URL was Weibo's for the registered key; then tells the delegate
    // (host "request" is a request, "response" a response).
    static bool handleOpenURL(const std::string& url, Delegate* delegate);
    // Tests: nothing registered, debug mode off.
    static void reset();
};

}  // namespace platform

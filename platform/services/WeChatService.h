#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// Stand-in for the WeChat share kit: the app registers its application id ("wx" and 16
// lower-case hexadecimal digits) at launch, and WeChat reopens the app with a URL whose scheme
// is that id ("wx0123456789abcdef://<action>?<fields>"), which the kit turns into a response
// for its delegate. Nothing leaves the machine; every request is recorded in the journal under
// "wechat". Main thread only.
class WeChatService {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // A request WeChat sends the app, and a response to one the app sent: {"action": host,
        // and the URL's query fields}.
        virtual void onReq(const nlohmann::json& /*request*/) {}
        virtual void onResp(const nlohmann::json& /*response*/) {}
    };

    // Whether the id has the registration's form; a malformed id registers nothing.
    static bool registerApp(const std::string& appId);
    static bool isRegistered();
    // Answers whether the URL was WeChat's for the registered id; then tells the delegate (the
    // action "request" is a request, every other action a response).
    static bool handleOpenURL(const std::string& url, Delegate* delegate);
    // Tests: nothing registered.
    static void reset();
};

}  // namespace platform

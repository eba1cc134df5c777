#pragma once
#include <memory>
#include <string>

namespace platform {

// Stand-in for the QQ (and QZone) share kit. The app registers by creating the kit's
// authorization object with its application id (10 decimal digits) and a sign-in delegate.
// QQ reopens the app with URLs of two schemes: "qq" and the id in 8 upper-case hexadecimal
// digits ("QQ05F5E0FF://response_from_qq?...") for shares, and "tencent" and the id for
// sign-in ("tencent100000255://login?result=ok|cancel|fail|nonetwork"). Every request is
// recorded in the journal under "qq". Main thread only.
class QQService {
public:
    class SessionDelegate {
    public:
        virtual ~SessionDelegate() = default;
        virtual void tencentDidLogin() {}
        virtual void tencentDidNotLogin(bool /*cancelled*/) {}
        virtual void tencentDidNotNetWork() {}
    };

    // The kit's authorization object: made once at launch and kept by the app.
    class Authorization {
    public:
        Authorization(std::string appId, std::weak_ptr<SessionDelegate> delegate);
        const std::string& appId() const { return appId_; }
        bool isValid() const { return valid_; }
        const std::weak_ptr<SessionDelegate>& sessionDelegate() const { return delegate_; }

    private:
        std::string appId_;
        std::weak_ptr<SessionDelegate> delegate_;
        bool valid_ = false;
    };

    // Registers the id (when it has the registration's form) and answers the object.
    static std::shared_ptr<Authorization> makeAuthorization(const std::string& appId,
                                                            std::weak_ptr<SessionDelegate> delegate);
    static bool isRegistered();
    // The share callback scheme of an id: "qq" and its 8-digit hexadecimal form (lower case).
    static std::string shareScheme(const std::string& appId);
    // Answers whether the URL was QQ's for the registered id; sign-in results go to the
    // authorization's delegate.
    static bool handleOpenURL(const std::string& url);
    // Tests: nothing registered.
    static void reset();
};

}  // namespace platform

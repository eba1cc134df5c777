#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/WeChatService.h"
#include "platform/ui/Activity.h"
#include "platform/ui/ViewController.h"

// The WeChat share service as an activity of the system activity sheet: offered when WeChat is
// there and takes requests and the items hold a picture or an address. It shares the address
// first (a web page, or a local file's bytes), else the picture, with a 100-point-wide
// thumbnail of the picture. Main thread only.
class WeixinActivityBase : public platform::Activity {
public:
    static platform::ActivityCategory activityCategory() { return platform::ActivityCategory::Share; }
    std::string activityType() const override { return "WeixinActivityBase"; }
    std::string activityTitle() const override { return ""; }
    bool canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const override;
    void prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) override;
    // The picture's thumbnail into the request's message (none without a picture).
    void setThumbImage(platform::WeChatService::SendMessageToWXReq& request) const;
    // Any scheme other than "file" counts as a network address.
    bool isNetworkURL() const;
    std::optional<std::string> getExtensionPart() const;
    void performActivity() override;

    std::string title;
    platform::PicturePtr image;
    std::optional<std::string> url;
    std::int32_t scene = 0;  // 0 chat, 1 Moments timeline, 2 favourites
    std::weak_ptr<platform::ViewController> controller;
};

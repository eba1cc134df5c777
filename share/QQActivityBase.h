#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/QQService.h"
#include "platform/ui/Activity.h"

// The QQ share service as an activity of the system activity sheet: offered when QQ is there
// and the items hold a picture or an address; it keeps the last picture, address and text of
// the items. The base sends nothing; QZoneActivity and QQSessionActivity send. Main thread only.
class QQActivityBase : public platform::Activity {
public:
    static platform::ActivityCategory activityCategory() { return platform::ActivityCategory::Share; }
    std::string activityType() const override { return "QQActivityBase"; }
    std::string activityTitle() const override { return ""; }
    bool canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const override;
    // Whether the address is a network one: a scheme other than "file", and not a library URL ("assets...").
    bool isNetworkURL() const;
    std::optional<std::string> getExtensionPart() const;
    void prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) override;
    // Would store a 100-point-wide copy of the picture as previewImage; nothing calls it.
    void setThumbImage();
    void performActivity() override;

    std::string title;
    platform::PicturePtr image;
    platform::PicturePtr previewImage;
    std::optional<std::string> url;
    std::int32_t platformType = 0;  // 0 QQ chat, 1 QZone

protected:
    // Sends the request and finishes, completed when the kit answers 0.
    void sendAndFinish(const std::optional<platform::QQService::Content>& content);
};

#pragma once
#include <optional>
#include <string>

#include "platform/ui/Activity.h"

// The Weibo share service as an activity of the system activity sheet: offered when Weibo is
// there and the items hold a picture or an address. It shares the picture first, else the
// address as a web page with the "videoShare" preview, and logs nothing. Main thread only.
class SinaWeiboActivityBase : public platform::Activity {
public:
    static platform::ActivityCategory activityCategory() { return platform::ActivityCategory::Share; }
    std::string activityType() const override { return "SinaWeiboActivityBase"; }
    std::string activityTitle() const override { return ""; }
    bool canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const override;
    void prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) override;
    // Would store a 100-point-wide copy of the picture as previewImage; nothing calls it.
    void setThumbImage();
    void performActivity() override;

    std::string title;
    platform::PicturePtr image;
    platform::PicturePtr previewImage;
    std::optional<std::string> url;
};

#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Picture.h"

namespace platform {

// An address among the items of an activity sheet (a web page, a file:// URL, a library URL).
struct ActivityURL {
    std::string absoluteString;
    bool operator==(const ActivityURL&) const = default;
};
// What an activity sheet shares: pictures, addresses and texts.
using ActivityItem = std::variant<PicturePtr, ActivityURL, std::string>;

// The types of the system's own activities.
struct ActivityType {
    static constexpr const char* PostToWeibo = "PostToWeibo";
    static constexpr const char* SaveToCameraRoll = "SaveToCameraRoll";
    static constexpr const char* CopyToPasteboard = "CopyToPasteboard";
    static constexpr const char* Mail = "Mail";
};

enum class ActivityCategory { Action = 0, Share = 1 };

// One thing the activity sheet can do with its items: the system's own activities and the
// app's (subclasses). The sheet asks canPerformWithActivityItems to decide whether to offer it;
// when the user picks it the sheet hands it the items (prepareWithActivityItems), then calls
// performActivity; the activity reports its end with activityDidFinish, once. Main thread only.
class Activity {
public:
    virtual ~Activity() = default;

    static ActivityCategory activityCategory() { return ActivityCategory::Action; }
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    virtual PicturePtr activityImage() const { return nullptr; }
    virtual bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const = 0;
    virtual void prepareWithActivityItems(const std::vector<ActivityItem>& /*items*/) {}
    virtual void performActivity() { activityDidFinish(false); }

    // Tells the sheet the activity is done; later calls are ignored.
    void activityDidFinish(bool completed);
    // Set by the sheet before it performs the activity.
    void setFinishHandler(std::function<void(bool)> handler) { finish_ = std::move(handler); }

private:
    std::function<void(bool)> finish_;
};

}  // namespace platform

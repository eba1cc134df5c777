#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/ui/Activity.h"
#include "platform/ui/ViewController.h"

namespace platform {

// Stand-in for the phone's activity sheet: a panel rising from the bottom over the dimmed
// screen with one button per activity offered (accessibility id "activity.<type>") and
// "Cancel" ("activity.cancel"). Offered are the system's activities that can handle the items
// and are not excluded, then the app's activities that can, in the order given.
//
// The system's activities: post to Weibo (pictures, addresses; when the Weibo app is there),
// save to the photo library (pictures, and videos the library takes given as file paths, file://
// or library URLs; it really writes into PhotoLibrary::shared()), copy (anything) and mail
// (anything). Nothing leaves the machine: the sheet records "present", "perform" and "complete"
// in the journal under "activity-sheet", the activities their own lines (what weibo posts and
// mail attaches is copied into the share outbox).
//
// A pick dismisses the sheet, then performs the activity; when it finishes, the completion
// handler that is set is called on the main loop with its type and whether it completed (a
// cancel: no type, false). Main thread only.
class ActivityViewController : public ViewController {
public:
    using CompletionHandler = std::function<void(std::optional<std::string> activityType, bool completed)>;
    using CompletionWithItemsHandler =
        std::function<void(std::optional<std::string> activityType, bool completed,
                           const std::vector<ActivityItem>& returnedItems, std::optional<Error> error)>;

    ActivityViewController(std::vector<ActivityItem> items, std::vector<std::shared_ptr<Activity>> applicationActivities);
    ~ActivityViewController() override;

    // Read when the sheet is shown.
    std::vector<std::string> excludedActivityTypes;
    // The older and the newer completion; the one set is called (both, when both are set).
    CompletionHandler completionHandler;
    CompletionWithItemsHandler completionWithItemsHandler;

    const std::vector<ActivityItem>& activityItems() const { return items_; }
    // The types offered, in the order shown.
    std::vector<std::string> offeredActivityTypes();

    // What the buttons do.
    void performActivityOfType(const std::string& type);
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void chooseActivities();
    void complete(std::optional<std::string> type, bool completed);

    std::vector<ActivityItem> items_;
    std::vector<std::shared_ptr<Activity>> applicationActivities_;
    std::vector<std::shared_ptr<Activity>> offered_;
    bool chosen_ = false;
    bool presented_ = false;
    bool picked_ = false;
};

}  // namespace platform

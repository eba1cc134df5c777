/*
 * Offers a set of shared items to the system's activities and the app's own, and runs the one the
 * user picks. The choice of activities is made once and feeds both the buttons and the journal. A
 * tap leads through performActivityOfType(), the dismissal of the sheet and the activity's own
 * work to complete(), which posts the caller's handlers to the main run loop; Cancel joins the
 * same path without an activity. A shared flag lets one pick or cancel through, and the journal
 * records the steps.
 */
#include "platform/ui/ActivityViewController.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/PercentEncoding.h"
#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/ShareOutbox.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace platform {

namespace {

constexpr const char* kService = "activity-sheet";

// Copies out the items of one type, keeping their order.
template <class T>
std::vector<T> itemsOf(const std::vector<ActivityItem>& items) {
    std::vector<T> out;
    for (const auto& item : items)
        if (auto* v = std::get_if<T>(&item)) out.push_back(*v);
    return out;
}

// Leaves out null pictures, so callers can use the results without a check and a list of null
// pictures counts as empty.
std::vector<PicturePtr> picturesOf(const std::vector<ActivityItem>& items) {
    std::vector<PicturePtr> out;
    for (auto& p : itemsOf<PicturePtr>(items))
        if (p) out.push_back(p);
    return out;
}

std::vector<std::string> urlsOf(const std::vector<ActivityItem>& items) {
    std::vector<std::string> out;
    for (const auto& u : itemsOf<ActivityURL>(items)) out.push_back(u.absoluteString);
    return out;
}

// The pictures among the items, copied as PNG into a service's outbox; their journal fields.
nlohmann::json keepPictures(const std::string& service, const std::vector<ActivityItem>& items) {
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& p : picturesOf(items)) kept.push_back(ShareOutbox::keep(service, "image", "png", p->pngData()));
    return kept;
}

// Keeps one entry per item in the original order. A null picture stays in the list as {"image":
// null}, unlike in picturesOf().
nlohmann::json describeItems(const std::vector<ActivityItem>& items) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : items) {
        if (auto* p = std::get_if<PicturePtr>(&item))
            out.push_back({{"image", *p ? nlohmann::json{{"width", (*p)->bitmap().pixelWidth()},
                                                         {"height", (*p)->bitmap().pixelHeight()}}
                                        : nlohmann::json(nullptr)}});
        else if (auto* u = std::get_if<ActivityURL>(&item))
            out.push_back({{"url", u->absoluteString}});
        else
            out.push_back({{"text", std::get<std::string>(item)}});
    }
    return out;
}

// The file a URL item names: a path, a file:// URL or an item of the photo library.
std::optional<std::string> fileOf(const std::string& url) {
    // rfind with position 0 looks at the start of the string alone, so it is a prefix test.
    if (url.rfind("/", 0) == 0) return url;
    if (url.rfind("file://", 0) == 0) return PercentEncoding::unescapeBytes(url.substr(7));
    if (url.rfind("assets-library://", 0) == 0) {
        auto assets = PhotoLibrary::shared().fetchAssets({url});
        // A library URL that finds no asset falls through to nothing, the same answer a web
        // address gets.
        if (!assets.empty()) return assets.front().filePath;
    }
    return std::nullopt;
}

bool isSavableVideo(const std::string& url) {
    auto path = fileOf(url);
    return path && PhotoLibrary::shared().isVideoCompatible(*path);
}

// The system's activities keep the items they are handed.
class SystemActivity : public Activity {
public:
    // Has to be called before performActivity(), which in the classes below reads its items from
    // this copy.
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override { items_ = items; }

protected:
    std::vector<ActivityItem> items_;
};

class PostToWeiboActivity : public SystemActivity {
public:
    std::string activityType() const override { return ActivityType::PostToWeibo; }
    std::string activityTitle() const override { return "Weibo"; }
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const override {
        // Texts alone do not qualify; they go along with a picture or an address.
        return WeiboService::isWeiboAppInstalled() && (!picturesOf(items).empty() || !urlsOf(items).empty());
    }
    void performActivity() override {
        Journal::record("weibo", "system-post",
                        {{"texts", itemsOf<std::string>(items_)},
                         {"urls", urlsOf(items_)},
                         {"images", keepPictures("weibo", items_)}});
        activityDidFinish(true);
    }
};

class SaveToCameraRollActivity : public SystemActivity {
public:
    std::string activityType() const override { return ActivityType::SaveToCameraRoll; }
    std::string activityTitle() const override { return "Save to Photos"; }
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const override {
        // A picture is enough, so the URLs are examined for videos just when there is none.
        if (!picturesOf(items).empty()) return true;
        auto urls = urlsOf(items);
        return std::any_of(urls.begin(), urls.end(), isSavableVideo);
    }
    void performActivity() override {
        // Every picture and video goes in; the activity completes when all were written.
        struct State {
            int left = 0;
            bool allWritten = true;
            std::vector<std::string> urls;
        };
        auto state = std::make_shared<State>();
        // Called once per write. With two pictures and a video the count goes 3, 2, 1, 0, and the
        // last call records the result and ends the activity. A failed write does not stop the
        // others; it turns the final result to false, and the journal still lists the URLs that
        // were written. The count is a plain int, so these callbacks must not run at the same
        // time.
        auto done = [this, state](std::optional<std::string> url, std::optional<Error>) {
            if (url)
                state->urls.push_back(*url);
            else
                state->allWritten = false;
            if (--state->left > 0) return;
            Journal::record(kService, "saved", {{"assetURLs", state->urls}});
            activityDidFinish(state->allWritten);
        };
        // Writes are collected first and started later. If each were started as it was found, a
        // callback that came at once would see an unfinished count and could end the activity
        // early.
        std::vector<std::function<void()>> writes;
        for (const auto& p : picturesOf(items_))
            writes.push_back([p, done] { PhotoLibrary::shared().writeImage(p->bitmap(), nullptr, done); });
        for (const auto& url : urlsOf(items_))
            if (isSavableVideo(url)) {
                // Relies on isSavableVideo(), which has just resolved the same URL to a file.
                std::string path = *fileOf(url);
                writes.push_back([path, done] { PhotoLibrary::shared().writeVideo(path, done); });
            }
        state->left = static_cast<int>(writes.size());
        // With nothing to write no callback would ever come, so the activity must be ended here or
        // the sheet would never complete.
        if (writes.empty()) return activityDidFinish(false);
        for (auto& w : writes) w();
    }
};

class CopyToPasteboardActivity : public SystemActivity {
public:
    std::string activityType() const override { return ActivityType::CopyToPasteboard; }
    std::string activityTitle() const override { return "Copy"; }
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const override { return !items.empty(); }
    void performActivity() override {
        // Null pictures are described too, so the entry reflects the items exactly as they were
        // handed over.
        Journal::record("pasteboard", "copy", {{"items", describeItems(items_)}});
        activityDidFinish(true);
    }
};

class MailActivity : public SystemActivity {
public:
    std::string activityType() const override { return ActivityType::Mail; }
    std::string activityTitle() const override { return "Mail"; }
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const override { return !items.empty(); }
    void performActivity() override {
        // Texts become the body and pictures the attachments. Addresses are listed as they are,
        // without their files being copied.
        Journal::record("mail", "compose",
                        {{"body", itemsOf<std::string>(items_)},
                         {"urls", urlsOf(items_)},
                         {"attachments", keepPictures("mail", items_)}});
        activityDidFinish(true);
    }
};

}  // namespace

ActivityViewController::ActivityViewController(std::vector<ActivityItem> items,
                                               std::vector<std::shared_ptr<Activity>> applicationActivities)
    : items_(std::move(items)), applicationActivities_(std::move(applicationActivities)) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

ActivityViewController::~ActivityViewController() = default;

// Decides once what the sheet offers: system activities in a fixed order, then the app's. Later
// changes to excludedActivityTypes have no effect, so it must be set before the view loads or
// offeredActivityTypes() is called.
void ActivityViewController::chooseActivities() {
    if (chosen_) return;
    chosen_ = true;
    std::vector<std::shared_ptr<Activity>> system = {
        std::make_shared<PostToWeiboActivity>(), std::make_shared<SaveToCameraRollActivity>(),
        std::make_shared<CopyToPasteboardActivity>(), std::make_shared<MailActivity>()};
    for (auto& a : system) {
        const auto type = a->activityType();
        // The exclusions are checked for system activities; the app's own are not compared with
        // them.
        if (std::find(excludedActivityTypes.begin(), excludedActivityTypes.end(), type) != excludedActivityTypes.end())
            continue;
        if (a->canPerformWithActivityItems(items_)) offered_.push_back(a);
    }
    for (auto& a : applicationActivities_)
        if (a && a->canPerformWithActivityItems(items_)) offered_.push_back(a);
}

// Can be called before the view exists, but doing so fixes the choice.
std::vector<std::string> ActivityViewController::offeredActivityTypes() {
    chooseActivities();
    std::vector<std::string> out;
    for (auto& a : offered_) out.push_back(a->activityType());
    return out;
}

void ActivityViewController::loadView() {
    chooseActivities();
    const Size screen = Screen::bounds();
    auto root = std::make_shared<View>(Rect{0, 0, screen.width, screen.height});
    root->setBackgroundColor(Color::white(0, 0.4));
    setView(root);

    // Four activities a row: an icon of 60 points with its title under it; Cancel below them.
    const double cell = screen.width / 4, iconSide = 60, rowHeight = 100, cancelHeight = 57;
    // Rounds up to whole rows: five activities give (5 + 3) / 4 = 2 rows, and the panel is then 16
    // + 200 + 8 + 57 + 8 = 289 points high.
    const std::size_t rows = offered_.empty() ? 0 : (offered_.size() + 3) / 4;
    const double panelHeight = 16 + rows * rowHeight + 8 + cancelHeight + 8;
    auto panel = std::make_shared<View>(Rect{0, screen.height - panelHeight, screen.width, panelHeight});
    panel->setBackgroundColor(Color::white(0.95, 1));
    panel->setAccessibilityIdentifier("activity.panel");
    root->addSubview(panel);

    // The buttons belong to this controller's view, so a strong pointer in their actions would
    // form a cycle and keep the controller alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        const auto& activity = offered_[i];
        const std::string type = activity->activityType();
        // On a screen 320 points wide a cell is 80. Item 5 falls in column 1 of row 1, at x 80 and
        // y 116, and its icon is centred from x 90.
        const double x = (i % 4) * cell, y = 16 + (i / 4) * rowHeight;
        auto button = std::make_shared<Button>(ButtonType::Custom, Rect{x + (cell - iconSide) / 2, y, iconSide, iconSide});
        button->setAccessibilityIdentifier("activity." + type);
        button->setAccessibilityLabel(activity->activityTitle());
        button->layer().setCornerRadius(12);
        button->setClipsToBounds(true);
        if (auto image = activity->activityImage()) {
            button->setImage(image);
        } else {
            // The system's activities draw as a plain tile with their first letter.
            button->setBackgroundColor(Color::white(1, 1));
            button->setTitle(activity->activityTitle().substr(0, 1));
            button->setTitleColor(Color::rgb255(0, 122, 255));
            button->titleLabel().setFont(Font::boldSystemFont(24));
        }
        button->addAction(TouchUpInside, [weak, type](Control&) {
            // The cast holds because the weak pointer was taken from this very object.
            if (auto self = weak.lock()) static_cast<ActivityViewController*>(self.get())->performActivityOfType(type);
        });
        panel->addSubview(button);
        auto title = std::make_shared<Label>();
        title->setText(activity->activityTitle());
        title->setFont(Font::systemFont(11));
        title->setTextColor(Color::darkGrayColor());
        title->setTextAlignment(TextAlignment::Center);
        title->setNumberOfLines(2);
        // The title ends 94 points below the top of its row (60 + 4 + 30), so it stays clear of
        // the next row at 100.
        title->setFrame({x + 2, y + iconSide + 4, cell - 4, 30});
        panel->addSubview(title);
    }
    auto cancel = std::make_shared<Button>(ButtonType::Custom,
                                           Rect{8, panelHeight - cancelHeight - 8, screen.width - 16, cancelHeight});
    cancel->setTitle("Cancel");
    cancel->setTitleColor(Color::rgb255(0, 122, 255));
    cancel->titleLabel().setFont(Font::boldSystemFont(20));
    cancel->setBackgroundColor(Color::white(1, 1));
    cancel->layer().setCornerRadius(12);
    cancel->setAccessibilityIdentifier("activity.cancel");
    cancel->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) static_cast<ActivityViewController*>(self.get())->cancel();
    });
    panel->addSubview(cancel);
}

void ActivityViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The view can appear more than once, for example after something that covered it goes away;
    // the presentation is recorded the first time.
    if (presented_) return;
    presented_ = true;
    Journal::record(kService, "present",
                    {{"items", describeItems(items_)}, {"excluded", excludedActivityTypes}, {"offered", offeredActivityTypes()}});
}

void ActivityViewController::performActivityOfType(const std::string& type) {
    // Set by a pick or a cancel, so a second tap while the sheet is being dismissed does nothing.
    if (picked_) return;
    // The first match wins, so two activities with the same type would both lead to the earlier
    // one. An unknown type returns before picked_ is set and leaves the sheet usable.
    auto it = std::find_if(offered_.begin(), offered_.end(), [&](auto& a) { return a->activityType() == type; });
    if (it == offered_.end()) return;
    picked_ = true;
    std::shared_ptr<Activity> activity = *it;
    // The controller must be owned by a shared_ptr, or shared_from_this throws.
    auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    Journal::record(kService, "perform", {{"activityType", type}});
    activity->prepareWithActivityItems(items_);
    // The handler holds the sheet, and the sheet holds the activity through offered_, so both stay
    // alive while the activity works, even after the sheet is dismissed. The cycle ends when
    // activityDidFinish() moves the handler out; an activity that never calls it keeps both in
    // memory.
    activity->setFinishHandler([self, type](bool completed) { self->complete(type, completed); });
    auto perform = [activity] { activity->performActivity(); };
    // When presented, the activity starts from the dismissal's completion, so it can present
    // something of its own. Otherwise it runs at once.
    if (presentingViewController())
        dismissViewController(true, perform);
    else
        perform();
}

void ActivityViewController::cancel() {
    if (picked_) return;
    picked_ = true;
    auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    // An empty type tells the handlers that the user cancelled, as opposed to an activity that
    // ended with false.
    auto done = [self] { self->complete(std::nullopt, false); };
    if (presentingViewController())
        dismissViewController(true, done);
    else
        done();
}

void ActivityViewController::complete(std::optional<std::string> type, bool completed) {
    Journal::record(kService, "complete",
                    {{"activityType", type ? nlohmann::json(*type) : nullptr}, {"completed", completed}});
    auto self = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    // The journal entry is written at once, but the handlers run in a later turn of the main loop,
    // after the activity's finishing call has returned. The captured pointer keeps the sheet alive
    // until then.
    RunLoop::main().post([self, type, completed] {
        // The handlers are looked up when the block runs, so one set or cleared after the post
        // still counts. Both are called if both are set, this one first.
        if (self->completionHandler) self->completionHandler(type, completed);
        // The empty list and nullopt are fixed: no returned items or error are passed on, even
        // when the activity failed.
        if (self->completionWithItemsHandler) self->completionWithItemsHandler(type, completed, {}, std::nullopt);
    });
}

}  // namespace platform

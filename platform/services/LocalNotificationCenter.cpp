/*
 * Keeps scheduled notifications in memory and in a JSON state file, with one main-loop timer for
 * each that waits. The constructor loads the file and sets the timers again; scheduling and
 * cancelling change list, timers and file under one mutex. When a timer runs, fire() looks the
 * notification up by identifier, moves or removes it, and then hands it to the receive handler or
 * records it as presented. Journal entries and the handler call happen outside the lock in fire().
 */
#include "platform/services/LocalNotificationCenter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/Data.h"
#include "platform/Home.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/SharedSlot.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kNotificationsService = "local-notifications";

std::int64_t millis(SystemTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The form used both in the state file and in the "schedule" journal entry. The date is in
// milliseconds since 1970 and the interval in seconds; fromJson has to read the same units.
nlohmann::json toJson(const LocalNotification& n) {
    nlohmann::json j = {{"identifier", n.identifier},     {"fireDate", millis(n.fireDate)},
                        {"timeZone", n.timeZone},         {"repeatInterval", n.repeatInterval.count()},
                        {"alertBody", n.alertBody},       {"soundName", n.soundName},
                        {"userInfo", n.userInfo}};
    // Null stands for "leave the badge alone", which is different from 0, a badge number that
    // clears it.
    j["badgeNumber"] = n.badgeNumber ? nlohmann::json(*n.badgeNumber) : nlohmann::json();
    return j;
}

// Gives nothing for an entry without a text identifier or a whole-number date; load() then drops
// that entry and goes on with the next.
std::optional<LocalNotification> fromJson(const nlohmann::json& j) {
    if (!j.is_object() || !j.contains("identifier") || !j["identifier"].is_string() || !j.contains("fireDate") ||
        !j["fireDate"].is_number_integer())
        return std::nullopt;
    LocalNotification n;
    n.identifier = j["identifier"].get<std::string>();
    n.fireDate = SystemTime(std::chrono::milliseconds(j["fireDate"].get<std::int64_t>()));
    n.timeZone = j.value("timeZone", "");
    // Taken as a JSON value first, so an interval that is not a whole number counts as 0 and the
    // notification fires once.
    auto rep = j.value("repeatInterval", nlohmann::json(0));
    n.repeatInterval = std::chrono::seconds(rep.is_number_integer() ? rep.get<std::int64_t>() : 0);
    n.alertBody = j.value("alertBody", "");
    n.soundName = j.value("soundName", "");
    if (j.contains("badgeNumber") && j["badgeNumber"].is_number_integer()) n.badgeNumber = j["badgeNumber"].get<int>();
    n.userInfo = j.value("userInfo", nlohmann::json());
    return n;
}

}  // namespace

// The mutex guards the fields below it. The presented list, the timers and the handler live in
// memory only and are not part of the state file.
struct LocalNotificationCenter::Impl {
    mutable std::mutex mutex;
    std::string path;
    std::vector<LocalNotification> scheduled;
    std::vector<LocalNotification> presented;
    std::map<std::string, RunLoop::TimerId> timers;
    int types = 0;
    int badge = 0;
    std::uint64_t nextId = 1;
    Handler handler;

    // The state the phone keeps for the app: scheduled notifications, badge and settings.
    void saveLocked() {
        // Rewrites the whole state after a change. The caller holds the mutex, because the lists
        // and numbers are read here without taking it.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& n : scheduled) list.push_back(toJson(n));
        nlohmann::json state = {{"scheduled", list}, {"badge", badge}, {"types", types}, {"nextId", nextId}};
        if (!writeFileAtomically(path, dataFromString(state.dump())))
            Log::write("local notifications: cannot keep state in " + path);
    }

    // Runs in the constructor, before timers exist. A missing file leaves the defaults; a file
    // that is not a JSON object is logged and treated the same.
    void load() {
        auto bytes = readFile(path);
        if (!bytes) return;
        auto state = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (!state.is_object()) {
            Log::write("local notifications: unreadable state " + path + ", starting empty");
            return;
        }
        if (auto l = state.find("scheduled"); l != state.end() && l->is_array()) {
            for (const auto& j : *l) {
                if (auto n = fromJson(j)) scheduled.push_back(std::move(*n));
            }
        }
        // A missing number, or one that is not whole, reads as 0.
        auto num = [&](const char* key) {
            auto it = state.find(key);
            return it != state.end() && it->is_number_integer() ? it->template get<std::int64_t>() : std::int64_t{0};
        };
        badge = static_cast<int>(num("badge"));
        types = static_cast<int>(num("types"));
        // Identifiers count from 1, so a missing or zero counter starts there. Keeping the counter
        // across launches stops a new notification from getting the identifier of one that is
        // still scheduled.
        nextId = static_cast<std::uint64_t>(std::max<std::int64_t>(1, num("nextId")));
    }
};

LocalNotificationCenter& LocalNotificationCenter::shared() {
    return *sharedSlot<LocalNotificationCenter>().get([] { return std::make_shared<LocalNotificationCenter>(); });
}

void LocalNotificationCenter::resetShared() {
    sharedSlot<LocalNotificationCenter>().reset();
}

LocalNotificationCenter::LocalNotificationCenter() : impl_(std::make_unique<Impl>()) {
    fs::path dir = fs::path(Home::root()) / "Library" / "LocalNotifications";
    std::error_code ec;
    fs::create_directories(dir, ec);
    impl_->path = (dir / "state.json").string();
    impl_->load();
    // The timers are set from a copy, so the lock is not held while the loop takes them.
    std::vector<LocalNotification> pending;
    {
        std::lock_guard lock(impl_->mutex);
        pending = impl_->scheduled;
    }
    for (const auto& n : pending) {
        // Notifications whose date passed while the app was not running fire at once.
        auto delay = std::chrono::duration_cast<RunLoop::Duration>(n.fireDate - WallClock::now());
        std::string id = n.identifier;
        auto timer = RunLoop::main().postAfter(delay, [this, id] { fire(id); });
        std::lock_guard lock(impl_->mutex);
        impl_->timers[id] = timer;
    }
}

LocalNotificationCenter::~LocalNotificationCenter() {
    // The timer callbacks hold a plain pointer to this centre and must not run after it is gone.
    for (const auto& [id, timer] : impl_->timers) RunLoop::main().cancel(timer);
}

void LocalNotificationCenter::registerSettings(int types, const nlohmann::json& categories) {
    Journal::record(kNotificationsService, "register-settings", {{"types", types}, {"categories", categories}});
    std::lock_guard lock(impl_->mutex);
    impl_->types = types;
    impl_->saveLocked();
}

int LocalNotificationCenter::registeredTypes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->types;
}

// Stores the notification under a new identifier, replacing whatever the caller put there, and
// saves it before the timer is set. The first one on a fresh state is "local-notification-1".
std::string LocalNotificationCenter::schedule(LocalNotification n) {
    std::string id;
    RunLoop::Duration delay;
    {
        std::lock_guard lock(impl_->mutex);
        id = "local-notification-" + std::to_string(impl_->nextId++);
        n.identifier = id;
        delay = std::chrono::duration_cast<RunLoop::Duration>(n.fireDate - WallClock::now());
        impl_->scheduled.push_back(n);
        impl_->saveLocked();
    }
    Journal::record(kNotificationsService, "schedule", toJson(n));
    auto timer = RunLoop::main().postAfter(delay, [this, id] { fire(id); });
    std::lock_guard lock(impl_->mutex);
    impl_->timers[id] = timer;
    return id;
}

std::vector<LocalNotification> LocalNotificationCenter::scheduled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->scheduled;
}

void LocalNotificationCenter::cancel(const LocalNotification& n) {
    Journal::record(kNotificationsService, "cancel", {{"identifier", n.identifier}});
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->scheduled;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.identifier == n.identifier; });
    // The request is in the journal by now even when the identifier is unknown; nothing else
    // changes then.
    if (it == list.end()) return;
    list.erase(it);
    if (auto t = impl_->timers.find(n.identifier); t != impl_->timers.end()) {
        RunLoop::main().cancel(t->second);
        impl_->timers.erase(t);
    }
    impl_->saveLocked();
}

void LocalNotificationCenter::cancelAll() {
    Journal::record(kNotificationsService, "cancel-all");
    std::lock_guard lock(impl_->mutex);
    for (const auto& [id, timer] : impl_->timers) RunLoop::main().cancel(timer);
    // Badge, registered types and the identifier counter are kept, so later notifications go on
    // counting.
    impl_->timers.clear();
    impl_->scheduled.clear();
    impl_->saveLocked();
}

int LocalNotificationCenter::badgeNumber() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->badge;
}

void LocalNotificationCenter::setBadgeNumber(int number) {
    Journal::record(kNotificationsService, "badge", {{"number", number}});
    std::lock_guard lock(impl_->mutex);
    // Negative numbers are stored as 0, while the journal entry above shows the number as it was
    // asked for.
    impl_->badge = number < 0 ? 0 : number;
    impl_->saveLocked();
}

void LocalNotificationCenter::setReceiveHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

std::vector<LocalNotification> LocalNotificationCenter::presented() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->presented;
}

// Runs when a notification's timer is due. The decision is made and saved under the lock, on a
// copy; journal and handler follow after it is released.
void LocalNotificationCenter::fire(const std::string& identifier) {
    LocalNotification n;
    Handler handler;
    bool alert = false, badge = false;
    {
        std::lock_guard lock(impl_->mutex);
        auto& list = impl_->scheduled;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.identifier == identifier; });
        // This timer has run, so its entry goes even if the notification was cancelled meanwhile,
        // in which case the next line ends the call.
        impl_->timers.erase(identifier);
        if (it == list.end()) return;
        // Copied before the date moves on, so the receiver sees the date that has just fired.
        n = *it;
        if (n.repeatInterval.count() > 0) {
            it->fireDate += n.repeatInterval;
            std::string id = identifier;
            // The next date is one interval after this one on the loop's clock.
            impl_->timers[id] = RunLoop::main().postAfter(
                std::chrono::duration_cast<RunLoop::Duration>(n.repeatInterval), [this, id] { fire(id); });
        } else {
            list.erase(it);
        }
        handler = impl_->handler;
        // Without a handler the system presents it. With types = 5 (Badge and Alert) the text is
        // shown and a given badge number is taken over; with types = 0 it still joins the
        // presented list, but with no alert text in the journal and the badge unchanged.
        if (!handler) {
            alert = (impl_->types & Alert) && !n.alertBody.empty();
            badge = (impl_->types & Badge) && n.badgeNumber.has_value();
            if (badge) impl_->badge = *n.badgeNumber;
            impl_->presented.push_back(n);
        }
        impl_->saveLocked();
    }
    if (handler) {
        Journal::record(kNotificationsService, "receive", {{"identifier", n.identifier}, {"userInfo", n.userInfo}});
        // Called without the lock, because the handler may well schedule or cancel from here and
        // the mutex is not recursive.
        handler(n);
    } else {
        Journal::record(kNotificationsService, "present",
                        {{"identifier", n.identifier}, {"alert", alert ? n.alertBody : ""}, {"badge", badge}});
    }
}

}  // namespace platform

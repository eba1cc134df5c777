/*
 * Supplies position fixes to a delegate on the main loop, from a replayed list or from a gpsd on
 * the local machine. A manager picks a provider when updates start and hands it a sink; each fix
 * or error passes through the sink into a task on the main loop, which finds the manager and its
 * delegate again before calling them. Authorization, the services switch and the provider factory
 * are process-wide and guarded by one mutex, while each manager keeps its own provider and running
 * flag. The gpsd source reads on its own thread, so that thread must be joined before its state
 * goes away.
 */
#include "platform/net/Location.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/SharedState.h"
#include "platform/Shutdown.h"
#include "platform/net/NetworkMap.h"

#include <gps.h>

namespace platform {

namespace {

// State common to all managers, read and written under its mutex. The weak pointers let a status
// change reach each living manager without keeping any of them alive.
struct Settings {
    std::mutex mutex;
    std::optional<bool> servicesEnabled;
    int status = kLocationNotDetermined;
    int answer = kLocationAuthorizedWhenInUse;
    LocationManager::ProviderFactory factory;
    std::vector<std::weak_ptr<LocationManager::Shared>> managers;
};
Settings& settings() {
    static Settings s;
    static const bool enlisted = (SharedState::enlist(&s, [] { LocationManager::resetShared(); }), true);
    (void)enlisted;
    return s;
}

std::unique_ptr<LocationProvider> defaultProvider() {
    // An empty variable counts as unset. A replay file that is named but yields no fixes gives no
    // provider at all, rather than falling back to gpsd.
    if (const char* replay = std::getenv("DASHCAM_LOCATION_REPLAY"); replay && *replay) {
        if (auto p = ReplayLocationProvider::fromFile(replay, std::chrono::seconds(1))) return p;
        Log::write(std::string("location: cannot read the replay file ") + replay);
        return nullptr;
    }
    if (GpsdLocationProvider::available()) return std::make_unique<GpsdLocationProvider>();
    return nullptr;
}

}  // namespace

// Held apart from the manager so that queued tasks and provider callbacks can keep a weak pointer
// to it. They then find out whether the manager is gone instead of holding a dangling reference.
struct LocationManager::Shared {
    LocationManager* owner = nullptr;
    Delegate* delegate = nullptr;
    std::unique_ptr<LocationProvider> provider;
    bool updating = false;
};

namespace {
// Runs fn with the manager and its delegate on the main loop, if both are still there.
void toDelegate(const std::weak_ptr<LocationManager::Shared>& weak,
                std::function<void(LocationManager&, LocationManager::Delegate&)> fn) {
    // The check runs when the task does, not when it is posted, so a delegate cleared or a manager
    // destroyed in between is simply not called.
    RunLoop::main().post([weak, fn = std::move(fn)] {
        auto s = weak.lock();
        if (s && s->owner && s->delegate) fn(*s->owner, *s->delegate);
    });
}
}  // namespace

LocationManager::LocationManager() : shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    std::lock_guard lock(settings().mutex);
    auto& list = settings().managers;
    // Entries of destroyed managers are dropped here, which keeps the list from growing as
    // managers come and go.
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    list.push_back(shared_);
}

LocationManager::~LocationManager() {
    stopUpdatingLocation();
    // A task that has already locked the shared state may keep it alive past this point, so the
    // pointers are cleared to show that the manager is gone.
    shared_->owner = nullptr;
    shared_->delegate = nullptr;
}

void LocationManager::setDelegate(Delegate* delegate) { shared_->delegate = delegate; }

void LocationManager::requestWhenInUseAuthorization() {
    int newStatus;
    {
        std::lock_guard lock(settings().mutex);
        // Only the first request has an effect: once the status is decided, by an answer or by a
        // setter, further requests return without calling the delegate.
        if (settings().status != kLocationNotDetermined) return;
        settings().status = settings().answer;
        newStatus = settings().status;
    }
    toDelegate(shared_, [newStatus](LocationManager& m, Delegate& d) { d.didChangeAuthorizationStatus(m, newStatus); });
}

void LocationManager::startUpdatingLocation() {
    if (shared_->updating) return;
    ProviderFactory factory;
    {
        std::lock_guard lock(settings().mutex);
        // The factory is copied and called after the lock is released. The mutex is not recursive,
        // so a factory that used one of the static settings methods would otherwise deadlock.
        factory = settings().factory;
    }
    shared_->provider = factory ? factory() : defaultProvider();
    shared_->updating = true;
    if (!shared_->provider) {
        // With no provider the failure is posted, not called directly, so the delegate never hears
        // of it from inside its own call to start.
        toDelegate(shared_, [](LocationManager& m, Delegate& d) {
            d.didFailWithError(m, Error{"platform.location", 0, "No source of locations is available"});
        });
        return;
    }
    // The provider belongs to the shared state and holds these callbacks; a strong pointer in them
    // would form a cycle and neither would be freed.
    std::weak_ptr<Shared> weak = shared_;
    shared_->provider->start(LocationProvider::Sink{
        [weak](const std::vector<Location>& fixes) {
            // The fixes are copied into the task because the reference lasts only for the
            // callback, which may be running on a provider's thread.
            toDelegate(weak, [fixes](LocationManager& m, Delegate& d) { d.didUpdateLocations(m, fixes); });
        },
        [weak](const Error& e) { toDelegate(weak, [e](LocationManager& m, Delegate& d) { d.didFailWithError(m, e); }); },
    });
}

void LocationManager::stopUpdatingLocation() {
    if (!shared_->updating) return;
    shared_->updating = false;
    if (shared_->provider) shared_->provider->stop();
    shared_->provider.reset();
}

bool LocationManager::isUpdating() const { return shared_->updating; }

// Takes the first source that decides: the explicit override, the services variable, a named
// replay file, then a live probe of gpsd. For the variable, "0" means off and any other non-empty
// text means on.
bool LocationManager::locationServicesEnabled() {
    {
        std::lock_guard lock(settings().mutex);
        if (settings().servicesEnabled) return *settings().servicesEnabled;
    }
    if (const char* env = std::getenv("DASHCAM_LOCATION_SERVICES"); env && *env) return std::string_view(env) != "0";
    if (const char* replay = std::getenv("DASHCAM_LOCATION_REPLAY"); replay && *replay) return true;
    return GpsdLocationProvider::available();
}

void LocationManager::setLocationServicesEnabled(std::optional<bool> on) {
    std::lock_guard lock(settings().mutex);
    settings().servicesEnabled = on;
}

int LocationManager::authorizationStatus() {
    std::lock_guard lock(settings().mutex);
    return settings().status;
}

void LocationManager::setAuthorizationStatus(int status) {
    std::vector<std::weak_ptr<Shared>> managers;
    {
        std::lock_guard lock(settings().mutex);
        // Setting the status it already has reports nothing. Otherwise the list is copied so that
        // posting happens outside the lock.
        if (settings().status == status) return;
        settings().status = status;
        managers = settings().managers;
    }
    for (auto& w : managers)
        toDelegate(w, [status](LocationManager& m, Delegate& d) { d.didChangeAuthorizationStatus(m, status); });
}

void LocationManager::setAuthorizationAnswer(int status) {
    std::lock_guard lock(settings().mutex);
    settings().answer = status;
}

void LocationManager::setProviderFactory(ProviderFactory factory) {
    std::lock_guard lock(settings().mutex);
    settings().factory = std::move(factory);
}

// Restores the defaults without telling any delegate, and leaves the managers' list and running
// providers as they are.
void LocationManager::resetShared() {
    std::lock_guard lock(settings().mutex);
    settings().servicesEnabled.reset();
    settings().status = kLocationNotDetermined;
    settings().answer = kLocationAuthorizedWhenInUse;
    settings().factory = nullptr;
}

// ---- replay

ReplayLocationProvider::ReplayLocationProvider(std::vector<Location> fixes, std::chrono::milliseconds interval,
                                               bool loop)
    : fixes_(std::move(fixes)), interval_(interval), loop_(loop) {}

ReplayLocationProvider::~ReplayLocationProvider() { stop(); }

std::unique_ptr<ReplayLocationProvider> ReplayLocationProvider::fromFile(const std::string& path,
                                                                         std::chrono::milliseconds interval,
                                                                         bool loop) {
    std::ifstream in(path);
    if (!in) return nullptr;
    std::vector<Location> fixes;
    std::string line;
    while (std::getline(in, line)) {
        // Cuts the comment off first, so a line holding only a comment is then skipped as blank.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        Location l;
        if (!(fields >> l.latitude >> l.longitude)) continue;
        // "48.1,11.5,13" gives a speed of 13, and "48.1,11.5" gives -1, meaning not known. The
        // explicit -1 matters for text that is no number, since a failed read stores 0.
        if (!(fields >> l.speed)) l.speed = -1;
        fixes.push_back(l);
    }
    if (fixes.empty()) return nullptr;
    return std::make_unique<ReplayLocationProvider>(std::move(fixes), interval, loop);
}

// Restarting cancels the old timer and plays from the first fix again. The first fix is delivered
// inside this call, before the timer exists.
void ReplayLocationProvider::start(Sink sink) {
    stop();
    sink_ = std::move(sink);
    next_ = 0;
    step();
    // The timer's callback holds a bare pointer to this object, which is why the destructor calls
    // stop().
    if (!fixes_.empty()) timer_ = RunLoop::main().every(interval_, [this] { step(); });
}

void ReplayLocationProvider::stop() {
    if (timer_) RunLoop::main().cancel(timer_);
    timer_ = 0;
}

// Delivers one fix per call. With three fixes and no loop, start() sends the first, two ticks send
// the others, and the third tick finds next_ at 3 and cancels the timer; with loop it wraps to 0
// and sends the first again.
void ReplayLocationProvider::step() {
    if (next_ >= fixes_.size()) {
        if (!loop_ || fixes_.empty()) {
            stop();
            return;
        }
        next_ = 0;
    }
    Location fix = fixes_[next_++];
    if (sink_.didUpdate) sink_.didUpdate({fix});
}

// ---- gpsd

struct GpsdLocationProvider::Impl {
    // Atomic because the owner clears it while the reader thread tests it.
    std::atomic<bool> running{false};
    std::thread thread;

    // The reader leaves within one wait for gpsd (0.2 s).
    void stopReader() {
        running = false;
        // Joinable is tested because stopping is allowed before any start and more than once.
        if (thread.joinable()) thread.join();
    }
};

namespace {

// The providers alive: their readers are stopped and joined at the process's orderly end, even
// when a provider's owner outlives it.
struct GpsdReaders {
    std::mutex mutex;
    std::set<GpsdLocationProvider::Impl*> live;
};

// The first use registers one shutdown action that covers every provider, including those created
// later.
GpsdReaders& gpsdReaders() {
    // Never destroyed: a provider may go during static destruction.
    static auto* readers = [] {
        auto* r = new GpsdReaders();
        Shutdown::atShutdown("gpsd readers", [r] {
            // Holding the mutex during the joins keeps a destructor on another thread from freeing
            // an Impl that this loop is using.
            std::lock_guard lock(r->mutex);
            for (auto* impl : r->live) impl->stopReader();
        });
        return r;
    }();
    return *readers;
}

}  // namespace

GpsdLocationProvider::GpsdLocationProvider() : impl_(std::make_unique<Impl>()) {
    auto& readers = gpsdReaders();
    std::lock_guard lock(readers.mutex);
    readers.live.insert(impl_.get());
}

GpsdLocationProvider::~GpsdLocationProvider() {
    auto& readers = gpsdReaders();
    // Stopping and erasing happen under one lock, so the shutdown action meets this Impl either
    // whole or not at all.
    std::lock_guard lock(readers.mutex);
    impl_->stopReader();
    readers.live.erase(impl_.get());
}

// Probes by opening a TCP connection and closing it at once, without exchanging data. A result
// from checkTarget that tests true ends the probe before a socket is made.
bool GpsdLocationProvider::available() {
    if (NetworkMap::checkTarget(Endpoint{"127.0.0.1", 2947}, "gpsd")) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(2947);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

void GpsdLocationProvider::start(Sink sink) {
    // Joins any earlier reader first, since assigning to a std::thread that is still joinable
    // terminates the process.
    stop();
    if (Shutdown::hasBegun()) return;  // the process is ending: no new reader
    // Set before the thread is launched; otherwise the reader could test it too early and leave
    // its loop at once.
    impl_->running = true;
    // The bare Impl pointer stays valid because the destructor joins the thread before impl_ is
    // released.
    impl_->thread = std::thread([impl = impl_.get(), sink = std::move(sink)] {
        gps_data_t data{};
        if (gps_open("127.0.0.1", "2947", &data) != 0) {
            if (sink.didFail) sink.didFail(Error{"platform.location", 1, "Cannot reach gpsd"});
            return;
        }
        gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
        while (impl->running) {
            // The wait is in microseconds, so the running flag is tested again at least every 0.2
            // s even when gpsd is silent.
            if (!gps_waiting(&data, 200000)) continue;
            if (gps_read(&data, nullptr, 0) == -1) {
                if (sink.didFail) sink.didFail(Error{"platform.location", 2, "gpsd closed the connection"});
                break;
            }
            // Reports without a position, or without at least a two-dimensional fix, are read and
            // passed over.
            if ((data.set & LATLON_SET) && data.fix.mode >= MODE_2D) {
                Location l;
                l.latitude = data.fix.latitude;
                l.longitude = data.fix.longitude;
                // gpsd marks unknown values as not-a-number. They become 0 for altitude and
                // accuracy, and -1 for speed and course, so no NaN from these four fields reaches
                // the delegate.
                l.altitude = std::isfinite(data.fix.altitude) ? data.fix.altitude : 0;
                l.speed = std::isfinite(data.fix.speed) ? data.fix.speed : -1;
                l.course = std::isfinite(data.fix.track) ? data.fix.track : -1;
                l.horizontalAccuracy = std::isfinite(data.fix.eph) ? data.fix.eph : 0;
                if (sink.didUpdate) sink.didUpdate({l});
            }
        }
        gps_stream(&data, WATCH_DISABLE, nullptr);
        gps_close(&data);
    });
}

void GpsdLocationProvider::stop() { impl_->stopReader(); }

}  // namespace platform

/*
 * Keeps the latest speed and position from the location callbacks and sends the speed from a
 * repeating timer on the main run loop. The two halves start separately and meet only in the
 * stored fields, so a step that runs before any location arrives sends -1. A lost connection ends
 * the sending from within sendStep, while stopSendGPSData ends it on request and hands the
 * connection back to the heartbeat.
 */
#include "link/DDGPSSender.h"

#include "link/KSSocketServer.h"
#include "platform/RunLoop.h"
#include "platform/services/SharedSlot.h"

DDGPSSender& DDGPSSender::shareDDGpsSender() {
    // The constructor is private: the slot is given a made instance.
    return *platform::sharedSlot<DDGPSSender>().get([] { return std::shared_ptr<DDGPSSender>(new DDGPSSender()); });
}

void DDGPSSender::resetShared() { platform::sharedSlot<DDGPSSender>().reset(); }

DDGPSSender::~DDGPSSender() {
    if (timer_) platform::RunLoop::main().cancel(timer_);
    if (locationMgr_) locationMgr_->setDelegate(nullptr);
}

void DDGPSSender::startGPsMonitor() {
    // A new manager each time; the previous one and its updates end with it.
    locationMgr_ = std::make_unique<platform::LocationManager>();
    // The delegate is set before updates start, so the first location already reaches this object.
    locationMgr_->setDelegate(this);
    locationMgr_->setDesiredAccuracy(platform::LocationManager::kAccuracyBest);
    locationMgr_->setDistanceFilter(platform::LocationManager::kDistanceFilterNone);
    if (locationMgr_->canRequestWhenInUseAuthorization()) locationMgr_->requestWhenInUseAuthorization();
    if (platform::LocationManager::locationServicesEnabled()) locationMgr_->startUpdatingLocation();
}

void DDGPSSender::didUpdateLocations(platform::LocationManager&, const std::vector<platform::Location>& locations) {
    if (locations.empty()) return;
    const platform::Location& l = locations.front();
    // From metres per second to km/h: 10 gives 36. A speed of -1 gives -3, which sendStep turns
    // into -1.
    speed_ = int(l.speed * 3.6);  // truncated toward zero
    latitude_ = l.latitude;
    longitude_ = l.longitude;
    isGetGpsdata_ = true;
}

void DDGPSSender::didFailWithError(platform::LocationManager&, const platform::Error&) { speed_ = -1; }

void DDGPSSender::didChangeAuthorizationStatus(platform::LocationManager&, int status) { authorizationStatus_ = status; }

void DDGPSSender::startSynchronousGPSData() {
    // A second start would overwrite timer_ and leave the first timer running with no way to
    // cancel it.
    if (isSendGpsData_) return;
    isSendGpsData_ = true;
    // The first step right after the current callback, then one every two seconds.
    std::weak_ptr<bool> alive = alive_;
    // The destructor cancels the timer but not this posted step, so the step checks that the
    // object still exists and that sending was not stopped meanwhile.
    platform::RunLoop::main().post([this, alive] {
        if (!alive.expired() && isSendGpsData_) sendStep();
    });
    timer_ = platform::RunLoop::main().every(std::chrono::seconds(2), [this] { sendStep(); });
}

void DDGPSSender::stopSendGPSData() {
    isSendGpsData_ = false;
    if (timer_) platform::RunLoop::main().cancel(timer_);
    timer_ = 0;
    KSSocketServer::sharedSocketServer().startHeartBeat();
}

std::string DDGPSSender::speedMessage(int speed) {
    if (speed < 0) speed = -1;
    // The count is the number of characters in the speed, with the minus sign included: 7 gives
    // "02:001:7", 85 gives "02:002:85" and -1 gives "02:002:-1".
    int count = speed < 0 ? 2 : speed < 10 ? 1 : speed < 100 ? 2 : 3;
    return "02:00" + std::to_string(count) + ":" + std::to_string(speed);
}

void DDGPSSender::sendStep() {
    KSSocketServer& socket = KSSocketServer::sharedSocketServer();
    if (!socket.isConnected()) {
        // Sending does not resume by itself after a reconnect: clearing the flag lets
        // startSynchronousGPSData start it again.
        isSendGpsData_ = false;
        if (timer_) platform::RunLoop::main().cancel(timer_);
        timer_ = 0;
        return;
    }
    // From now on the speed message alone keeps the connection alive.
    if (socket.isHeartBeat()) socket.stopHeartBeat();
    if (speed_ < 0) speed_ = -1;
    if (auto d = delegate_.lock()) d->onGpsUpdate(speed_, latitude_, longitude_);
    socket.sendDataWithSocket(speedMessage(speed_));
}

/*
 * Gets one position from the platform: a start makes a fresh location manager with this object as
 * its delegate, and the first non-empty update, or an error, detaches it and then tells the weakly
 * held listener.
 */
#include "link/YYGPS.h"

YYGPS::~YYGPS() {
    if (locationManager_) locationManager_->stopUpdatingLocation();
    detach();
}

void YYGPS::startUpdate() { start(); }

void YYGPS::start() {
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        detach();
    }
    locationManager_ = std::make_unique<platform::LocationManager>();
    locationManager_->setDelegate(this);
    locationManager_->setDesiredAccuracy(platform::LocationManager::kAccuracyBest);
    locationManager_->startUpdatingLocation();
}

void YYGPS::detach() {
    if (locationManager_) locationManager_->setDelegate(nullptr);
}

void YYGPS::didChangeAuthorizationStatus(platform::LocationManager& m, int status) {
    if (status == platform::kLocationNotDetermined && m.canRequestWhenInUseAuthorization())
        m.requestWhenInUseAuthorization();
}

void YYGPS::didUpdateLocations(platform::LocationManager& m, const std::vector<platform::Location>& locations) {
    if (locations.empty()) return;
    // The last entry counts: of two positions the second is kept, converted to float.
    latitude_ = float(locations.back().latitude);
    longitude_ = float(locations.back().longitude);
    // Stop and detach come before the notice, so nothing more arrives here while the listener
    // runs.
    m.stopUpdatingLocation();
    detach();
    if (auto d = delegate_.lock()) d->gpsDidFinished(*this);
}

void YYGPS::didFailWithError(platform::LocationManager&, const platform::Error&) {
    detach();
    if (auto d = delegate_.lock()) d->gpsDidFail(*this);
}

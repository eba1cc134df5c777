/*
 * Declares a position reader that reports success or failure to a listener it does not own.
 */
#pragma once
#include <memory>

#include "platform/net/Location.h"

class YYGPS;

class YYGPSDelegate {
public:
    virtual ~YYGPSDelegate() = default;
    virtual void gpsDidFinished(YYGPS& gps) = 0;
    virtual void gpsDidFail(YYGPS& gps) = 0;
};

// A one-shot location reader: the first position, then it stops.
class YYGPS : public platform::LocationManager::Delegate {
public:
    ~YYGPS() override;
    void startUpdate();

    float latitude() const { return latitude_; }
    float longitude() const { return longitude_; }
    void setDelegate(std::weak_ptr<YYGPSDelegate> delegate) { delegate_ = std::move(delegate); }

    void didUpdateLocations(platform::LocationManager&, const std::vector<platform::Location>& locations) override;
    void didFailWithError(platform::LocationManager&, const platform::Error&) override;
    void didChangeAuthorizationStatus(platform::LocationManager&, int status) override;

private:
    void start();
    void detach();
    // Both stay 0 until an update brings a position; a failure leaves the earlier values.
    float latitude_ = 0;
    float longitude_ = 0;
    // Weak, so the reader does not keep its listener alive; once that has expired, results are
    // stored but nobody is told.
    std::weak_ptr<YYGPSDelegate> delegate_;
    std::unique_ptr<platform::LocationManager> locationManager_;
};

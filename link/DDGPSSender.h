#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "link/DDSpeedDelegate.h"
#include "platform/net/Location.h"

// Follows the phone's location and, while the event socket is connected, sends the speed to
// the camera every two seconds ("02:00%d:%d"), in place of the socket's keep-alive.
class DDGPSSender : public platform::LocationManager::Delegate {
public:
    static DDGPSSender& shareDDGpsSender();
    // Tests: stops everything and drops the instance (before the main loop goes).
    static void resetShared();

    void startGPsMonitor();
    void startSynchronousGPSData();
    void stopSendGPSData();

    int speed() const { return speed_; }
    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    int authorizationStatus() const { return authorizationStatus_; }
    bool isSendGpsData() const { return isSendGpsData_; }
    bool isGetGpsdata() const { return isGetGpsdata_; }
    void setDelegate(std::weak_ptr<DDSpeedDelegate> delegate) { delegate_ = std::move(delegate); }

    // The speed message for a speed in km/h; a negative speed is sent as -1.
    static std::string speedMessage(int speed);

    void didUpdateLocations(platform::LocationManager&, const std::vector<platform::Location>& locations) override;
    void didFailWithError(platform::LocationManager&, const platform::Error&) override;
    void didChangeAuthorizationStatus(platform::LocationManager&, int status) override;

    ~DDGPSSender() override;

private:
    DDGPSSender() = default;
    void sendStep();

    bool isSendGpsData_ = false;
    bool isGetGpsdata_ = false;
    int authorizationStatus_ = 0;
    int speed_ = -1;
    std::weak_ptr<DDSpeedDelegate> delegate_;
    std::unique_ptr<platform::LocationManager> locationMgr_;
    double latitude_ = 0;
    double longitude_ = 0;
    std::uint64_t timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

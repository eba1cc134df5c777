#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace platform {

struct Location {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double altitude = 0;   // metres
    double speed = -1;     // metres per second; negative when not known
    double course = -1;    // degrees; negative when not known
    double horizontalAccuracy = 0;
};

// Authorization as the phone reports it.
enum LocationAuthorization {
    kLocationNotDetermined = 0,
    kLocationRestricted = 1,
    kLocationDenied = 2,
    kLocationAuthorizedAlways = 3,
    kLocationAuthorizedWhenInUse = 4,
};

// A source of position fixes. Callbacks may come on any thread; the manager moves them to
// the main loop.
class LocationProvider {
public:
    struct Sink {
        std::function<void(const std::vector<Location>&)> didUpdate;
        std::function<void(const Error&)> didFail;
    };
    virtual ~LocationProvider() = default;
    virtual void start(Sink sink) = 0;
    virtual void stop() = 0;
};

// Follows the phone's position, like the phone's location manager: a delegate, accuracy and
// distance settings, an authorization request, start and stop. Its delegate calls come on
// the main loop. The source of fixes comes from the provider factory: by default a replay of
// DASHCAM_LOCATION_REPLAY when set, else gpsd on this machine when one answers.
class LocationManager {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didUpdateLocations(LocationManager&, const std::vector<Location>&) {}
        virtual void didFailWithError(LocationManager&, const Error&) {}
        virtual void didChangeAuthorizationStatus(LocationManager&, int /*status*/) {}
    };

    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Not owned; the owner clears it (or destroys the manager) before going away.
    void setDelegate(Delegate* delegate);
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    double desiredAccuracy() const { return desiredAccuracy_; }
    double distanceFilter() const { return distanceFilter_; }
    static constexpr double kAccuracyBest = -1;
    static constexpr double kDistanceFilterNone = -1;

    bool canRequestWhenInUseAuthorization() const { return true; }
    // A not-yet-decided status becomes the platform's answer (authorized when in use unless
    // set otherwise); the delegate hears of the change.
    void requestWhenInUseAuthorization();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const;

    static bool locationServicesEnabled();
    static void setLocationServicesEnabled(std::optional<bool> on);  // nothing: the default
    static int authorizationStatus();
    // Tests: the status now, and the answer a request gets. Running managers report the change.
    static void setAuthorizationStatus(int status);
    static void setAuthorizationAnswer(int status);

    using ProviderFactory = std::function<std::unique_ptr<LocationProvider>()>;
    static void setProviderFactory(ProviderFactory factory);  // empty: the default
    // Tests: back to the environment's settings.
    static void resetShared();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    double desiredAccuracy_ = 0;
    double distanceFilter_ = 0;
};

// Plays a list of fixes on the main loop's clock, one every `interval` (the first at once),
// then stops. Tests and the demo use it.
class ReplayLocationProvider : public LocationProvider {
public:
    ReplayLocationProvider(std::vector<Location> fixes, std::chrono::milliseconds interval, bool loop = false);
    // A file of lines "latitude,longitude,speed" (speed in m/s; '#' starts a comment).
    static std::unique_ptr<ReplayLocationProvider> fromFile(const std::string& path, std::chrono::milliseconds interval,
                                                            bool loop = true);
    ~ReplayLocationProvider() override;
    void start(Sink sink) override;
    void stop() override;

private:
    void step();
    std::vector<Location> fixes_;
    std::chrono::milliseconds interval_;
    bool loop_;
    std::size_t next_ = 0;
    std::uint64_t timer_ = 0;
    Sink sink_;
};

// Fixes from a gpsd on this machine (localhost:2947), read on a thread of its own.
class GpsdLocationProvider : public LocationProvider {
public:
    GpsdLocationProvider();
    ~GpsdLocationProvider() override;
    void start(Sink sink) override;
    void stop() override;
    // Whether the library is built in and a gpsd answers.
    static bool available();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

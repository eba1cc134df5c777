#pragma once

// Told of every speed message just before it is written (the GPS test screen shows them).
class DDSpeedDelegate {
public:
    virtual ~DDSpeedDelegate() = default;
    // Speed in km/h (-1 unknown), latitude and longitude in degrees.
    virtual void onGpsUpdate(int speed, double latitude, double longitude) = 0;
};

#pragma once

// What the Bluetooth LE link tells its delegate.
class BLEDelegate {
public:
    virtual ~BLEDelegate() = default;
    virtual void bleDidDisconnect() = 0;
};

#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// A full-screen "not connected" overlay: a red message near the top, an optional hint under
// it, a large Wi-Fi button in the middle and a tutorial button near the bottom. The link-error
// type (0, 1 or 2) picks the message and the Wi-Fi button's pictures; the owner wires the buttons.
class KSCarCameraWifiErrorView : public platform::View {
public:
    explicit KSCarCameraWifiErrorView(const platform::Rect& frame);

    std::int64_t linkErrorType() const { return linkErrorType_; }
    // 0 not on the camera's Wi-Fi (one-line message and the hint), 1 tap to connect,
    // 2 connection failed; anything else looks as the overlay did when it was made.
    void setLinkErrorType(std::int64_t type);

    platform::Button& switchWiFiButton() const { return *switchWiFiButton_; }
    platform::Button& connectButton() const { return *connectButton_; }
    platform::Label& titleLabel() const { return *titleLabel_; }
    platform::Label& detailLabel() const { return *detailLabel_; }

private:
    void initUI();
    void setWiFiImages(bool retry);

    std::int64_t linkErrorType_ = 0;
    std::shared_ptr<platform::Button> switchWiFiButton_, connectButton_;
    std::shared_ptr<platform::Label> titleLabel_, detailLabel_;
};

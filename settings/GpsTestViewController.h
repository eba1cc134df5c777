#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/screens/DDBaseViewController.h"
#include "link/DDSpeedDelegate.h"

namespace platform {
class Label;
class TextView;
}  // namespace platform

// A diagnostic screen: the phone's position and speed as the speed sender reports them every
// two seconds over the connected event socket, and the list of speed messages sent to the
// camera (emptied after 100 lines). The screen keeps the phone awake until its back button.
class GpsTestViewController : public DDBaseViewController, public DDSpeedDelegate {
public:
    static constexpr int kMaxLines = 100;

    void viewDidLoad() override;
    void onGpsUpdate(int speed, double latitude, double longitude) override;
    void addMessage(const std::string& message);
    void baseNavLeftButtonPressed(platform::Button& sender) override;

    platform::Label& labelLatitude() const { return *labelLatitude_; }
    platform::Label& labelLongitude() const { return *labelLongitude_; }
    platform::Label& labelSpeed() const { return *labelSpeed_; }
    platform::TextView& textviewCommandList() const { return *textviewCommandList_; }
    std::int32_t commondLines() const { return commondLines_; }

private:
    std::shared_ptr<platform::Label> labelLatitude_, labelLongitude_, labelSpeed_;
    std::shared_ptr<platform::TextView> textviewCommandList_;
    std::int32_t commondLines_ = 0;
};

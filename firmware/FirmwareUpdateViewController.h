#pragma once
#include <memory>
#include <string>

#include "foundation/screens/DDBaseViewController.h"
#include "link/KSHTTPCommandServerDelegate.h"

namespace platform {
class Button;
class TextView;
}  // namespace platform

// The older firmware information screen: the camera's version, a sentence about the update
// with the downloaded release's notes, and an upload button offered only when the versions
// differ. Its creator sets both versions before the view loads. Camera-bound.
class FirmwareUpdateViewController : public DDBaseViewController, public KSHTTPCommandServerDelegate {
public:
    void setFirmwareVersion(std::string v) { firmwareVersion_ = std::move(v); }
    void setLastestFirmewareVersion(std::string v) { lastestFirmewareVersion_ = std::move(v); }
    const std::string& updateMessage() const { return updateMessage_; }
    bool isneedUpdate() const { return isneedUpdate_; }

    void viewDidLoad() override;
    bool isCameraBoundScreen() const override { return true; }

    void actionOnUpdate(platform::Button& sender);
    void onUpdateFinish();
    void httpRequestSuccessed(KSHTTPCommandSever&, const nlohmann::json&) override {}
    void httpRequestFaild(KSHTTPCommandSever&, long) override {}

private:
    std::string firmwareVersion_, lastestFirmewareVersion_, updateMessage_;
    bool isneedUpdate_ = false;
    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::Button> uploadButton_;
};

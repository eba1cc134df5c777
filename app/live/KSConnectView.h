#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class KSConnectLoadingAnimationImageView;

// The full-screen panel the live view lays over itself while the camera is not connected.
// It shows one of five connection states, each with its picture, text, main button and, in
// states 0, 2 and 4, an underlined link to the connection guide:
//   0 the phone is not on the camera's Wi-Fi      1 connecting (Wi-Fi name, animation)
//   2 the connection failed                       3 the link was cut
//   4 the camera is busy with an emergency recording
// The panel decides nothing and sends nothing: its owner sets the state and wires the two
// buttons. Geometry follows the screen: R = (H - 108) / 559 is its vertical unit.
class KSConnectView : public platform::View {
public:
    enum Status : std::int64_t {
        NeedSwitchWiFi = 0,
        Connecting = 1,
        ConnectFailed = 2,
        CutOff = 3,
        UrgentRecording = 4,
    };

    explicit KSConnectView(const platform::Rect& frame);
    ~KSConnectView() override;

    std::int64_t connectStatus() const { return connectStatus_; }
    // Lays the panel out for a state; a value outside 0-4 only clears the picture, the
    // buttons, the header picture and the coloured area's colour.
    void setConnectStatus(std::int64_t status);

    // The five layouts.
    void connectNeedSwitchWiFi();
    void connecting();
    void connectFailed();
    void connectCutOff();
    void connectUrgentRecording();
    // The layout the five share. Rectangles are in the control area's points; without a guide
    // title the guide link keeps its rectangle and title.
    void setConnectStatusWithDisplayLabelTitle(const std::string& displayText, const platform::PicturePtr& displayImage,
                                               const std::optional<std::string>& connectBtnTitle,
                                               const platform::Rect& connectBtnFrame,
                                               const platform::PicturePtr& connectBtnImageNor,
                                               const platform::PicturePtr& connectBtnImagePre,
                                               const std::optional<std::string>& guideBtnTitle,
                                               const platform::Rect& guideBtnFrame);

    platform::Button& connectBtn() const { return *connectBtn_; }
    platform::Button& guideBtn() const { return *guideBtn_; }
    platform::Label& titleLabel() const { return *titleLabel_; }
    platform::ImageView& titleImgView() const { return *titleImgView_; }
    platform::View& connectDisplayView() const { return *connectDisplayView_; }
    platform::View& connectControlView() const { return *connectControlView_; }
    KSConnectLoadingAnimationImageView& animationImgView() const { return *animationImgView_; }
    platform::Label& displayLabel() const { return *displayLabel_; }
    platform::ImageView& wifiRemindImgView() const { return *wifiRemindImgView_; }
    platform::Label& wifiRemindLabel() const { return *wifiRemindLabel_; }

private:
    void initConnectUI();
    // A main button rectangle of the natural size of its picture, centred, at a height.
    static platform::Rect centredButtonRect(const platform::PicturePtr& image, double y);
    // The guide link's rectangle: its measured title plus 15 points, centred, at a height.
    platform::Rect guideRect(const std::string& title, double y) const;
    // The three failed states share their look but the text, the picture and the guide.
    void layoutFailure(const std::string& textKey, const std::string& imageName, const std::string& buttonKey,
                       bool scaled, const std::optional<std::string>& guideKey);

    std::int64_t connectStatus_ = 0;
    std::shared_ptr<platform::Button> connectBtn_, guideBtn_;
    std::shared_ptr<platform::Label> titleLabel_, displayLabel_, wifiRemindLabel_;
    std::shared_ptr<platform::ImageView> titleImgView_, wifiRemindImgView_;
    std::shared_ptr<platform::View> connectDisplayView_, connectControlView_;
    std::shared_ptr<KSConnectLoadingAnimationImageView> animationImgView_;
};

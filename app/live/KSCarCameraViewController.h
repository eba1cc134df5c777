#pragma once
#include <memory>

#include "foundation/screens/KSTabBaseViewController.h"

// The live view: root of the camera tab. Nothing in the app talks to the camera before this
// screen is shown. It runs the connection sequence, plays the camera's RTSP stream into its
// render view, recovers the stream, and reacts to camera events, snapshots and prompts.
//
// Made with std::make_shared<KSCarCameraViewController>() (or create()).
class KSCarCameraViewController : public KSTabBaseViewController {
public:
    KSCarCameraViewController();
    ~KSCarCameraViewController() override;
    static std::shared_ptr<KSCarCameraViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::OrientationMaskPortrait; }
    bool showsLostLinkToast() const override { return false; }

    void showSelf() override {}
    void hideSelf() override {}
    // The root tab bar calls these when the user leaves the album tab; nothing to do.
    void comeBackFromAlbumIndex() {}
    void changeModeEndCallBack() {}
};

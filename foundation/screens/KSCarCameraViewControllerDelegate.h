#pragma once

// What the live view's settings button asks of whoever hosts it: open the camera settings.
class KSCarCameraViewControllerDelegate {
public:
    virtual ~KSCarCameraViewControllerDelegate() = default;
    virtual void clickOnSettingButton() = 0;
};

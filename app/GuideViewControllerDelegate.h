#pragma once

// Told by the first-run guide when the user presses its enter button.
class GuideViewControllerDelegate {
public:
    virtual ~GuideViewControllerDelegate() = default;
    virtual void guideDidFinishedShow() = 0;
};

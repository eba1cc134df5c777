#pragma once

class KSInstallGuidingView;

// Asked by the install-guide overlay to play the guide video.
class KSInstallGuidingViewDelegate {
public:
    virtual ~KSInstallGuidingViewDelegate() = default;
    virtual void playView(KSInstallGuidingView& view) = 0;
};

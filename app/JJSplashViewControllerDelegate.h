#pragma once

// Told by the splash screen when it closes.
class JJSplashViewControllerDelegate {
public:
    virtual ~JJSplashViewControllerDelegate() = default;
    virtual void splashViewControllerDidFinishedShow() = 0;
};

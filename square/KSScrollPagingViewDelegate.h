#pragma once

namespace platform {
class Button;
}

// Receives the taps of the banner carousel; the button's tag is the banner's index.
class KSScrollPagingViewDelegate {
public:
    virtual ~KSScrollPagingViewDelegate() = default;
    virtual void scrollPagingViewWithButtons(platform::Button& button) = 0;
};

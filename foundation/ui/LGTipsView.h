#pragma once
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class LGTipsView;

class LGTipsViewDelegate {
public:
    virtual ~LGTipsViewDelegate() = default;
    virtual void tipsView(LGTipsView&) {}
};

// A full-screen overlay that dims what is below and shows a small light card with an icon
// and a two-line message. It swallows every touch while shown. The card's size comes from
// the screen: two thirds of its width, 120/736 of its height.
class LGTipsView : public platform::View {
public:
    LGTipsView();
    explicit LGTipsView(const platform::Rect& frame);

    platform::Label& labelTip() const { return *labelTip_; }
    void setLabelTip(std::shared_ptr<platform::Label> label) { labelTip_ = std::move(label); }
    std::weak_ptr<LGTipsViewDelegate> delegate;

    // Hides (does not remove) every tips overlay standing directly in the main window, then
    // tells the delegate.
    void doubleTap();
    // Tells the delegate only.
    void miss();

    // The card (tests read its frame).
    platform::View& card() const { return *card_; }

private:
    void initView();
    std::shared_ptr<platform::Label> labelTip_;
    std::shared_ptr<platform::View> card_;
};

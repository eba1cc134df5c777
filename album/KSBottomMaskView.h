#pragma once
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

// The dark strip at the foot of a thumbnail, under its time text.
class KSBottomMaskView : public platform::View {
public:
    explicit KSBottomMaskView(const platform::Rect& frame = {});
    platform::ImageView& backgroundImageView() const { return *backgroundImageView_; }

private:
    std::shared_ptr<platform::ImageView> backgroundImageView_;
};

#pragma once
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The grey strip that asks the user to turn on location for the driver assistance: a pin
// picture ("gps") and one white line of text that shrinks to fit.
class KSGPSAuthorization : public platform::View {
public:
    explicit KSGPSAuthorization(const platform::Rect& frame);

    platform::ImageView& imageView() const { return *imageView_; }
    platform::Label& label() const { return *label_; }

private:
    void initUI();
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Label> label_;
};

#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Picture.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// Help for camera connection problems, made one of two ways: a pager of up to three pictures
// with a bar per picture under them, or the connection picture with a help button (error type
// 2: the camera is already connected to another phone, told by two lines instead of the
// picture). Main thread only.
class KSConnectionGuidingView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr std::int32_t kErrorConnectedElsewhere = 2;

    KSConnectionGuidingView(const platform::Rect& frame, const std::vector<platform::PicturePtr>& images);
    KSConnectionGuidingView(const platform::Rect& frame, std::int32_t errorType);

    void layoutSubViewsOfDisplayWithFrame(const platform::Rect& frame, std::int32_t errorType);
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    // The pager follows its swipes once the view is in a hierarchy.
    void didMoveToSuperview() override;
    // Paints bar n white and the others dark grey; only a bar that exists is painted.
    void showIndicatorAtIndex(std::int64_t index);

    std::int32_t errorType() const { return errorType_; }
    platform::ScrollView* guideScrollView() const { return guideScrollView_.get(); }
    const std::vector<std::shared_ptr<platform::View>>& indicatorArray() const { return indicatorArray_; }
    platform::ImageView* guideImageView() const { return guideImageView_.get(); }
    platform::Button* guideHelpBtn() const { return guideHelpBtn_.get(); }
    platform::Label* describeLabel() const { return describeLabel_.get(); }

private:
    std::int32_t errorType_ = 0;
    std::shared_ptr<platform::ScrollView> guideScrollView_;
    std::vector<std::shared_ptr<platform::View>> indicatorArray_;
    std::shared_ptr<platform::ImageView> guideImageView_;
    std::shared_ptr<platform::Button> guideHelpBtn_;
    std::shared_ptr<platform::Label> describeLabel_;
};

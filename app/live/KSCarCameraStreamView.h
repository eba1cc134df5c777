#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "media/KSVideoRenderView.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The view the live picture is drawn into (a render view of the media engine), with two
// overlays of its own: a default preview that covers it until the first picture, and a tip
// bar that slides up from its bottom edge after a snapshot was saved, with the snapshot's
// thumbnail and a button that opens it.
class KSCarCameraStreamView : public KSVideoRenderView {
public:
    using DetailBlock = std::function<void(const std::optional<platform::PhotoAsset>&)>;
    using HideBlock = std::function<void()>;
    static constexpr double kBarHeight = 53;
    static constexpr double kSlideDuration = 0.5;
    static constexpr double kShowDuration = 3.5;  // from the start of the slide in

    // A view with its renderer, or null when no OpenGL ES renderer can be made.
    static std::shared_ptr<KSCarCameraStreamView> initWithFrame(const platform::Rect& frame,
                                                                DetailBlock showImageDetailButtonTappedBlock,
                                                                HideBlock tipViewHideBlock);
    // For make_shared: check isValid() before drawing into it, as initWithFrame does.
    KSCarCameraStreamView(const platform::Rect& frame, DetailBlock showImageDetailButtonTappedBlock,
                          HideBlock tipViewHideBlock);
    ~KSCarCameraStreamView() override;

    // Takes the default preview away for good (nothing when it is gone already).
    void hideDefaultImage();
    // The tip bar's thumbnail shows the asset, 43 points high and as wide as its aspect asks;
    // the asset is kept for the detail block.
    void setSnapshotImage(const platform::PhotoAsset& asset);
    // Slides the bar in; it slides out 3.5 s after the start, and the hide block runs once it is gone.
    void showTipView();
    void hideTipView();
    void hideTipNotify();
    // The bar's button: the detail block gets the kept asset, and the bar slides out.
    void onShowImageDetailButton(platform::Button& button);

    platform::View& showImageDetailView() const { return *showImageDetailView_; }
    platform::ImageView& cameraImageView() const { return *cameraImageView_; }
    platform::Label& tipLabel() const { return *tipLabel_; }
    platform::Button& detailButton() const { return *detailButton_; }
    platform::ImageView& defaultPreView() const { return *defaultPreView_; }
    void layoutSubviews() override;
    const DetailBlock& showImageDetailButtonTappedBlock() const { return detailBlock_; }
    void setShowImageDetailButtonTappedBlock(DetailBlock block) { detailBlock_ = std::move(block); }
    const HideBlock& tipViewHideBlock() const { return hideBlock_; }
    void setTipViewHideBlock(HideBlock block) { hideBlock_ = std::move(block); }

private:
    void initBar();
    void layoutTipLabel();
    void moveBar(double y);

    std::optional<platform::PhotoAsset> alAsset_;
    std::shared_ptr<platform::View> showImageDetailView_;
    std::shared_ptr<platform::ImageView> cameraImageView_;
    std::shared_ptr<platform::Label> tipLabel_;
    std::shared_ptr<platform::Button> detailButton_;
    std::shared_ptr<platform::ImageView> defaultPreView_;
    DetailBlock detailBlock_;
    HideBlock hideBlock_;
};

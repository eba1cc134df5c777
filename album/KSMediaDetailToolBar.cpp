/*
 * Lays out three picture buttons in a bar of fixed height and turns their taps into calls of the
 * blocks given to the constructor. The stored media state goes out with a play tap but is not
 * changed by it: the owner acts on the block and then calls setMediaState, which also updates the
 * play button.
 */
#include "album/KSMediaDetailToolBar.h"

#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
constexpr double kBarHeight = 49;
constexpr double kMargin = 8;

std::shared_ptr<Button> toolButton(const char* normal, const char* other, unsigned otherState, const char* id) {
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setImage(Picture::named(normal));
    button->setImage(Picture::named(other), otherState);
    button->setAccessibilityIdentifier(id);
    return button;
}
}  // namespace

// The frame is worked out once from the screen size: 667 points high gives y = 667 - 49 - 64 =
// 554. The buttons must exist before the layoutSubviews call at the end, which uses them without a
// null check.
KSMediaDetailToolBar::KSMediaDetailToolBar(bool, Block downloadBlock, PlayBlock playBlock, Block deleteBlock)
    : View(Rect(0, Screen::bounds().height - kBarHeight - 64, Screen::bounds().width, kBarHeight)),
      downloadBlock_(std::move(downloadBlock)),
      playBlock_(std::move(playBlock)),
      deleteBlock_(std::move(deleteBlock)) {
    setBackgroundColor(Color::whiteColor());
    downLoadButton_ = toolButton("camera_video_download_normal", "camera_video_download_select", StateHighlighted,
                                 "toolbar.download");
    playButton_ = toolButton("car_camera_media_play", "car_camera_media_stop", StateSelected, "toolbar.play");
    deleteButton_ = toolButton("camera_loop_delete_normal", "camera_loop_delete_select", StateHighlighted, "toolbar.delete");
    // The buttons hold the bar weakly: the bar holds them.
    downLoadButton_->addAction(TouchUpInside, [this](Control&) { onDownloadButtonTapped(); });
    playButton_->addAction(TouchUpInside, [this](Control&) { onPlayButtonTapped(); });
    deleteButton_->addAction(TouchUpInside, [this](Control&) { onDeleteButtonTapped(); });
    addSubview(downLoadButton_);
    addSubview(playButton_);
    addSubview(deleteButton_);
    layoutSubviews();
}

void KSMediaDetailToolBar::layoutSubviews() {
    View::layoutSubviews();
    // All three have the download picture's size, centred vertically; 8 from the sides.
    auto picture = Picture::named("camera_video_download_normal");
    // Without the picture the buttons become 49 by 49 squares, so y is 0 and they fill the bar's
    // height. In a bar 375 wide they then start at x = 8, 163 and 318.
    const Size size = picture ? picture->size() : Size{kBarHeight, kBarHeight};
    const Rect b = bounds();
    const double y = (b.height() - size.height) / 2;
    downLoadButton_->setFrame(Rect(kMargin, y, size.width, size.height));
    playButton_->setFrame(Rect((b.width() - size.width) / 2, y, size.width, size.height));
    deleteButton_->setFrame(Rect(b.width() - kMargin - size.width, y, size.width, size.height));
}

void KSMediaDetailToolBar::setMediaState(std::int64_t state) {
    mediaState_ = state;
    if (state == 0) {
        // The selected look is left alone here; the next 1 or 2 sets it again together with
        // showing the button.
        playButton_->setHidden(true);
    } else if (state == 1 || state == 2) {
        playButton_->setHidden(false);
        playButton_->setSelected(state == 1);
    }
}

void KSMediaDetailToolBar::onDownloadButtonTapped() {
    if (downloadBlock_) downloadBlock_();
}

void KSMediaDetailToolBar::onPlayButtonTapped() {
    // Hands over the state as it was before the tap, so the block can tell a pause (1) from a
    // start (2).
    if (playBlock_) playBlock_(mediaState_);
}

void KSMediaDetailToolBar::onDeleteButtonTapped() {
    if (deleteBlock_) deleteBlock_();
}

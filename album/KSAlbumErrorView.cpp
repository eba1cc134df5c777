/*
 * Shows one of three picture-and-text pairs chosen by a number. The constructor builds the two
 * subviews once; setErrorType swaps their contents and lays them out again at once.
 */
#include "album/KSAlbumErrorView.h"

#include "platform/Bundle.h"
#include "platform/ui/Picture.h"

using namespace platform;

KSAlbumErrorView::KSAlbumErrorView(const Rect& frame, std::int64_t errorType) : View(frame) {
    setBackgroundColor(Color::clearColor());
    setAccessibilityIdentifier("album-error");
    imageView_ = std::make_shared<ImageView>();
    addSubview(imageView_);
    label_ = std::make_shared<Label>();
    label_->setTextAlignment(TextAlignment::Center);
    label_->setTextColor(Color::rgb255(210, 210, 210));
    label_->setNumberOfLines(0);
    addSubview(label_);
    // Comes last because it dereferences both subviews and runs the layout.
    setErrorType(errorType);
}

void KSAlbumErrorView::setErrorType(std::int64_t type) {
    errorType_ = type;
    const char* image = nullptr;
    const char* text = nullptr;
    switch (type) {
    case NoFile: image = "car_camera_no_file", text = "album_no_file"; break;
    case NoConnect: image = "car_camera_no_connect", text = "album_no_connect"; break;
    case NoLocalFile: image = "car_camera_no_file", text = "album_no_local_file"; break;
    default: break;
    }
    imageView_->setImage(image ? Picture::named(image) : nullptr);
    label_->setText(text ? Localization::string(text) : std::string());
    setNeedsLayout();
    layoutSubviews();
}

void KSAlbumErrorView::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    const Size picture = imageView_->image() ? imageView_->image()->size() : Size{0, 0};
    // The picture is centred and the label hangs 5 below it: in 300 x 400 bounds a 100 x 80
    // picture sits at (100, 160) and the label starts at 245.
    imageView_->setFrame({(b.width() - picture.width) / 2, (b.height() - picture.height) / 2, picture.width,
                          picture.height});
    // Only the fitted height is used; the width becomes the full view's, so centred text lines up
    // with the picture.
    label_->sizeToFit();
    label_->setFrame({0, imageView_->frame().maxY() + 5, b.width(), label_->frame().height()});
}

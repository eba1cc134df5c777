/*
 * Shows one category as a picture button with a title over it. setRecommendObject stores the
 * category, sets the title and a placeholder at once, and puts the real picture in when its load
 * ends. A tap goes from the button through click to the delegate.
 */
#include "square/KSRecommendSquareCollectionCell.h"

#include "foundation/ui/UIImageViewKSWebImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/Picture.h"

using namespace platform;

KSRecommendSquareCollectionCell::KSRecommendSquareCollectionCell(const Rect& frame) : CollectionViewCell(frame) {
    const Size s = frame.size;
    button_ = make<Button>(ButtonType::Custom, Rect(0, 0, s.width - 2, s.height - 2));
    button_->addAction(TouchUpInside, [this](Control&) { click(); }, this);
    contentView().addSubview(button_);
    label_ = make<Label>(Rect(0, 0, s.width - 2, s.height - 2));
    label_->setFont(Font::systemFont(17));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setTextColor(Color::whiteColor());
    // The label covers the whole button, so it must let touches through or the button would not
    // get the tap.
    label_->setUserInteractionEnabled(false);
    contentView().addSubview(label_);
}

void KSRecommendSquareCollectionCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    // Cells made by the grid's reuse get their size after creation.
    const Size s = bounds().size;
    button_->setFrame(Rect(0, 0, s.width - 2, s.height - 2));
    label_->setFrame(Rect(0, 0, s.width - 2, s.height - 2));
}

void KSRecommendSquareCollectionCell::setRecommendObject(const KSRecommendObject& object) {
    recommendObject_ = object;
    label_->setText(object.typeName().value_or(""));
    // Set before the early return below, so a reused cell whose new category has no picture does
    // not keep the former one.
    button_->setBackgroundImage(Picture::named("emergency-loading"));
    const std::string url = object.typePic().value_or("");
    if (url.empty()) return;
    auto self = std::static_pointer_cast<KSRecommendSquareCollectionCell>(shared_from_this());
    std::weak_ptr<KSRecommendSquareCollectionCell> weak = self;
    // If the cell moves from picture A to picture B while A is loading, A's late answer no longer
    // matches the stored typePic and is dropped.
    ImageLoader::shared().load(url, ImageLoader::Options{}, [weak, url](PicturePtr picture, const Data&, std::optional<Error>, bool) {
        auto cell = weak.lock();
        // A reused cell may show another category by now.
        if (!cell || !picture || !cell->recommendObject_ || cell->recommendObject_->typePic() != url) return;
        cell->button_->setBackgroundImage(picture);
    });
}

void KSRecommendSquareCollectionCell::click() {
    // The cell passes itself, and the receiver can read the category from recommendObject().
    if (auto d = delegate.lock()) d->recommendSquareCollectionCell(*this);
}

/*
 * Builds a photo-picking screen: a bar with a title and a cancel button above a scrolling grid,
 * four thumbnails to a row. Loading the view asks the library for its albums and then for the
 * assets of each; the answers gather in one shared list, and the last of them turns that list into
 * the grid. A tap passes its index back into the same list, loads the full picture and hands it to
 * the delegate. The library and button callbacks hold the picker weakly and do nothing to it once
 * it is gone.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <set>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScrollView.h"

namespace platform {

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

void ImagePickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    const Rect b = view().bounds();
    view().setBackgroundColor(Color::whiteColor());
    auto bar = std::make_shared<ImageView>(Rect(0, 0, b.width(), 64));
    bar->setAccessibilityIdentifier("image-picker-bar");
    bar->setUserInteractionEnabled(true);
    if (barBackgroundImage)
        bar->setImage(barBackgroundImage);
    else
        bar->setBackgroundColor(Color::white(0.97));
    view().addSubview(bar);
    const Color tint = barTintColor.value_or(view().tintColor());
    auto title = std::make_shared<Label>(Rect(0, 20, b.width(), 44));
    title->setText("Photos");
    title->setTextAlignment(TextAlignment::Center);
    // The title as every bar shows it.
    title->setTextColor(NavigationBar::appearance().titleColor.value_or(Color::blackColor()));
    if (NavigationBar::appearance().titleFont) title->setFont(*NavigationBar::appearance().titleFont);
    bar->addSubview(title);
    auto cancel = std::make_shared<Button>(ButtonType::System, Rect(b.width() - 80, 20, 72, 44));
    cancel->setTitle("Cancel");
    cancel->setTitleColor(tint);
    cancel->setAccessibilityIdentifier("image-picker-cancel");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The delegate alone decides what happens on cancel; the picker dismisses itself only when no
    // delegate is left.
    cancel->addAction(TouchUpInside, [weak](Control&) {
        auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate.lock()) d->imagePickerControllerDidCancel(*self);
        else self->dismissViewController(true);
    });
    bar->addSubview(cancel);
    grid_ = std::make_shared<ScrollView>(Rect(0, 64, b.width(), b.height() - 64));
    view().addSubview(grid_);

    // Every picture of the library once, album by album.
    PhotoLibrary::shared().enumerateAlbums([weak](std::vector<PhotoAlbum> albums, std::optional<Error>) {
        // List and counter live on the heap because the album callbacks may run after this one has
        // returned. With three albums the counter goes 3, 2, 1, 0 and the third answer shows the
        // grid. An album that reports an error still counts down, so it cannot hold the others
        // back.
        auto collected = std::make_shared<std::vector<PhotoAsset>>();
        auto remaining = std::make_shared<std::size_t>(albums.size());
        auto finish = [weak, collected] {
            if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->showAssets(*collected);
        };
        // Without albums no album callback would run, so the empty grid is finished here.
        if (albums.empty()) finish();
        for (const auto& album : albums)
            PhotoLibrary::shared().enumerateAssets(
                album.identifier, [collected, remaining, finish](std::vector<PhotoAsset> assets, std::optional<Error>) {
                    // The first occurrence wins, which fixes the order: an asset found again in a
                    // later album is skipped.
                    for (auto& a : assets)
                        if (a.mediaType == PhotoMediaType::Image &&
                            std::find(collected->begin(), collected->end(), a) == collected->end())
                            collected->push_back(std::move(a));
                    if (--*remaining == 0) finish();
                });
    });
}

// The place of a cell in the grid is its index in assets_, so the list is stored before the cells
// that refer to it.
void ImagePickerController::showAssets(std::vector<PhotoAsset> assets) {
    assets_ = std::move(assets);
    // Four columns leave three gaps of one point: a width of 323 gives cells of 80, and item 5
    // sits at x 81, y 81.
    const double side = (view().bounds().width() - 3) / 4;
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < assets_.size(); ++i) {
        const double x = static_cast<double>(i % 4) * (side + 1), y = static_cast<double>(i / 4) * (side + 1);
        auto cell = std::make_shared<Button>(ButtonType::Custom, Rect(x, y, side, side));
        // An asset without a thumbnail still gets its cell and can be tapped.
        if (auto thumb = PhotoLibrary::shared().thumbnail(assets_[i], 150)) {
            auto image = std::make_shared<ImageView>(Picture::make(std::move(*thumb)));
            image->setFrame(Rect(0, 0, side, side));
            image->setContentMode(ContentMode::ScaleAspectFill);
            image->setClipsToBounds(true);
            image->setUserInteractionEnabled(false);
            cell->addSubview(image);
        }
        cell->setAccessibilityIdentifier("image-picker-item-" + std::to_string(i));
        cell->addAction(TouchUpInside, [weak, i](Control&) {
            if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->pickAssetAt(i);
        });
        grid_->addSubview(cell);
    }
    // Adding 3 before dividing rounds the rows up: 9 assets need 12 / 4 = 3 rows.
    grid_->setContentSize(Size{view().bounds().width(), static_cast<double>((assets_.size() + 3) / 4) * (side + 1)});
}

// False means the index was out of range or the picture did not load; the delegate is not called
// then.
bool ImagePickerController::pickAssetAt(std::size_t index) {
    if (index >= assets_.size()) return false;
    auto image = PhotoLibrary::shared().fullResolutionImage(assets_[index]);
    if (!image) return false;
    ImagePickerInfo info;
    info.mediaType = ImagePickerInfo::kMediaTypeImage;
    info.originalImage = Picture::make(std::move(*image));
    // No editing takes place: both fields share the one picture.
    if (allowsEditing) info.editedImage = info.originalImage;
    info.referenceURL = assets_[index].url;
    if (auto d = delegate.lock()) d->imagePickerDidFinishPickingMediaWithInfo(*this, info);
    return true;
}

}  // namespace platform

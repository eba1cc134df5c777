/*
 * Builds two horizontal collection views over parallel picture lists and turns the movement of one
 * into an offset or item of the other. The view's tag decides which list, cell identifier and
 * scrolling rule apply, so one set of methods serves both. A flag set at the start of each drag
 * tells which view leads, and it holds until the next drag begins. Frames may be appended before
 * or after addTo, since the views are tested for null before use.
 */
#include "album/KSMediaDetailFrameStrips.h"

#include <algorithm>
#include <string>

#include "album/KSMediaDetailCollectionViewCell.h"
#include "platform/Device.h"

using namespace platform;

namespace {
const char* const kMediaCellId = "media_display_collection_view_identifier";
const char* const kThumCellId = "thum_display_collection_view_identifier";
}  // namespace

// Sizes are shares of the screen height: at 667 points a thumbnail is 65 high and 65 * 4 / 3 =
// 86.67 wide.
double KSMediaDetailFrameStrips::thumbWidth() { return Screen::bounds().height * 65 / 667 * 4 / 3; }
// The distance between the left edges of neighbouring thumbnails, 86.67 + 5 = 91.67 at a height of
// 667. It must agree with the item size and line spacing set in addTo, or moveStripTo would miss
// the middle slot.
double KSMediaDetailFrameStrips::thumbPitch() { return thumbWidth() + Screen::bounds().height * 5 / 667; }

std::shared_ptr<CollectionView> KSMediaDetailFrameStrips::makeStrip(Rect frame, CollectionViewFlowLayout layout, int tag,
                                                                    const char* cellId) {
    layout.scrollDirection = CollectionViewFlowLayout::Direction::Horizontal;
    auto strip = std::make_shared<CollectionView>(frame, layout);
    strip->setTag(tag);
    strip->alwaysBounceHorizontal = true;
    strip->showsHorizontalScrollIndicator = false;
    strip->showsVerticalScrollIndicator = false;
    strip->setBackgroundColor(Color::rgb255(28, 28, 28));
    strip->registerCell<KSMediaDetailCollectionViewCell>(cellId);
    return strip;
}

void KSMediaDetailFrameStrips::addTo(View& view, const std::shared_ptr<CollectionViewDataSource>& dataSource,
                                     const std::shared_ptr<CollectionViewDelegate>& delegate) {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    const double h = H * 65 / 667, s = H * 5 / 667, tw = 4 * h / 3;

    // Pages are exactly as wide as the view with no gap between them, so offset / width gives the
    // page index when scrolling ends.
    CollectionViewFlowLayout paging;
    paging.itemSize = {W, 9 * W / 16};
    paging.minimumLineSpacing = 0;
    paging.minimumInteritemSpacing = 0;
    mediaDisplayCollection_ = makeStrip(Rect(0, H * 90 / 568, W, 9 * W / 16), paging, kMediaDisplayTag, kMediaCellId);
    mediaDisplayCollection_->pagingEnabled = true;
    mediaDisplayCollection_->setAccessibilityIdentifier("detail.frames");
    const double pagingBottom = mediaDisplayCollection_->frame().maxY();

    CollectionViewFlowLayout strip;
    strip.itemSize = {tw, h};
    strip.minimumLineSpacing = s;
    strip.minimumInteritemSpacing = s;
    // The side insets put the first thumbnail in the middle at offset 0 and let the last one get
    // there too. On a 375 by 667 screen each is (375 - 86.67) / 2 = 144.17.
    strip.sectionInset = EdgeInsets{0, (W - tw) / 2, 0, (W - tw) / 2};
    thumDisplayCollection_ = makeStrip(Rect(0, pagingBottom + s, W, h), strip, kThumDisplayTag, kThumCellId);
    thumDisplayCollection_->setAccessibilityIdentifier("detail.thumbs");
    const double stripBottom = thumDisplayCollection_->frame().maxY();

    for (const auto& collection : {mediaDisplayCollection_, thumDisplayCollection_}) {
        collection->setDataSource(dataSource);
        collection->setDelegate(delegate);
        view.addSubview(collection);
    }

    // The blue frame of the strip's middle slot.
    const double x0 = (W - tw) / 2;
    // Top, bottom, left and right bars, drawn just outside the middle thumbnail. They take no
    // touches, so taps and drags there still reach the strip.
    for (const Rect& r : {Rect(x0 - s, pagingBottom, tw + 2 * s, s), Rect(x0 - s, stripBottom, tw + 2 * s, s),
                          Rect(x0 - s, pagingBottom + s, s, h), Rect(x0 + tw, pagingBottom + s, s, h)}) {
        auto bar = std::make_shared<View>(r);
        bar->setBackgroundColor(Color::rgb255(29, 73, 123));
        bar->setUserInteractionEnabled(false);
        view.addSubview(bar);
        middleFrame_.push_back(bar);
    }
}

std::size_t KSMediaDetailFrameStrips::append(PicturePtr frame, PicturePtr thumb) {
    // Both lists grow before either view reloads, because numberOfItems answers for both views
    // from the first list alone.
    mediaDataSourceArr_.push_back(std::move(frame));
    thumDataSourceArr_.push_back(std::move(thumb));
    if (mediaDisplayCollection_) mediaDisplayCollection_->reloadData();
    if (thumDisplayCollection_) thumDisplayCollection_->reloadData();
    return thumDataSourceArr_.size();
}

int KSMediaDetailFrameStrips::numberOfItems(CollectionView&, int section) {
    return section == 0 ? static_cast<int>(mediaDataSourceArr_.size()) : 0;
}

std::shared_ptr<CollectionViewCell> KSMediaDetailFrameStrips::cellForItem(CollectionView& view, IndexPath ip) {
    const bool paging = view.tag() == kMediaDisplayTag;
    auto cell = std::dynamic_pointer_cast<KSMediaDetailCollectionViewCell>(
        view.dequeueReusableCell(paging ? kMediaCellId : kThumCellId, ip));
    if (!cell) return nullptr;
    const auto& list = paging ? mediaDataSourceArr_ : thumDataSourceArr_;
    // An index outside the list leaves the cell without a picture.
    if (ip.item() >= 0 && ip.item() < static_cast<int>(list.size())) cell->setImage(list[ip.item()]);
    cell->setAccessibilityIdentifier(std::string(paging ? "detail.frame-" : "detail.thumb-") + std::to_string(ip.item()));
    return cell;
}

void KSMediaDetailFrameStrips::moveStripTo(std::size_t index, bool animated) {
    // The inset already centres item 0, so item 3 needs an offset of 3 * 91.67 = 275 at a height
    // of 667.
    if (thumDisplayCollection_) thumDisplayCollection_->setContentOffset({double(index) * thumbPitch(), 0}, animated);
}

void KSMediaDetailFrameStrips::didSelectItem(CollectionView& view, IndexPath ip) {
    if (view.tag() == kMediaDisplayTag) {
        if (thumDisplayCollection_) thumDisplayCollection_->scrollToItem(ip, false);
        moveStripTo(ip.item(), true);
        return;
    }
    if (auto* cell = dynamic_cast<KSMediaDetailCollectionViewCell*>(view.cellForItem(ip))) cell->setIsSelect(true);
    if (mediaDisplayCollection_) mediaDisplayCollection_->scrollToItem(ip, true);
    moveStripTo(ip.item(), true);
}

void KSMediaDetailFrameStrips::didDeselectItem(CollectionView& view, IndexPath ip) {
    if (view.tag() != kThumDisplayTag) return;
    if (auto* cell = dynamic_cast<KSMediaDetailCollectionViewCell*>(view.cellForItem(ip))) cell->setIsSelect(false);
}

void KSMediaDetailFrameStrips::scrollViewWillBeginDragging(ScrollView& view) {
    // While the paging view leads, scrollViewDidScroll ignores the strip's movement; otherwise the
    // strip, following a page, would push the paging view in turn.
    isMediaDisplayCollectionScroll_ = view.tag() == kMediaDisplayTag;
}

void KSMediaDetailFrameStrips::scrollViewDidScroll(ScrollView& view) {
    if (view.tag() != kThumDisplayTag || isMediaDisplayCollectionScroll_) return;
    const double offset = view.contentOffset().x;
    // A bounce past the left end gives a negative offset, which can't be cast to an unsigned
    // index, so it counts as item 0. An index past the last frame is ignored below.
    const std::size_t index = offset < 0 ? 0 : static_cast<std::size_t>(offset / thumbWidth());
    if (!mediaDataSourceArr_.empty() && index < mediaDataSourceArr_.size() && mediaDisplayCollection_)
        mediaDisplayCollection_->scrollToItem({0, static_cast<int>(index)}, false);
}

void KSMediaDetailFrameStrips::scrollViewDidEndDragging(ScrollView& view, bool willDecelerate) {
    // Let go without a fling: it rests where it is, so it snaps now.
    if (willDecelerate) return;
    if (view.tag() == kThumDisplayTag || isMediaDisplayCollectionScroll_) scrollViewDidEndDecelerating(view);
}

void KSMediaDetailFrameStrips::scrollViewDidEndDecelerating(ScrollView& view) {
    const double offset = std::max(0.0, view.contentOffset().x);
    if (view.tag() == kMediaDisplayTag) {
        if (!isMediaDisplayCollectionScroll_) return;
        const double W = view.bounds().width();
        // With pages 375 wide, an offset of 750 is page 2, and the strip then glides to 2 * 91.67
        // = 183.33 at a height of 667. The width test avoids a division by zero before layout.
        const std::size_t index = W > 0 ? static_cast<std::size_t>(offset / W) : 0;
        if (index < thumDataSourceArr_.size()) moveStripTo(index, true);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(offset / thumbWidth());
    if (index < mediaDataSourceArr_.size()) moveStripTo(index, true);
}

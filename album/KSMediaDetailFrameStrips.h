#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Picture.h"

namespace platform {
class View;
}  // namespace platform

// The video detail's two strips of preview frames: a paging picture view showing the frames
// full width (tag 1110) and under it a strip of their 4:3 thumbnails (tag 1111), with a blue
// frame around the strip's middle slot. The two are kept in step: a tap or a page in one moves
// the other, and the strip always comes to rest with a thumbnail in the middle frame. The
// frames are kept in the order they arrived; both lists always have the same length.
//
// The screen stays the views' data source and delegate and hands each call on to the method of
// the same name here. Main thread only.
class KSMediaDetailFrameStrips {
public:
    static constexpr int kMediaDisplayTag = 1110;
    static constexpr int kThumDisplayTag = 1111;

    // Both views and the middle frame, laid out for the screen's size and added to `view`.
    void addTo(platform::View& view, const std::shared_ptr<platform::CollectionViewDataSource>& dataSource,
               const std::shared_ptr<platform::CollectionViewDelegate>& delegate);
    // One more frame with its thumbnail, shown at once; the number of frames now.
    std::size_t append(platform::PicturePtr frame, platform::PicturePtr thumb);

    int numberOfItems(platform::CollectionView& view, int section);
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& view, platform::IndexPath ip);
    void didSelectItem(platform::CollectionView& view, platform::IndexPath ip);
    void didDeselectItem(platform::CollectionView& view, platform::IndexPath ip);
    void scrollViewWillBeginDragging(platform::ScrollView& view);
    void scrollViewDidScroll(platform::ScrollView& view);
    void scrollViewDidEndDragging(platform::ScrollView& view, bool willDecelerate);
    void scrollViewDidEndDecelerating(platform::ScrollView& view);

    platform::CollectionView* mediaDisplayCollection() const { return mediaDisplayCollection_.get(); }
    platform::CollectionView* thumDisplayCollection() const { return thumDisplayCollection_.get(); }
    const std::vector<platform::PicturePtr>& mediaDataSourceArr() const { return mediaDataSourceArr_; }
    const std::vector<platform::PicturePtr>& thumDataSourceArr() const { return thumDataSourceArr_; }

private:
    std::shared_ptr<platform::CollectionView> makeStrip(platform::Rect frame, platform::CollectionViewFlowLayout layout,
                                                        int tag, const char* cellId);
    void moveStripTo(std::size_t index, bool animated);
    static double thumbWidth();
    static double thumbPitch();

    std::shared_ptr<platform::CollectionView> mediaDisplayCollection_, thumDisplayCollection_;
    std::vector<std::shared_ptr<platform::View>> middleFrame_;
    std::vector<platform::PicturePtr> mediaDataSourceArr_, thumDataSourceArr_;
    // The last drag began on the paging view.
    bool isMediaDisplayCollectionScroll_ = false;
};

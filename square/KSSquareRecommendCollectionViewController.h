#pragma once
#include <memory>
#include <vector>

#include "foundation/screens/CollectionViewController.h"
#include "square/KSCarouselObject.h"
#include "square/KSRecommendObject.h"
#include "square/KSRecommendSquareCollectionCellDelegate.h"
#include "square/KSScrollPagingViewDelegate.h"

class KSScrollPagingView;
class KSSquareErrorView;

// Page 0 of the square: the banners of "index/allData" in a carousel over a two-column grid of
// video categories. A banner opens a web page in the system browser (type 3) or plays a video
// (type 2); a category opens its list. The first load runs when the page's view loads; later
// ones only on pull-to-refresh (20-second time-out). The last answer is kept as the offline
// copy. Main thread only.
class KSSquareRecommendCollectionViewController : public CollectionViewController,
                                                  public KSScrollPagingViewDelegate,
                                                  public KSRecommendSquareCollectionCellDelegate {
public:
    static constexpr const char* kHeaderIdentifier = "scrollPagingView";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void refreshAction() override;
    void loadDataFormInternet();
    void startLoadAllData();
    void loadAllDataFromInternet();
    void loadAllDataFromLocal();
    void setupNewIndexCarousel();

    // A one-time full-window guide picture (tag 765), shown only while the square tab is
    // selected and the pages' scroll view rests at the page's width; a tap removes it. No
    // screen calls it.
    static constexpr int kShadowTag = 765;
    static constexpr const char* kShadowShownKey = "squareShadowFirstLoad";
    void setShadowImageView();
    void tapGesture();

    void scrollPagingViewWithButtons(platform::Button& button) override;
    void recommendSquareCollectionCell(KSRecommendSquareCollectionCell& cell) override;

    int numberOfItems(platform::CollectionView&, int) override { return static_cast<int>(recommendMutableArray_.size()); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& grid, platform::IndexPath ip) override;
    std::shared_ptr<platform::CollectionReusableView> viewForSupplementaryElement(platform::CollectionView& grid,
                                                                                  const std::string& kind,
                                                                                  platform::IndexPath ip) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::Size> referenceSizeForHeader(platform::CollectionView&, int) override;

    const std::vector<KSCarouselObject>& pageMutableArray() const { return pageMutableArray_; }
    const std::vector<KSRecommendObject>& recommendMutableArray() const { return recommendMutableArray_; }
    KSScrollPagingView* scrollPagingView() const { return scrollPagingView_.get(); }
    KSSquareErrorView* squareErrorView() const { return squareErrorView_.get(); }

private:
    void fill(const nlohmann::json& answer);

    std::shared_ptr<KSScrollPagingView> scrollPagingView_;
    std::vector<KSCarouselObject> pageMutableArray_;
    std::vector<KSRecommendObject> recommendMutableArray_;
    std::shared_ptr<KSSquareErrorView> squareErrorView_;
};

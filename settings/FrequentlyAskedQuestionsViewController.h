#pragma once
#include <string>
#include <vector>

#include "foundation/screens/CollectionViewController.h"

// The FAQ screen: under a dark-blue header with the brand logo and a heading, eight question
// categories as a fixed three-column grid of icon tiles; a tile opens the category's FAQ list
// (or, for firmware, one fixed page) from the maker's web host of the region and language in
// the in-app web page, whose back button walks back through the FAQ pages first.
class FrequentlyAskedQuestionsViewController : public CollectionViewController {
public:
    static constexpr const char* kCellIdentifier = "FrequentlyAskedQuestionsViewControllerCell";
    static constexpr const char* kHeaderIdentifier = "FrequentlyAskedQuestionsViewControllerHeader";

    FrequentlyAskedQuestionsViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void clickBackButton();

    // The page addresses by tile, for a region (China or not) and a Korean first language.
    static std::vector<std::string> addresses(bool china, bool korean);

    const std::vector<std::string>& labelTexts() const { return labelTexts_; }
    const std::vector<std::string>& webAddArr() const { return webAddArr_; }
    double headerHeight() const { return mHeaderHeight_; }
    double cellWidth() const { return mCellWidth_; }
    double cellHeight() const { return mCellHeight_; }

    int numberOfItems(platform::CollectionView&, int) override { return static_cast<int>(labelTexts_.size()); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& grid,
                                                              platform::IndexPath indexPath) override;
    std::shared_ptr<platform::CollectionReusableView> viewForSupplementaryElement(platform::CollectionView& grid,
                                                                                  const std::string& kind,
                                                                                  platform::IndexPath indexPath) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::EdgeInsets> insetForSection(platform::CollectionView&, int) override;
    std::optional<double> minimumLineSpacingForSection(platform::CollectionView&, int) override { return 1.0; }
    std::optional<double> minimumInteritemSpacingForSection(platform::CollectionView&, int) override { return 1.0; }
    std::optional<platform::Size> referenceSizeForHeader(platform::CollectionView&, int) override;
    void didSelectItem(platform::CollectionView& grid, platform::IndexPath indexPath) override;

private:
    double mHeaderHeight_ = 0;
    double mCellHeight_ = 0;
    double mCellWidth_ = 0;
    std::vector<std::string> labelTexts_;
    std::vector<std::string> webAddArr_;
};

#pragma once
#include <memory>

#include "foundation/screens/DDBaseViewController.h"
#include "foundation/screens/DDListRefresh.h"
#include "platform/ui/CollectionView.h"

// A base screen that owns a grid filling the screen (a default flow layout, several items
// selectable at once). Like the table screen it can switch on a pull-to-refresh header and a
// load-more footer, with a 20-second time-out that ends them and toasts "app_net_overtime".
class CollectionViewController : public DDBaseViewController,
                                 public platform::CollectionViewDataSource,
                                 public platform::CollectionViewDelegate {
public:
    static constexpr double kRefreshTimeout = 20.0;

    CollectionViewController();
    ~CollectionViewController() override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    platform::CollectionView* collectionView() const { return collectionView_.get(); }
    const std::shared_ptr<platform::CollectionView>& collectionViewPtr() const { return collectionView_; }
    // A subclass may put its own grid in place of the base's.
    void setCollectionView(std::shared_ptr<platform::CollectionView> grid);

    bool isEnableHeaderRefresh() const { return refresh_.isHeaderEnabled(); }
    void setIsEnableHeaderRefresh(bool enable);
    bool isEnableFooterLoadMore() const { return refresh_.isFooterEnabled(); }
    void setIsEnableFooterLoadMore(bool enable);

    // Subclasses override the actions, call the base first, then start their request.
    virtual void refreshAction();
    virtual void loadMoreAction();
    void endRefresh();
    void endLoadMore(bool noMoreData);
    virtual void refreshOverTime();
    virtual void loadMoreOverTime();

    // Default answers: no items.
    int numberOfItems(platform::CollectionView&, int) override { return 0; }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath) override {
        return nullptr;
    }

private:
    std::shared_ptr<platform::CollectionView> collectionView_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DDListRefresh refresh_;
};

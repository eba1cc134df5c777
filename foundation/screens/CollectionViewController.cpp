/*
 * Builds a grid, makes the screen its delegate and data source, and passes refresh and load-more
 * calls on to one helper, refresh_. The helper does not keep the grid from here: most calls hand
 * it the current one, which may be null before viewDidLoad. Replacing the grid goes through
 * setCollectionView, which unhooks the old grid before it wires the new one.
 */
#include "foundation/screens/CollectionViewController.h"

// alive_ is handed over here, so it must stay declared before refresh_: members are initialised in
// the order of their declaration.
CollectionViewController::CollectionViewController()
    : refresh_(this, kRefreshTimeout, DDListRefresh::actionsOf(this, alive_)) {}

CollectionViewController::~CollectionViewController() {
    alive_.reset();
    if (collectionView_) {
        // The grid is shared and may outlive the screen, so its links back are cleared here.
        collectionView_->setDelegate({});
        collectionView_->setDataSource({});
    }
}

void CollectionViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    view().setBackgroundColor(platform::Color::rgb255(250, 250, 250));
    auto grid = std::make_shared<platform::CollectionView>(view().bounds(), platform::CollectionViewFlowLayout{});
    grid->allowsMultipleSelection = true;
    setCollectionView(grid);
}

void CollectionViewController::setCollectionView(std::shared_ptr<platform::CollectionView> grid) {
    // Setting the same grid again would otherwise take it out of the view and add it back.
    if (grid == collectionView_) return;
    if (collectionView_) {
        collectionView_->setDelegate({});
        collectionView_->setDataSource({});
        collectionView_->removeFromSuperview();
    }
    collectionView_ = std::move(grid);
    if (!collectionView_) return;
    collectionView_->setFrame(view().bounds());
    // weakSelf calls shared_from_this, so a shared_ptr must already own the screen; a constructor
    // can't call this method. The cast picks the interface the weak handle points to.
    collectionView_->setDelegate(weakSelf(static_cast<platform::CollectionViewDelegate*>(this)));
    collectionView_->setDataSource(weakSelf(static_cast<platform::CollectionViewDataSource*>(this)));
    collectionView_->setBackgroundColor(platform::Color::rgb255(250, 250, 250));
    // The grid always fills the screen's view, whatever its frame becomes.
    collectionView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view().addSubview(collectionView_);
    refresh_.attach(*collectionView_);
}

void CollectionViewController::viewWillLayoutSubviews() {
    DDBaseViewController::viewWillLayoutSubviews();
    if (collectionView_) collectionView_->setFrame(view().bounds());
}

void CollectionViewController::setIsEnableHeaderRefresh(bool enable) {
    refresh_.setHeaderEnabled(collectionView_.get(), enable);
}

void CollectionViewController::setIsEnableFooterLoadMore(bool enable) {
    refresh_.setFooterEnabled(collectionView_.get(), enable);
}

// Starts only the clock. An override that leaves out the base call gets no time-out from here.
void CollectionViewController::refreshAction() { refresh_.armRefreshTimeout(); }

void CollectionViewController::loadMoreAction() { refresh_.armLoadMoreTimeout(); }

void CollectionViewController::endRefresh() { refresh_.endRefresh(collectionView_.get()); }

void CollectionViewController::endLoadMore(bool noMoreData) {
    refresh_.endLoadMore(collectionView_.get(), noMoreData);
}

void CollectionViewController::refreshOverTime() { refresh_.refreshTimedOut(collectionView_.get()); }

void CollectionViewController::loadMoreOverTime() { refresh_.loadMoreTimedOut(collectionView_.get()); }

#include "foundation/screens/CollectionViewController.h"

#include "foundation/ui/QuickNoteView.h"
#include "platform/Bundle.h"

namespace {

std::function<void()> guarded(const std::shared_ptr<bool>& alive, std::function<void()> fn) {
    std::weak_ptr<bool> token = alive;
    return [token, fn = std::move(fn)] {
        if (token.lock()) fn();
    };
}

}  // namespace

CollectionViewController::CollectionViewController()
    : refresh_(this, kRefreshTimeout,
               {guarded(alive_, [this] { refreshAction(); }), guarded(alive_, [this] { loadMoreAction(); }),
                guarded(alive_, [this] { refreshOverTime(); }), guarded(alive_, [this] { loadMoreOverTime(); })}) {}

CollectionViewController::~CollectionViewController() {
    alive_.reset();
    if (collectionView_) {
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
    if (grid == collectionView_) return;
    if (collectionView_) {
        collectionView_->setDelegate({});
        collectionView_->setDataSource({});
        collectionView_->removeFromSuperview();
    }
    collectionView_ = std::move(grid);
    if (!collectionView_) return;
    collectionView_->setFrame(view().bounds());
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

void CollectionViewController::refreshAction() { refresh_.armRefreshTimeout(); }

void CollectionViewController::loadMoreAction() { refresh_.armLoadMoreTimeout(); }

void CollectionViewController::endRefresh() { refresh_.endRefresh(collectionView_.get()); }

void CollectionViewController::endLoadMore(bool noMoreData) {
    refresh_.endLoadMore(collectionView_.get(), noMoreData);
}

void CollectionViewController::refreshOverTime() {
    endRefresh();
    QuickNoteView::toasWithText(platform::Localization::string("app_net_overtime"));
}

void CollectionViewController::loadMoreOverTime() {
    endLoadMore(false);
    QuickNoteView::toasWithText(platform::Localization::string("app_net_overtime"));
}

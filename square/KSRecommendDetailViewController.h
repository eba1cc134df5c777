#pragma once
#include <memory>
#include <vector>

#include "foundation/screens/TableViewController.h"
#include "square/KSLatestObject.h"
#include "square/KSRecommendObject.h"

class KSSquareErrorView;

// The videos of one category of the recommend grid ("video/levelPage?typeId=N"), in the latest
// page's rows; a row opens the network video player. It keeps no offline copy: offline it shows
// the no-network view. An answer is listed whatever its code, as long as it carries videos.
// Main thread only.
class KSRecommendDetailViewController : public TableViewController {
public:
    explicit KSRecommendDetailViewController(KSRecommendObject object);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refreshAction() override;
    void startLoadAllData();
    void loadLatestData();

    int numberOfSections(platform::TableView&) override { return 1; }
    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(recommendMutableArray_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath indexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath indexPath) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath indexPath) override;

    const KSRecommendObject& recommendObject() const { return recommendObject_; }
    const std::vector<KSLatestObject>& recommendMutableArray() const { return recommendMutableArray_; }
    KSSquareErrorView* squareErrorView() const { return squareErrorView_.get(); }

private:
    KSRecommendObject recommendObject_;
    std::vector<KSLatestObject> recommendMutableArray_;
    std::shared_ptr<KSSquareErrorView> squareErrorView_;
};

#pragma once
#include <memory>
#include <vector>

#include "foundation/screens/TableViewController.h"
#include "square/KSLatestObject.h"

class KSSquareErrorView;

// Page 1 of the square: the newest videos of "index/latestVideo", one row each; a row opens the
// network video player. It loads on every arrival (the square root calls startLoadData) and on
// pull-to-refresh (10-second time-out), and keeps the last answer as its offline copy: offline
// it shows that copy, or the no-network view when there is none. Main thread only.
class KSSquareLatestTableViewController : public TableViewController {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void startLoadData();
    void refreshAction() override;
    void loadLatestDataFromInternet();
    void laodLatestDataFromLocal();

    int numberOfSections(platform::TableView&) override { return 1; }
    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(latestmutableArray_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath indexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath indexPath) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath indexPath) override;

    const std::vector<KSLatestObject>& latestmutableArray() const { return latestmutableArray_; }
    KSSquareErrorView* squareErrorView() const { return squareErrorView_.get(); }

private:
    void fill(const nlohmann::json& answer);

    std::vector<KSLatestObject> latestmutableArray_;
    std::shared_ptr<KSSquareErrorView> squareErrorView_;
};

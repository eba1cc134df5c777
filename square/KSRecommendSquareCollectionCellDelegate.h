#pragma once

class KSRecommendSquareCollectionCell;

// Receives the tap on a category of the recommend grid.
class KSRecommendSquareCollectionCellDelegate {
public:
    virtual ~KSRecommendSquareCollectionCellDelegate() = default;
    virtual void recommendSquareCollectionCell(KSRecommendSquareCollectionCell& cell) = 0;
};

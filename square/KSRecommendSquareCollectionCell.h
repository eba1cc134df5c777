#pragma once
#include <memory>
#include <optional>

#include "platform/ui/CollectionView.h"
#include "square/KSRecommendObject.h"
#include "square/KSRecommendSquareCollectionCellDelegate.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// One category of the recommend grid: its picture as a button's background (the button takes
// the tap) with the title over it. The 2-point margins at the right and bottom draw the grid's gaps.
class KSRecommendSquareCollectionCell : public platform::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "SquareCell";

    explicit KSRecommendSquareCollectionCell(const platform::Rect& frame = {});

    void setRecommendObject(const KSRecommendObject& object);
    const std::optional<KSRecommendObject>& recommendObject() const { return recommendObject_; }
    void click();
    void layoutSubviews() override;

    std::weak_ptr<KSRecommendSquareCollectionCellDelegate> delegate;
    platform::Button& button() const { return *button_; }
    platform::Label& label() const { return *label_; }

private:
    std::shared_ptr<platform::Button> button_;
    std::shared_ptr<platform::Label> label_;
    std::optional<KSRecommendObject> recommendObject_;
};

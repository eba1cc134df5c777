#pragma once
#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"

// The trip page's day header: the day's text at the left.
class KSCarCameraLoopVideoCollectionHeaderView : public platform::CollectionReusableView {
public:
    static constexpr const char* kIdentifier = "loopVideoHeaderIdentifier";

    explicit KSCarCameraLoopVideoCollectionHeaderView(const platform::Rect& frame = {});
    platform::Label& dateLabel() const { return *dateLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::Label> dateLabel_;
};

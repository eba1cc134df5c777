#pragma once
#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"

// A cell of the video detail's frame strips: one picture filling the cell.
class KSMediaDetailCollectionViewCell : public platform::CollectionViewCell {
public:
    explicit KSMediaDetailCollectionViewCell(const platform::Rect& frame = {});

    const platform::PicturePtr& image() const { return image_; }
    void setImage(platform::PicturePtr image);
    // Kept for the strip's selection calls; it stores nothing and shows nothing.
    bool isSelect() const { return false; }
    void setIsSelect(bool) {}
    platform::ImageView& contentImageView() const { return *contentImageView_; }

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    platform::PicturePtr image_;
    std::shared_ptr<platform::ImageView> contentImageView_;
};

#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "square/KSLatestObject.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

// One video row of the latest page and the per-type list: the cover picture across the width
// (9:16 of it), and under it a white card with the video's text and, right-aligned, its date
// in the format of "square_date_format". Row heights come from the text alone.
class KSLatestSquareTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "identifierLatest";

    KSLatestSquareTableViewCell(platform::TableViewCellStyle style, const std::string& reuseIdentifier);

    void setLatestObject(const KSLatestObject& object);
    const std::optional<KSLatestObject>& latestObject() const { return latestObject_; }

    // The height of the text set in the 15-point system font within the width less 20 points,
    // at most 1,000; 0 for no text.
    static double heightForText(const std::optional<std::string>& text);
    // The text's height plus the picture and the card's margins (P + 45).
    static double heightForRowWithModel(const KSLatestObject& object);
    // The date as the row writes it.
    static std::string dateText(const KSLatestObject& object);

    platform::ImageView& squareImageView() const { return *squareImageView_; }
    platform::Label& descriptionLabel() const { return *descriptionLabel_; }
    platform::Label& timeLabel() const { return *timeLabel_; }
    platform::View& bgView() const { return *bgView_; }

private:
    std::optional<KSLatestObject> latestObject_;
    std::shared_ptr<platform::ImageView> squareImageView_;
    std::shared_ptr<platform::Label> descriptionLabel_;
    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::View> bgView_;
};

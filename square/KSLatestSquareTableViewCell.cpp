/*
 * Lays out a video row with frames computed from the screen width and the measured height of the
 * video's name. The constructor builds the views once; setLatestObject then measures the text,
 * moves what lies below the picture and fills in the content. heightForRowWithModel repeats the
 * same arithmetic without a cell, so a change to a margin in one has to be made in the other.
 */
#include "square/KSLatestSquareTableViewCell.h"

#include <algorithm>

#include "foundation/ui/DrawingHelpers.h"
#include "foundation/ui/UIImageViewKSWebImage.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Locale.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
// The card, both labels and the row height are all offset by this value; a 320-point screen gives
// 180.
double pictureHeight() { return Screen::bounds().width * 9 / 16; }
}  // namespace

KSLatestSquareTableViewCell::KSLatestSquareTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    const double w = Screen::bounds().width, p = pictureHeight();
    setBackgroundColor(Color::white(250.0 / 255));
    contentView().setBackgroundColor(Color::white(250.0 / 255));
    squareImageView_ = make<ImageView>();
    squareImageView_->setFrame(Rect(0, 0, w, p));
    // The frames of the card and the labels are provisional here: setLatestObject replaces them
    // once the text is known.
    bgView_ = make<View>(Rect(0, p, w, 70));
    bgView_->setBackgroundColor(Color::whiteColor());
    // The card's shadow of RGB 230 is drawn as a hairline edge.
    bgView_->layer().setBorderWidth(0.5);
    bgView_->layer().setBorderColor(Color::rgb255(230, 230, 230));
    descriptionLabel_ = make<Label>(Rect(10, p + 10, w - 20, 40));
    descriptionLabel_->setTextColor(Color::rgb255(52, 53, 53));
    descriptionLabel_->setFont(Font::systemFont(15));
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setBackgroundColor(Color::clearColor());
    timeLabel_ = make<Label>(Rect(10, p + 60, w - 20, 20));
    timeLabel_->setTextColor(Color::rgb255(145, 146, 147));
    timeLabel_->setFont(Font::systemFont(10));
    timeLabel_->setTextAlignment(TextAlignment::Right);
    timeLabel_->setNumberOfLines(0);
    timeLabel_->setBackgroundColor(Color::clearColor());
    contentView().addSubview(squareImageView_);
    // The card goes in before the two labels, since later subviews draw on top and its white
    // background would otherwise cover them.
    contentView().addSubview(bgView_);
    contentView().addSubview(descriptionLabel_);
    contentView().addSubview(timeLabel_);
}

void KSLatestSquareTableViewCell::setLatestObject(const KSLatestObject& object) {
    latestObject_ = object;
    const double w = Screen::bounds().width, p = pictureHeight();
    // With p = 180 and h = 36, the text starts at 190, the date at 231, and the card runs from 180
    // to 251. The row is 261 high, which leaves a 10-point gap before the next one.
    const double h = heightForText(object.videoName());
    descriptionLabel_->setFrame(Rect(10, p + 10, w - 20, h));
    descriptionLabel_->setText(object.videoName().value_or(""));
    timeLabel_->setFrame(Rect(10, p + 10 + h + 5, w - 20, 20));
    timeLabel_->setText(dateText(object));
    bgView_->setFrame(Rect(0, p, w, h + 35));
    UIImageViewKSWebImage::ks_setImageWithURL(*squareImageView_, object.thumbnailUrl().value_or(""),
                                              Picture::named("emergency-loading"), {});
}

double KSLatestSquareTableViewCell::heightForText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    // Font and width must match those of descriptionLabel_ (15 points, screen width less 20), or
    // the measured height no longer fits the wrapped text.
    const Rect r = textBoundingRectWithFont(*text, Font::systemFont(15), Screen::bounds().width - 20);
    return std::min(r.size.height, 1000.0);
}

double KSLatestSquareTableViewCell::heightForRowWithModel(const KSLatestObject& object) {
    return heightForText(object.videoName()) + (pictureHeight() + 10) + 5 + 20 + 10;
}

std::string KSLatestSquareTableViewCell::dateText(const KSLatestObject& object) {
    DateFormatter formatter(Localization::string("square_date_format"));
    // The row shows the update time, not the creation time.
    return formatter.format(object.updatedTime());
}

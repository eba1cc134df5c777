/*
 * Shows one guide page: a picture on a grey upper area and up to two texts on a lighter area
 * below. The page type given at construction picks the texts and picture, and guideImageWithImage
 * can replace them later. Both ways end in layoutImage, which stands the picture on the border
 * between the areas.
 */
#include "settings/KSGuidingPageNote.h"

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Picture.h"

using namespace platform;

// The areas and the picture view must exist before createDescribeLabel, which adds labels to the
// lower one and measures the upper one. A frame 600 high is split into 400 and 200.
KSGuidingPageNote::KSGuidingPageNote(const Rect& frame, std::int64_t pageType) : View(frame) {
    const double w = frame.width(), h = frame.height();
    backgroundView1_ = std::make_shared<View>(Rect(0, 0, w, h * 2 / 3));
    backgroundView1_->setBackgroundColor(Color::white(233.0 / 255.0));
    backgroundView1_->setClipsToBounds(true);
    addSubview(backgroundView1_);
    backgroundView2_ = std::make_shared<View>(Rect(0, h * 2 / 3, w, h / 3));
    backgroundView2_->setBackgroundColor(Color::white(250.0 / 255.0));
    addSubview(backgroundView2_);
    guidingView_ = std::make_shared<ImageView>();
    backgroundView1_->addSubview(guidingView_);
    createDescribeLabel(pageType);
}

void KSGuidingPageNote::createDescribeLabel(std::int64_t pageType) {
    pageType_ = pageType;
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    subheading_ = std::make_shared<Label>(Rect(0, H * 40 / 667, W, 55));
    subheading_->setTextAlignment(TextAlignment::Center);
    subheading_->setFont(Font::systemFont(19));
    subheading_->setTextColor(Color::blackColor());
    subheading_->setNumberOfLines(2);
    backgroundView2_->addSubview(subheading_);
    // Created for every type, even when it is not added to the view, so later code can set its
    // text without a null check.
    desSubheading_ = std::make_shared<Label>(Rect(20, subheading_->frame().maxY(), W - 40, 25));
    desSubheading_->setTextAlignment(TextAlignment::Center);
    desSubheading_->setNumberOfLines(0);
    desSubheading_->setFont(Font::systemFont(15));
    desSubheading_->setTextColor(Color::white(0.4));
    // Only a page of type 3 shows a description line.
    if (pageType == 3) backgroundView2_->addSubview(desSubheading_);

    const char* sub = nullptr;
    const char* des = nullptr;
    std::string picture;
    switch (pageType) {
        case 1: sub = "camera_one_key_start_recorder"; des = "camera_sure_recorder_open"; picture = "guide_cheji_"; break;
        case 2: sub = "camera_sure_wifi_open"; des = "camera_menu_setting_wifi_open"; picture = "guide_cheji_"; break;
        // The picture name goes through the localized strings here, so it can differ by language.
        case 3: sub = "camera_select_wifi"; des = "camera_wifi_password_default"; picture = Localization::string("guide_iphone_"); break;
        // Any other type starts without texts or picture, to be filled by guideImageWithImage.
        default: break;
    }
    if (sub) subheading_->setText(Localization::string(sub));
    if (des) desSubheading_->setText(Localization::string(des));
    if (!picture.empty()) {
        guidingImage_ = Picture::named(picture);
        layoutImage();
    }
}

// An absent text clears the label instead of keeping the old one. The description is set for any
// type but is visible only on type 3.
void KSGuidingPageNote::guideImageWithImage(const std::string& imageName,
                                            const std::optional<std::string>& subheadingTitle,
                                            const std::optional<std::string>& desSubheadingText) {
    guidingImage_ = Picture::named(imageName);
    layoutImage();
    subheading_->setText(subheadingTitle.value_or(std::string()));
    desSubheading_->setText(desSubheadingText.value_or(std::string()));
}

void KSGuidingPageNote::layoutImage() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    guidingView_->setImage(guidingImage_);
    // A missing picture takes no room: the grey area stays empty.
    const Size s = guidingImage_ ? guidingImage_->size() : Size(0, 0);
    // One factor for both sides keeps the proportions: on a screen 1334 high, a 200 by 300 picture
    // becomes 400 by 600.
    const double width = s.width * H / 667, height = s.height * H / 667;
    const double upper = backgroundView1_->frame().height();
    // A picture taller than the grey area gets a negative y, and the area's clipping cuts off its
    // top.
    guidingView_->setFrame(Rect((W - width) / 2, upper - height, width, height));
}

#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// One page of the paged guide: a picture standing on the lower edge of a grey upper area (two
// thirds of the page) and, in the lighter lower third, a subheading and, for page type 3 only,
// a description line. A picture name that no image bears leaves the picture area empty.
class KSGuidingPageNote : public platform::View {
public:
    KSGuidingPageNote(const platform::Rect& frame, std::int64_t pageType);

    // Replaces the picture (by name) and sets both texts (nothing: the label is emptied).
    void guideImageWithImage(const std::string& imageName, const std::optional<std::string>& subheadingTitle,
                             const std::optional<std::string>& desSubheadingText);

    std::int64_t pageType() const { return pageType_; }
    platform::View& backgroundView_1() const { return *backgroundView1_; }
    platform::View& backgroundView_2() const { return *backgroundView2_; }
    const std::shared_ptr<const platform::Picture>& guidingImage() const { return guidingImage_; }
    platform::ImageView& guidingView() const { return *guidingView_; }
    platform::Label& subheading() const { return *subheading_; }
    platform::Label& desSubheading() const { return *desSubheading_; }

private:
    void createDescribeLabel(std::int64_t pageType);
    void layoutImage();

    std::int64_t pageType_ = 0;
    std::shared_ptr<platform::View> backgroundView1_, backgroundView2_;
    std::shared_ptr<const platform::Picture> guidingImage_;
    std::shared_ptr<platform::ImageView> guidingView_;
    std::shared_ptr<platform::Label> subheading_, desSubheading_;
};

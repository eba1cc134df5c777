#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The full-page placeholder of the album's pages: a picture with a line of text under it.
class KSAlbumErrorView : public platform::View {
public:
    enum : std::int64_t { NoFile = 0, NoConnect = 1, NoLocalFile = 2 };

    KSAlbumErrorView(const platform::Rect& frame, std::int64_t errorType);

    std::int64_t errorType() const { return errorType_; }
    // Any other type shows neither picture nor text.
    void setErrorType(std::int64_t type);

    platform::ImageView& imageView() const { return *imageView_; }
    platform::Label& label() const { return *label_; }

    void layoutSubviews() override;

private:
    std::int64_t errorType_ = NoFile;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Label> label_;
};

#pragma once
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A speech bubble with one line of white text, sitting just above the view it points at; the
// video detail screen shows it over its download button.
class KSAlbumPopTipView : public platform::ImageView {
public:
    // The user default that records the tip was shown.
    static constexpr const char* kHadShowKey = "user_default_had_show_wifi_tip";

    // Makes the bubble for `title` in `font`, centred on `pointingAt` with its bottom on that
    // view's top edge, and adds it to `inView`.
    static std::shared_ptr<KSAlbumPopTipView> make(const std::string& title, const platform::Font& font,
                                                   platform::View& pointingAt, platform::View& inView);

    // A new text on the short bubble; the frame stays.
    void setTitleStr(const std::string& title);
    const std::string& titleStr() const { return titleStr_; }
    platform::Label& title() const { return *title_; }

    void hidenPopTipView();
    // Shows it, with `animated` fading it in over 2 seconds.
    void showPopTipViewWithAnimation(bool animated);
    // Records that the user has seen the tip.
    static void hadShowForUser();

private:
    std::string titleStr_;
    std::shared_ptr<platform::Label> title_;
};

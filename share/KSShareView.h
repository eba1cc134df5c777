#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Picture.h"
#include "platform/ui/View.h"
#include "share/KSShareViewDelegate.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

// The app's share sheet: a white panel sliding up over the dimmed screen with a title line and
// a grid of target buttons (tags 291-299: WeChat chat, Moments, favourites, Weibo, QQ, QZone,
// Facebook, Twitter, "more"), four a row. A screen sets the type first (which lays the buttons
// out for the services available at that moment), then the content, the title line and itself
// as delegate, and shows it. A target button hands the content to its share target; "more"
// goes to the delegate; a tap on the dimmed area cancels. The content stays from one use to the
// next. One sheet for the process, made on first use. Main thread only.
class KSShareView : public platform::View {
public:
    static constexpr int kFirstTag = 291;
    static constexpr int kMoreTag = 299;
    static constexpr double kAnimationSeconds = 0.3;

    static KSShareView& shareInstance();
    // Tests: the next shareInstance() makes a new sheet (the old one leaves its window).
    static void resetShared();

    // Takes the screen's bounds whatever frame is given.
    explicit KSShareView(const platform::Rect& frame);
    ~KSShareView() override;

    void setLabelTitle(const std::string& text);
    bool enableDissmisTapAnyWhere() const { return enableDissmisTapAnyWhere_; }
    void setEnableDissmisTapAnyWhere(bool enable);
    std::uint64_t shareType() const { return shareType_; }
    // Stores the type, rebuilds the tag list and lays the buttons out.
    void setShareType(std::uint64_t type);
    void clickHideButton(platform::Button* sender);
    void clickShareItemButton(platform::Button& sender);
    void show();
    void hide();

    void setShareImage(platform::PicturePtr image) { shareImage_ = std::move(image); }
    void setShareURL(std::optional<std::string> url) { shareURL_ = std::move(url); }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    void setThumbImage(platform::PicturePtr image) { thumbImage_ = std::move(image); }
    void setLocalVideoURL(std::optional<std::string> url) { localVideoURL_ = std::move(url); }
    void setDelegate(std::weak_ptr<KSShareViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const platform::PicturePtr& shareImage() const { return shareImage_; }
    const std::optional<std::string>& shareURL() const { return shareURL_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& text() const { return text_; }
    const std::weak_ptr<KSShareViewDelegate>& delegate() const { return delegate_; }
    // The tags of the buttons shown, in order.
    const std::vector<int>& tagList() const { return tagList_; }
    platform::View& panel() const { return *panel_; }
    platform::Label& titleLabel() const { return *titleLabel_; }
    platform::Button& dismissArea() const { return *dismissButton_; }

private:
    void layoutButtons();

    std::uint64_t shareType_ = 0;
    std::weak_ptr<KSShareViewDelegate> delegate_;
    bool enableDissmisTapAnyWhere_ = true;
    platform::PicturePtr thumbImage_, shareImage_;
    std::optional<std::string> shareURL_, localVideoURL_, title_, text_;

    std::shared_ptr<platform::View> panel_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::View> separator_;
    std::shared_ptr<platform::Button> dismissButton_;
    std::vector<int> tagList_;
};

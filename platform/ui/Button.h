/*
 * Declares a control that keeps its look in tables by state and shows it through a label and an
 * image view it owns. Callers write the tables through the setters and read back either a state's
 * own value or the one that would be shown after fallback. The current values are resolved anew at
 * each call from the control's state.
 */
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

// System takes title and image colour from the tint unless a title colour is set, and has a
// minimum height when it has a title. Custom falls back to a white title.
enum class ButtonType { Custom, System };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

// A button: per-state title, title colour, attributed title, foreground image and background
// image (a state without its own value shows the normal state's), laid out as image then
// title, centred in the content area.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {});
    ~Button() override;
    ButtonType buttonType() const { return type_; }

    // No value removes the state's own title, so the fallback applies again; an empty string is
    // kept as a title.
    void setTitle(std::optional<std::string> title, unsigned state = StateNormal);
    std::optional<std::string> title(unsigned state) const;  // the state's own value
    std::string titleForState(unsigned state) const;          // with the normal fallback
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = StateNormal);
    std::optional<AttributedString> attributedTitleForState(unsigned state) const;
    // Removing the colour, by passing no value, brings back the fallback and then the type's
    // default.
    void setTitleColor(std::optional<Color> color, unsigned state = StateNormal);
    Color titleColorForState(unsigned state) const;
    void setImage(PicturePtr image, unsigned state = StateNormal);
    PicturePtr image(unsigned state) const;  // the state's own value
    PicturePtr imageForState(unsigned state) const;
    void setBackgroundImage(PicturePtr image, unsigned state = StateNormal);
    PicturePtr backgroundImage(unsigned state) const;  // the state's own value
    PicturePtr backgroundImageForState(unsigned state) const;

    std::string currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    PicturePtr currentImage() const { return imageForState(state()); }
    PicturePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Text, text colour and hidden flag set directly on the label are overwritten by the next
    // refresh(). The font is set only in the constructor, so a change made here stays.
    Label& titleLabel() const { return *titleLabel_; }
    ImageView& imageView() const { return *imageView_; }

    // Plain fields: changing one does not ask for layout, so the caller has to do that for it to
    // show.
    EdgeInsets contentEdgeInsets, titleEdgeInsets, imageEdgeInsets;
    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
    bool adjustsImageWhenHighlighted = true;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    // True only while the current state has a background, its own or by fallback; title and image
    // do not count, being subviews.
    bool drawsContent() const override { return static_cast<bool>(currentBackgroundImage()); }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::optional<std::uint64_t> drawingKey() const override;
    // For an attributed title this is its bare text.
    std::string displayedText() const override { return currentTitle(); }
    // The default colours of a system button come from the tint and were copied into the subviews,
    // so they must be resolved again.
    void tintColorDidChange() override { refresh(); }

protected:
    void stateDidChange() override;

private:
    // Defined in Button.cpp, so it can be used only from there.
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();
    Size titleSize() const;

    ButtonType type_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    // The keys are exact combinations of state bits. A missing key means the state has no value of
    // its own, which is why clearing erases the entry.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, PicturePtr> images_;
    std::map<unsigned, PicturePtr> backgrounds_;
};

}  // namespace platform

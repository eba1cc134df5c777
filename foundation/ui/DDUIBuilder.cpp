/*
 * Builds ready-made buttons, labels, image views, text fields and cell backgrounds, keeping no
 * state between calls. The button functions with a title funnel into customButtonWithTitle, and
 * the bar item is built on customButtonWithNormalImageName, so a change to either of those reaches
 * their callers too. Each builder sets content first and then calls sizeToFit where the size
 * should follow that content; buttonNavRectWithImageName takes its frame from the picture instead,
 * and text fields are returned without a size, for the caller to place. The cell functions change
 * the cell passed in, and two of them use the colours defined here.
 */
#include "foundation/ui/DDUIBuilder.h"

#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

using platform::Button;
using platform::ButtonType;
using platform::Picture;

std::shared_ptr<platform::BarButtonItem> DDUIBuilder::rightButtonItemWithImageName(const std::string& imageName,
                                                                                   std::function<void()> action) {
    // The same name serves both states, so pressing the button does not swap its picture.
    auto button = customButtonWithNormalImageName(imageName, imageName);
    button->titleLabel().setFont(platform::Font::systemFont(16));
    // The helper has already sized the button, but the font was changed after that, so it is sized
    // again.
    button->sizeToFit();
    // An empty std::function throws std::bad_function_call when called, so without an action
    // nothing is attached and a tap does nothing. The function is copied into the handler and
    // lives as long as the handler does.
    if (action) button->addAction(platform::TouchUpInside, [action](platform::Control&) { action(); });
    return platform::BarButtonItem::withCustomView(button);
}

std::shared_ptr<Button> DDUIBuilder::customButtonWithNormalImageName(const std::string& normal, const std::string& selected) {
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setImage(Picture::named(normal), platform::StateNormal);
    b->setImage(Picture::named(selected), platform::StateHighlighted);
    b->sizeToFit();
    return b;
}

// Takes a picture already in hand rather than a name, and shows that one picture in both the
// normal and the highlighted state.
std::shared_ptr<Button> DDUIBuilder::customButtonWithImage(const platform::PicturePtr& image) {
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setImage(image, platform::StateNormal);
    b->setImage(image, platform::StateHighlighted);
    b->sizeToFit();
    return b;
}

std::shared_ptr<Button> DDUIBuilder::customButtonWithTitle(const std::optional<std::string>& title,
                                                           const std::string& normalImageName,
                                                           const std::string& selectedImageName) {
    auto b = std::make_shared<Button>(ButtonType::Custom);
    // Set as backgrounds, not as images, so that the title is drawn over the picture instead of
    // beside it.
    b->setBackgroundImage(Picture::named(normalImageName), platform::StateNormal);
    b->setBackgroundImage(Picture::named(selectedImageName), platform::StateHighlighted);
    b->setTitle(title, platform::StateNormal);
    b->setTitle(title, platform::StateHighlighted);
    // Sizing waits until the title and backgrounds are in place, since both can affect the fitted
    // size. The colours set afterwards do not change it.
    b->sizeToFit();
    b->setTitleColor(platform::Color::whiteColor(), platform::StateNormal);
    b->setTitleColor(platform::Color::whiteColor(), platform::StateHighlighted);
    return b;
}

std::shared_ptr<platform::ImageView> DDUIBuilder::imageViewWithImageName(const std::string& name) {
    auto v = std::make_shared<platform::ImageView>(Picture::named(name));
    v->sizeToFit();
    return v;
}

std::shared_ptr<platform::Label> DDUIBuilder::labelWithFont(const platform::Font& font, const std::string& text,
                                                            const platform::Color& color) {
    auto l = std::make_shared<platform::Label>();
    l->setBackgroundColor(platform::Color::clearColor());
    l->setText(text);
    l->setTextColor(color);
    l->setFont(font);
    // Must come after the text and the font, because the fitted size depends on both.
    l->sizeToFit();
    return l;
}

std::shared_ptr<platform::TextField> DDUIBuilder::textFieldWithPlacehold(const std::string& placeholder,
                                                                         const platform::Font& font) {
    // With no left view given, an empty view 15 points wide serves as one, indenting the text from
    // the field's left edge. It has no background colour set here, and its zero height does not
    // matter to the indent.
    return textFieldWithPlacehold(placeholder, font, std::make_shared<platform::View>(platform::Rect(0, 0, 15, 0)));
}

std::shared_ptr<platform::TextField> DDUIBuilder::textFieldWithPlacehold(const std::string& placeholder,
                                                                         const platform::Font& font,
                                                                         std::shared_ptr<platform::View> leftView) {
    auto f = std::make_shared<platform::TextField>();
    f->setPlaceholder(placeholder);
    f->contentVerticalAlignment = platform::ContentVerticalAlignment::Center;
    f->setBackgroundColor(platform::Color::clearColor());
    f->setFont(font);
    // The left view is decoration, so it is kept from taking touches itself. A null view is
    // accepted and skips this step, which would otherwise dereference it.
    if (leftView) leftView->setUserInteractionEnabled(false);
    f->setLeftView(std::move(leftView));
    // The left view stays visible whether or not the field is being edited, so the indent does not
    // shift when typing starts.
    f->leftViewMode = platform::TextFieldViewMode::Always;
    return f;
}

// Passing no title takes the blank-title branch of buttonBackWithTitle.
std::shared_ptr<Button> DDUIBuilder::buttonBack() { return buttonBackWithTitle(std::nullopt); }

std::shared_ptr<Button> DDUIBuilder::buttonBackWithTitle(const std::optional<std::string>& title) {
    // The null check comes first, so an absent title is never dereferenced. A title of "Back" is
    // used as it is, while both nullopt and "" take the blank one.
    std::string t = title && !title->empty() ? *title : std::string("\u3000\u3000");
    return customButtonWithTitle(t, "back_button", "back_button");
}

// Unlike buttonBackWithTitle, hands the title on unchanged, so an absent or empty one gets no
// blank filler.
std::shared_ptr<Button> DDUIBuilder::buttonNavRectOrangeWithTitle(const std::optional<std::string>& title) {
    return customButtonWithTitle(title, "back_button", "back_button");
}

std::shared_ptr<Button> DDUIBuilder::buttonNavRectWithImageName(const std::string& imageName,
                                                                const std::optional<std::string>& highlightedImageName) {
    auto image = Picture::named(imageName);
    // A name with no picture gives a zero size, hence a button with an empty frame rather than a
    // null dereference.
    platform::Size s = image ? image->size() : platform::Size{};
    auto b = std::make_shared<Button>(ButtonType::Custom, platform::Rect(0, 0, s.width, s.height));
    b->setImage(image, platform::StateNormal);
    // Without a highlighted name, no picture is set here for the highlighted state.
    if (highlightedImageName) b->setImage(Picture::named(*highlightedImageName), platform::StateHighlighted);
    return b;
}

platform::Color DDUIBuilder::colorTableViewCellSelectionBackground() { return platform::Color::rgb255(207, 207, 207); }
platform::Color DDUIBuilder::colorTableViewCellBackground() { return platform::Color::rgb255(247, 247, 247); }
platform::Color DDUIBuilder::colorTableViewSeparator() { return platform::Color::rgb255(217, 217, 217); }

// Clears whatever accessory view the cell has, not just an arrow.
void DDUIBuilder::cellRemoveCustomArrowRightView(platform::TableViewCell& cell) { cell.setAccessoryView(nullptr); }

void DDUIBuilder::cellAddPlainCustomBackgroundColor(platform::TableViewCell& cell) {
    auto v = std::make_shared<platform::View>(platform::Rect(0, 0, 100, 100));
    v->setBackgroundColor(colorTableViewCellBackground());
    cell.setBackgroundView(v);
}

// Works like cellAddPlainCustomBackgroundColor but fills the selected background, with the darker
// grey: 207 against 247 per channel. A new view is made on each call, so cells do not share one.
void DDUIBuilder::cellAddPlainCustomSelectBackgroundView(platform::TableViewCell& cell) {
    auto v = std::make_shared<platform::View>(platform::Rect(0, 0, 100, 100));
    v->setBackgroundColor(colorTableViewCellSelectionBackground());
    cell.setSelectedBackgroundView(v);
}

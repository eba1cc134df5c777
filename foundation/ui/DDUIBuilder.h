#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/Color.h"
#include "platform/text/Font.h"
#include "platform/ui/Picture.h"

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class TableViewCell;
class TextField;
class View;
}  // namespace platform

// A factory of the small interface elements made the same way everywhere. Pictures are
// looked up by name in the app's images; a name the images do not hold gives no picture.
// "Selected" pictures are set for the pressed (highlighted) state.
class DDUIBuilder {
public:
    static std::shared_ptr<platform::BarButtonItem> rightButtonItemWithImageName(const std::string& imageName,
                                                                                 std::function<void()> action);
    static std::shared_ptr<platform::Button> customButtonWithNormalImageName(const std::string& normal,
                                                                             const std::string& selected);
    static std::shared_ptr<platform::Button> customButtonWithImage(const platform::PicturePtr& image);
    static std::shared_ptr<platform::Button> customButtonWithTitle(const std::optional<std::string>& title,
                                                                   const std::string& normalImageName,
                                                                   const std::string& selectedImageName);
    static std::shared_ptr<platform::ImageView> imageViewWithImageName(const std::string& name);
    static std::shared_ptr<platform::Label> labelWithFont(const platform::Font& font, const std::string& text,
                                                          const platform::Color& color);
    static std::shared_ptr<platform::TextField> textFieldWithPlacehold(const std::string& placeholder,
                                                                       const platform::Font& font);
    static std::shared_ptr<platform::TextField> textFieldWithPlacehold(const std::string& placeholder,
                                                                       const platform::Font& font,
                                                                       std::shared_ptr<platform::View> leftView);
    static std::shared_ptr<platform::Button> buttonBack();
    // An empty or absent title becomes two ideographic spaces: no visible text, the width kept.
    static std::shared_ptr<platform::Button> buttonBackWithTitle(const std::optional<std::string>& title);
    static std::shared_ptr<platform::Button> buttonNavRectOrangeWithTitle(const std::optional<std::string>& title);
    // Framed at (0, 0) with the picture's size; not sized to fit.
    static std::shared_ptr<platform::Button> buttonNavRectWithImageName(
        const std::string& imageName, const std::optional<std::string>& highlightedImageName);

    static platform::Color colorTableViewCellSelectionBackground();
    static platform::Color colorTableViewCellBackground();
    static platform::Color colorTableViewSeparator();
    static void cellRemoveCustomArrowRightView(platform::TableViewCell& cell);
    static void cellAddPlainCustomBackgroundColor(platform::TableViewCell& cell);
    static void cellAddPlainCustomSelectBackgroundView(platform::TableViewCell& cell);
};

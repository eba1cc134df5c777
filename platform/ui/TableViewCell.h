#pragma once
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

// A row of a table: a content view with a text label, a detail label and an image view by
// style, an accessory at the right, background views for the normal and selected looks, and
// a separator line along its bottom.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    View& contentView() const { return *contentView_; }
    const std::shared_ptr<View>& contentViewPtr() const { return contentView_; }
    Label& textLabel();
    Label* detailTextLabel();  // none for the default style
    ImageView& imageView();

    TableViewCellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessory a);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h, bool animated = false);
    EdgeInsets separatorInset{0, 15, 0, 0};
    bool showsSeparator = true;
    std::optional<Color> separatorColor;

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    std::string displayedText() const override;

private:
    void ensureBackground();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
    std::shared_ptr<View> accessoryView_, builtInAccessory_;
    std::shared_ptr<View> backgroundView_, selectedBackgroundView_, defaultSelectedBackground_, separator_;
    bool selected_ = false, highlighted_ = false;
};

}  // namespace platform

#pragma once
#include <optional>

#include "platform/ui/View.h"

// A table cell's background drawn as part of a rounded, bordered group: the first row
// rounds its top corners, the last its bottom ones, an only row all four.
class YYCellRoundBackgroundView : public platform::View {
public:
    enum Position { First = 0, Middle = 1, Last = 2, Only = 3 };

    explicit YYCellRoundBackgroundView(const platform::Rect& frame = {});

    int position() const { return position_; }
    void setPosition(int p) { position_ = p; }
    std::optional<platform::Color> borderColor;
    std::optional<platform::Color> fillColor;
    float radius = 8;
    bool isSelectedStyle = false;
    platform::EdgeInsets separatorInset;
    bool ignoreSeparatorColor = false;
    bool showTopAndBottomSepLine = true;
    platform::EdgeInsets insets;

    bool drawsContent() const override { return true; }
    void draw(platform::GraphicsContext& ctx, const platform::Rect& rect) override;

private:
    int position_ = 0;
};

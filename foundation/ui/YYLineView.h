#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/ui/View.h"

// Straight hairlines across the view at given positions (1 point wide, black unless a
// colour is set). A position is kept once, by its whole part.
class YYLineView : public platform::View {
public:
    explicit YYLineView(const platform::Rect& frame = {});

    void addHorizontalLine(float y);
    void addVerticalLine(float x);
    void removeAllLines();

    const std::optional<platform::Color>& colorLine() const { return colorLine_; }
    void setColorLine(std::optional<platform::Color> c) { colorLine_ = c; }
    // Position -> "1", in the positions' order.
    const std::map<int, std::string>& dictHorizontal() const { return horizontal_; }
    void setDictHorizontal(std::map<int, std::string> d) { horizontal_ = std::move(d); }
    const std::map<int, std::string>& dictVertical() const { return vertical_; }
    void setDictVertical(std::map<int, std::string> d) { vertical_ = std::move(d); }

    bool drawsContent() const override { return true; }
    void draw(platform::GraphicsContext& ctx, const platform::Rect& rect) override;

private:
    std::optional<platform::Color> colorLine_;
    std::map<int, std::string> horizontal_, vertical_;
};

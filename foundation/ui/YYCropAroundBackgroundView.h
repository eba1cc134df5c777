#pragma once
#include <optional>

#include "platform/ui/View.h"

// Darkens everything around a crop rectangle or circle, which stays see-through (or takes
// the crop colour when one is set).
class YYCropAroundBackgroundView : public platform::View {
public:
    explicit YYCropAroundBackgroundView(const platform::Rect& frame = {});

    platform::Color colorAroundBackground = platform::Color::white(0, 0.3);
    platform::Rect frameCrop;
    std::optional<platform::Color> colorCrop;
    bool boolCropIsRound = false;
    int intRoundRadiusExpend = 0;

    bool drawsContent() const override { return true; }
    bool drawsOffscreen() const override { return true; }
    void draw(platform::GraphicsContext& ctx, const platform::Rect& rect) override;
};

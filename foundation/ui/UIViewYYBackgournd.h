#pragma once
#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/View.h"

// The grouped-list look on any view.
namespace UIViewYYBackgournd {

// The row's place in its section: 3 the only row, else 0 the first, 1 a middle one, 2 the last.
int positionFor(unsigned index, unsigned count);

// Configures the view when it is a round cell background, else adds one under its content
// (a cell takes it as its background view).
void customAddRoundStyleBackgroundViewWithInsets(platform::View& v, const platform::EdgeInsets& insets,
                                                 const platform::Color& borderColor, const platform::Color& fillColor,
                                                 bool ignoreSeparatorColor, float radius,
                                                 const platform::EdgeInsets& separatorInset, unsigned index,
                                                 unsigned allCount);

}  // namespace UIViewYYBackgournd

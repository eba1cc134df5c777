#pragma once
#include "platform/ui/View.h"

// Adding to one part of a view's frame.
namespace UIViewYYFrame {

void yyPlusOriginX(platform::View& v, float delta);
void yyPlusOriginY(platform::View& v, float delta);
void yyPlusSizeWidth(platform::View& v, float delta);
void yyPlusSizeHeight(platform::View& v, float delta);

}  // namespace UIViewYYFrame

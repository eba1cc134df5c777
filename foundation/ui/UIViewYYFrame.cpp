/*
 * Shifts or grows a view by reading its frame, adding the delta to one component and setting the
 * whole frame back; a negative delta moves it back or shrinks it, with no lower limit.
 */
#include "foundation/ui/UIViewYYFrame.h"

using platform::Rect;

namespace UIViewYYFrame {

void yyPlusOriginX(platform::View& v, float d) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x() + d, f.y(), f.width(), f.height()));
}

void yyPlusOriginY(platform::View& v, float d) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), f.y() + d, f.width(), f.height()));
}

void yyPlusSizeWidth(platform::View& v, float d) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), f.y(), f.width() + d, f.height()));
}

void yyPlusSizeHeight(platform::View& v, float d) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), f.y(), f.width(), f.height() + d));
}

}  // namespace UIViewYYFrame

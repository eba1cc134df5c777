/*
 * Reads and moves a view by single edges or sizes. Each setter takes the current frame, replaces
 * one value and writes the whole frame back, so the order of calls matters: the right and bottom
 * setters use the size the view has at that moment.
 */
#include "foundation/ui/UIViewFrame.h"

using platform::Rect;

namespace UIViewFrame {

double left(const platform::View& v) { return v.frame().x(); }
double right(const platform::View& v) { return v.frame().x() + v.frame().width(); }
double top(const platform::View& v) { return v.frame().y(); }
double bottom(const platform::View& v) { return v.frame().y() + v.frame().height(); }
double width(const platform::View& v) { return v.frame().width(); }
double height(const platform::View& v) { return v.frame().height(); }

void setLeft(platform::View& v, double x) {
    Rect f = v.frame();
    v.setFrame(Rect(x, f.y(), f.width(), f.height()));
}

// With x 10 and width 30, a right edge of 100 gives x 70. A later setWidth of 50 keeps that x and
// moves the right edge to 120, so set the width first.
void setRight(platform::View& v, double r) {
    Rect f = v.frame();
    v.setFrame(Rect(r - f.width(), f.y(), f.width(), f.height()));
}

void setTop(platform::View& v, double y) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), y, f.width(), f.height()));
}

void setBottom(platform::View& v, double b) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), b - f.height(), f.width(), f.height()));
}

void setWidth(platform::View& v, double w) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), f.y(), w, f.height()));
}

void setHeight(platform::View& v, double h) {
    Rect f = v.frame();
    v.setFrame(Rect(f.x(), f.y(), f.width(), h));
}

}  // namespace UIViewFrame

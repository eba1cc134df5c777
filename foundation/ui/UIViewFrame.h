#pragma once
#include "platform/ui/View.h"

// A view's frame by its edges and size.
namespace UIViewFrame {

double left(const platform::View& v);
void setLeft(platform::View& v, double x);    // moves; size kept
double right(const platform::View& v);
void setRight(platform::View& v, double r);   // x = r - width
double top(const platform::View& v);
void setTop(platform::View& v, double y);
double bottom(const platform::View& v);
void setBottom(platform::View& v, double b);  // y = b - height
double width(const platform::View& v);
void setWidth(platform::View& v, double w);   // origin kept
double height(const platform::View& v);
void setHeight(platform::View& v, double h);

}  // namespace UIViewFrame

#pragma once
#include "platform/ui/View.h"

namespace UIViewAddition {

// The first direct sub-view with the tag (sub-views of sub-views are not searched).
platform::View* subViewWithTag(const platform::View& v, int tag);
// The layer's corner radius; setting it also clips to the bounds.
void setRadius(platform::View& v, double radius);
double radius(const platform::View& v);

}  // namespace UIViewAddition

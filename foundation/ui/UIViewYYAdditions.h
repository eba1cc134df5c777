#pragma once
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/View.h"

// Everyday view work: borders, hair lines, a wrapper that insets all content, placing a
// view after another, and a printable tree.
namespace UIViewYYAdditions {

// The tag of the wrapper addSubviewWhichIncludeAllSubviewsWithInsets puts in.
constexpr int kWrapperTag = -1769888;

void removeAllSubviews(platform::View& v);
// Border colour (none: no change of colour), width and corner radius; no clipping.
void addBorderWithColor(platform::View& v, const std::optional<platform::Color>& color, float width, float radius);
// Hair lines (0.5 points) on the chosen sides, with rounded corners of the radius.
void addLine1PXWithColor(platform::View& v, const platform::Color& color, float radius, bool top, bool left,
                         bool bottom, bool right);
// A line feed, then the tree of views, one a line, each indented by its depth.
std::string recursiveDescription(const platform::View& v);
void addDescriptionToString(const platform::View& v, std::string& out, int indentLevel);
// x becomes the other view's right edge plus the gap.
void rightByView(platform::View& v, const platform::View& other, float gap);
void addSubviewWhichIncludeAllSubviewsWithInsetsZero(platform::View& v);
// Moves the content (a cell's content view's sub-views) into a wrapper inset by the
// insets; a second call only changes the wrapper's frame.
void addSubviewWhichIncludeAllSubviewsWithInsets(platform::View& v, const platform::EdgeInsets& insets);

// "{{x, y}, {w, h}}" as the phone prints rectangles.
std::string stringFromRect(const platform::Rect& r);

}  // namespace UIViewYYAdditions

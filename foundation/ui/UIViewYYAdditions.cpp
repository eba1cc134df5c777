/*
 * Handles common view work: removing sub-views, drawing borders and hair lines, wrapping content
 * with insets, placing views side by side and printing the view tree. The hair lines are the
 * border of an oversized inner view, clipped by a container. The wrapper is found again by its
 * tag, so no state is kept outside the views.
 */
#include "foundation/ui/UIViewYYAdditions.h"

#include <cstdio>

#include "platform/ui/Layer.h"
#include "platform/ui/TableViewCell.h"

using platform::Rect;
using platform::View;

namespace UIViewYYAdditions {

namespace {
std::string num(double v) {
    char buf[32];
    // Negative zero equals 0 and is replaced, since "%g" would print it as "-0". The format keeps
    // six significant digits, so the text fits the buffer.
    std::snprintf(buf, sizeof buf, "%g", v == 0 ? 0.0 : v);
    return buf;
}
}  // namespace

std::string stringFromRect(const Rect& r) {
    return "{{" + num(r.x()) + ", " + num(r.y()) + "}, {" + num(r.width()) + ", " + num(r.height()) + "}}";
}

void removeAllSubviews(View& v) {
    // Removing a sub-view changes the parent's list, so the loop runs over a copy, which also
    // keeps the views alive meanwhile.
    for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews())) s->removeFromSuperview();
}

void addBorderWithColor(View& v, const std::optional<platform::Color>& color, float width, float radius) {
    if (color) v.layer().setBorderColor(*color);
    v.layer().setBorderWidth(width);
    v.layer().setCornerRadius(radius);
}

void addLine1PXWithColor(View& v, const platform::Color& color, float radius, bool top, bool left, bool bottom,
                         bool right) {
    auto container = std::make_shared<View>(v.bounds());
    // The container covers the whole view, so it must let touches through to what lies below.
    container->setUserInteractionEnabled(false);
    container->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    container->setBackgroundColor(platform::Color::clearColor());
    container->setClipsToBounds(true);
    Rect b = container->bounds();
    // Going past the edge by more than the radius hides the rounded corner along with the line.
    float d = radius + 5.0f;
    // A side without a line lies d outside the container and is clipped away.
    double x = left ? b.x() : b.x() - d;
    double y = top ? b.y() : b.y() - d;
    // Bounds of 100 x 40, radius 8 and a bottom line only give d = 13 and the inner rectangle
    // (-13, -13, 126, 53): its bottom edge lies at 40, inside the container, the other three 13
    // points outside.
    double w = b.width() + (left ? 0 : d) + (right ? 0 : d);
    double h = b.height() + (top ? 0 : d) + (bottom ? 0 : d);
    auto inner = std::make_shared<View>(Rect(x, y, w, h));
    inner->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    inner->setBackgroundColor(platform::Color::clearColor());
    addBorderWithColor(*inner, color, 0.5f, radius);
    container->addSubview(inner);
    v.addSubview(container);
}

void addDescriptionToString(const View& v, std::string& out, int level) {
    // The clamp matters because a negative level cast to an unsigned size would ask for a huge
    // string.
    out += std::string(static_cast<std::size_t>(std::max(0, level)), '-');
    out += v.debugDescription() + ", " + stringFromRect(v.frame());
    for (auto& s : v.subviews()) {
        out += "\n";
        for (int i = 0; i < level; ++i) out += "\u3000";
        out += "|";
        addDescriptionToString(*s, out, level + 1);
    }
}

std::string recursiveDescription(const View& v) {
    std::string out = "\n";
    addDescriptionToString(v, out, 0);
    return out;
}

// The other view's edge is used as it stands, so both views should share a superview, or at least
// its coordinates.
void rightByView(View& v, const View& other, float gap) {
    Rect f = v.frame();
    v.setFrame(Rect(other.frame().maxX() + gap, f.y(), f.width(), f.height()));
}

void addSubviewWhichIncludeAllSubviewsWithInsetsZero(View& v) { addSubviewWhichIncludeAllSubviewsWithInsets(v, {}); }

void addSubviewWhichIncludeAllSubviewsWithInsets(View& v, const platform::EdgeInsets& in) {
    auto* cell = dynamic_cast<platform::TableViewCell*>(&v);
    View& content = cell ? cell->contentView() : v;
    std::shared_ptr<View> wrapper;
    // The wrapper is recognised only as the last sub-view. Once something is added after it, the
    // next call wraps everything again, the old wrapper included.
    if (!content.subviews().empty() && content.subviews().back()->tag() == kWrapperTag) {
        wrapper = content.subviews().back();
    } else {
        wrapper = std::make_shared<View>(v.bounds());
        wrapper->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        wrapper->setBackgroundColor(platform::Color::clearColor());
        // Adding a view to the wrapper takes it out of the content's list, hence the copy.
        for (auto& s : std::vector<std::shared_ptr<View>>(content.subviews())) wrapper->addSubview(s);
        content.addSubview(wrapper);
        wrapper->setTag(kWrapperTag);
    }
    float l = static_cast<float>(in.left), t = static_cast<float>(in.top), r = static_cast<float>(in.right),
          b = static_cast<float>(in.bottom);
    Rect bounds = v.bounds();
    // The size comes from the view itself, also for a cell. Bounds of 320 x 44 with 9 points left
    // and right give the frame (9, 0, 302, 44).
    wrapper->setFrame(Rect(l, t, bounds.width() - (l + r), bounds.height() - (t + b)));
}

}  // namespace UIViewYYAdditions

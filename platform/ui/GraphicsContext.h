#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/text/Color.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Transform.h"

struct _cairo;

namespace platform {

enum class BlendMode {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, SoftLight, HardLight,
    Difference, Exclusion, Hue, Saturation, Color, Luminosity,
    Clear, Copy, SourceIn, SourceOut, SourceAtop, DestinationOver, DestinationIn, DestinationOut, DestinationAtop, Xor
};
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Corners of a rounded rectangle.
enum RectCorner : unsigned {
    CornerTopLeft = 1, CornerTopRight = 2, CornerBottomLeft = 4, CornerBottomRight = 8, AllCorners = 15
};

// A drawing context in points, y pointing down, as views draw themselves: a current path,
// fill and stroke colours, line width, alpha, blend mode and clip, saved and restored as a
// state. It wraps a cairo context; the renderer and off-screen images make them.
class GraphicsContext {
public:
    explicit GraphicsContext(_cairo* cr);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    _cairo* native() const { return cr_; }

    void save();
    void restore();

    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& t);
    AffineTransform currentTransform() const;

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setAlpha(double a);
    void setBlendMode(BlendMode mode);
    double alpha() const;

    // The current path.
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    // An arc about a centre from one angle to another; clockwise as seen on the screen.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius, unsigned corners = AllCorners);
    void addEllipse(const Rect& r);
    void closePath();
    void fillPath(bool evenOdd = false);
    void strokePath();
    void fillAndStrokePath();
    void clipToPath(bool evenOdd = false);

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void clipToRect(const Rect& r);
    // Fills r with the fill colour where an image stretched over r is opaque (its alpha).
    void fillThroughMask(const Image& mask, const Rect& r);

    // Images: stretch caps honoured; a template picture takes `tint` when one is given.
    void drawPicture(const Picture& picture, const Rect& r, double alpha = 1.0, const Color* tint = nullptr);
    void drawImage(const Image& image, const Rect& r, double alpha = 1.0);
    void drawText(const std::string& text, const TextStyle& style, const Rect& r, bool centerVertically = false);
    void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start,
                            Point end);

    // Draws what follows into a group that is composited with alpha at the end.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha = 1.0);

private:
    _cairo* cr_;
    struct State;
    std::unique_ptr<State> state_;
};

// An off-screen bitmap to draw into, sized in points at a scale (pixels per point).
class ImageRenderer {
public:
    ImageRenderer(Size points, double scale, bool opaque = false);
    ~ImageRenderer();
    ImageRenderer(const ImageRenderer&) = delete;
    ImageRenderer& operator=(const ImageRenderer&) = delete;

    GraphicsContext& context();
    Size size() const { return size_; }
    double scale() const { return scale_; }
    // What has been drawn, as straight RGBA with the renderer's scale.
    Image image() const;
    PicturePtr picture() const { return Picture::make(image()); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Size size_;
    double scale_;
};

}  // namespace platform

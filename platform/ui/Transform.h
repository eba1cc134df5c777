#pragma once
#include "platform/Geometry.h"

namespace platform {

// A 2-D affine transform, row-vector form as the phone's drawing uses it:
// x' = a x + c y + tx, y' = b x + d y + ty. With y pointing down, a positive rotation turns
// clockwise on the screen.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double angle);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const;
    AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform rotated(double angle) const { return rotation(angle).concat(*this); }
    // The identity when the transform cannot be inverted.
    AffineTransform inverted() const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
};

// A 3-D transform (4x4, row vectors) as layers carry it. Drawing projects it orthographically
// onto the screen plane: a half turn about the x axis shows the layer upside down.
struct Transform3D {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Transform3D identity() { return {}; }
    static Transform3D translation(double x, double y, double z = 0);
    static Transform3D scale(double sx, double sy, double sz = 1);
    // A rotation by angle about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D rotation(double angle, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    bool isIdentity() const;
    bool isAffine() const;  // no depth or perspective terms
    AffineTransform toAffine() const;  // the orthographic projection onto the screen plane
    // This transform followed by `then`.
    Transform3D concat(const Transform3D& then) const;
    Transform3D inverted() const;  // the identity when singular

    // Parts of the transform as layers' key paths read them.
    double rotationZ() const;  // angle of the x axis image in the screen plane
    double scaleFactor() const;  // mean of the x and y scale

    // Interpolation between two transforms through their translation, scale and rotation
    // (quaternion), as layer animations move between transform values.
    static Transform3D interpolate(const Transform3D& from, const Transform3D& to, double t);

    bool operator==(const Transform3D& o) const;
};

}  // namespace platform

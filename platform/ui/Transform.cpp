/*
 * Does the matrix arithmetic behind 2-D and 3-D transforms: building, chaining, inverting and
 * blending them. Points are row vectors, so translation sits in the last row and a chain reads
 * left to right, the first step leftmost. Blending splits both matrices into translation, scale
 * and a quaternion, mixes these separately and builds a matrix again, which keeps a turning layer
 * from collapsing halfway as a plain mix of matrix entries would.
 */
#include "platform/ui/Transform.h"

#include <algorithm>
#include <cmath>

namespace platform {

// The x axis (1, 0) maps to (cos, sin): a quarter turn sends it to (0, 1), which is downwards when
// y points down.
AffineTransform AffineTransform::rotation(double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// The matrix product this * t, so order matters: a move by 10 followed by a scale of 2 gives tx =
// 10 * 2 = 20, while the scale followed by the move leaves tx at 10.
AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c,        a * t.b + b * t.d,        c * t.a + d * t.c,
            c * t.b + d * t.d,        tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    if (std::abs(det) < 1e-12) return {};
    AffineTransform r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The translation has to pass through the inverted linear part. For scale 2 and tx 10, r.a is
    // 0.5 and r.tx is -5: 3 maps to 16, and 16 * 0.5 - 5 gives 3 back.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

// All four corners are needed because a turn can make any of them the extreme. A 10 by 20 box at
// the origin, turned a quarter, spans x from -20 to 0 and y from 0 to 10.
Rect AffineTransform::apply(const Rect& r) const {
    Point p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                  apply({r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Transform3D Transform3D::translation(double x, double y, double z) {
    Transform3D t;
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
    return t;
}

Transform3D Transform3D::rotation(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    if (len < 1e-12) return {};
    // The formula below holds only for an axis of length 1, so callers may pass one of any length.
    x /= len;
    y /= len;
    z /= len;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    Transform3D t;
    // Row-vector convention: p' = p * M.
    t.m[0][0] = c + x * x * k;
    // For the z axis this is sin and m[1][0] is -sin, the same signs as AffineTransform::rotation.
    t.m[0][1] = x * y * k + z * s;
    t.m[0][2] = x * z * k - y * s;
    t.m[1][0] = x * y * k - z * s;
    t.m[1][1] = c + y * y * k;
    t.m[1][2] = y * z * k + x * s;
    t.m[2][0] = x * z * k + y * s;
    t.m[2][1] = y * z * k - x * s;
    t.m[2][2] = c + z * z * k;
    return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a) {
    Transform3D t;
    t.m[0][0] = a.a;
    t.m[0][1] = a.b;
    t.m[1][0] = a.c;
    t.m[1][1] = a.d;
    t.m[3][0] = a.tx;
    t.m[3][1] = a.ty;
    return t;
}

// Exact comparison without tolerance: matrices that differ only by rounding count as different.
bool Transform3D::operator==(const Transform3D& o) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j]) return false;
    return true;
}

bool Transform3D::isIdentity() const { return *this == Transform3D{}; }

bool Transform3D::isAffine() const {
    return m[0][2] == 0 && m[0][3] == 0 && m[1][2] == 0 && m[1][3] == 0 && m[2][0] == 0 && m[2][1] == 0 &&
           m[2][2] == 1 && m[2][3] == 0 && m[3][2] == 0 && m[3][3] == 1;
}

// Drops the z row and column. A half turn about x has m[1][1] = -1, which becomes d = -1, a
// vertical flip.
AffineTransform Transform3D::toAffine() const { return {m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]}; }

Transform3D Transform3D::concat(const Transform3D& t) const {
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += m[i][k] * t.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Transform3D Transform3D::inverted() const {
    // Gauss-Jordan on the 4x4 matrix.
    double a[4][8];
    // The left half starts as this matrix and the right half as the identity. Row steps that turn
    // the left into the identity turn the right into the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1 : 0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest entry as pivot avoids dividing by a zero or tiny one that a row swap
        // can replace.
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        if (std::abs(a[pivot][col]) < 1e-12) return {};
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        // Copied first, since the loop sets a[col][col] itself to 1 on the way.
        double p = a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            // Copied for the same reason: at j == col the loop clears a[r][col].
            double f = a[r][col];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
        }
    }
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a[i][j + 4];
    return r;
}

// The result lies between -pi and pi, so a turn of 270 degrees reads as -90.
double Transform3D::rotationZ() const { return std::atan2(m[0][1], m[0][0]); }

// Row lengths carry no sign, so a mirrored axis counts as positive: scales of -2 and 4 give 3.
double Transform3D::scaleFactor() const {
    double sx = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    double sy = std::sqrt(m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2]);
    return (sx + sy) / 2;
}

namespace {

struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
};

// What interpolate mixes: translation, scale and rotation. There is no place for shear or
// perspective.
struct Parts {
    double t[3] = {0, 0, 0};
    double s[3] = {1, 1, 1};
    Quat q;
};

// Reads the scales as row lengths and the rotation from the normalised rows; compose puts the
// parts together again.
Parts decompose(const Transform3D& m) {
    Parts p;
    for (int i = 0; i < 3; ++i) p.t[i] = m.m[3][i];
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        double len = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        p.s[i] = len;
        // A row scaled to zero has no direction left, so the matching identity axis stands in and
        // nothing is divided by zero.
        for (int j = 0; j < 3; ++j) r[i][j] = len > 1e-12 ? m.m[i][j] / len : (i == j ? 1 : 0);
    }
    double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                 r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // A quaternion cannot hold a mirror, so the flip moves into the x scale. Scale (1, -1, 1)
    // becomes scale (-1, 1, 1) with a half turn about z, which multiplies out to the same matrix.
    if (det < 0) {
        p.s[0] = -p.s[0];
        for (int j = 0; j < 3; ++j) r[0][j] = -r[0][j];
    }
    // Quaternion of the rotation matrix (row-vector form: r is the transpose of the column form).
    double trace = r[0][0] + r[1][1] + r[2][2];
    Quat q;
    // Each branch computes the component that is surely not small and divides by s, four times
    // that component. A half turn about x has trace -1, so the second branch gets s = 4, x = 1 and
    // w = 0.
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2;
        q.w = 0.25 * s;
        q.x = (r[1][2] - r[2][1]) / s;
        q.y = (r[2][0] - r[0][2]) / s;
        q.z = (r[0][1] - r[1][0]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q.w = (r[1][2] - r[2][1]) / s;
        q.x = 0.25 * s;
        q.y = (r[1][0] + r[0][1]) / s;
        q.z = (r[2][0] + r[0][2]) / s;
    } else if (r[1][1] > r[2][2]) {
        double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q.w = (r[2][0] - r[0][2]) / s;
        q.x = (r[1][0] + r[0][1]) / s;
        q.y = 0.25 * s;
        q.z = (r[2][1] + r[1][2]) / s;
    } else {
        double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q.w = (r[0][1] - r[1][0]) / s;
        q.x = (r[2][0] + r[0][2]) / s;
        q.y = (r[2][1] + r[1][2]) / s;
        q.z = 0.25 * s;
    }
    p.q = q;
    return p;
}

Transform3D compose(const Parts& p) {
    const Quat& q = p.q;
    // Mixed quaternions need not have length 1, so the length is divided out here.
    double len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    double angle = 2 * std::acos(std::clamp(q.w / (len > 0 ? len : 1), -1.0, 1.0));
    double sinHalf = std::sqrt(std::max(0.0, 1 - (q.w / len) * (q.w / len)));
    Transform3D rot;
    // With no rotation the axis is undefined, and rot stays the identity.
    if (sinHalf > 1e-12) rot = Transform3D::rotation(angle, q.x / len / sinHalf, q.y / len / sinHalf, q.z / len / sinHalf);
    // Scale, then rotation, then translation: the order decompose assumes. Another order would
    // scale along turned axes or move the translation.
    return Transform3D::scale(p.s[0], p.s[1], p.s[2]).concat(rot).concat(Transform3D::translation(p.t[0], p.t[1], p.t[2]));
}

}  // namespace

Transform3D Transform3D::interpolate(const Transform3D& from, const Transform3D& to, double t) {
    // The ends return the given matrices untouched, so no rounding or lost shear shows there.
    if (t <= 0) return from;
    if (t >= 1) return to;
    Parts a = decompose(from), b = decompose(to), r;
    for (int i = 0; i < 3; ++i) {
        r.t[i] = a.t[i] + (b.t[i] - a.t[i]) * t;
        r.s[i] = a.s[i] + (b.s[i] - a.s[i]) * t;
    }
    Quat qa = a.q, qb = b.q;
    double dot = qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z;
    // q and -q are the same rotation; flipping one takes the shorter way round. From 0 to 270
    // degrees, halfway is -45 degrees.
    if (dot < 0) {
        qb = {-qb.w, -qb.x, -qb.y, -qb.z};
        dot = -dot;
    }
    double wa, wb;
    // For nearly equal rotations sin(theta) approaches zero, so a straight mix is used. This also
    // keeps a dot product rounded above 1 away from acos.
    if (dot > 0.9995) {
        wa = 1 - t;
        wb = t;
    } else {
        double theta = std::acos(dot);
        wa = std::sin((1 - t) * theta) / std::sin(theta);
        wb = std::sin(t * theta) / std::sin(theta);
    }
    r.q = {qa.w * wa + qb.w * wb, qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb};
    return compose(r);
}

}  // namespace platform

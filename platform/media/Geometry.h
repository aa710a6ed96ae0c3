/*
 * Plain value types that start at zero and compare member by member with exact floating-point
 * equality.
 */
#pragma once

namespace lumo {

// Plain geometry in pixels (or points), y growing downwards.

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

// The far edges are derived, not stored: x 10 and width 4 give midX 12 and maxX 14. Nothing keeps
// the width or height from being negative.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Size size() const { return Size{width, height}; }

    bool operator==(const Rect&) const = default;
};

}  // namespace lumo

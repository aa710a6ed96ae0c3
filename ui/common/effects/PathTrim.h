#pragma once

#include <QPainterPath>
#include <QPolygonF>

#include <vector>

namespace lumo {

// Trimming a path by arc length: the part of a path from one fraction of its
// length to another, following the path's own order through its subpaths.
// Curves are flattened finely enough (segments of at most a quarter point)
// that lengths agree with the curve to well under a point.
class PathTrim {
public:
    struct Subpath {
        QPolygonF points;
        bool closed = false;
    };

    // The path as polylines, one per subpath.
    static std::vector<Subpath> flatten(const QPainterPath& path);
    static double length(const QPainterPath& path);
    // The part from `from` to `to` (fractions of the length, clamped to
    // [0, 1]); empty when to <= from or the path has no length. A closed
    // subpath taken whole stays closed.
    static QPainterPath trimmed(const QPainterPath& path, double from, double to);
};

}  // namespace lumo

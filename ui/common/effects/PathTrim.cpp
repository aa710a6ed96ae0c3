/*
 * Cuts a path by arc length after turning it into polylines. flatten() yields one polyline per
 * subpath, which both length() and trimmed() measure by adding up straight segments. trimmed()
 * then walks those segments with a running distance that carries on from one subpath to the next,
 * and copies the stretch between the two requested distances. Its result therefore holds only
 * straight segments, even where the source had curves.
 */
#include "effects/PathTrim.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

constexpr double kMaximumSegmentLength = 0.25;
// Above a control hull of 128 points (512 x 0.25) this cap takes over, and the pieces grow longer
// instead of more numerous.
constexpr int kMaximumCurveSegments = 512;

QPointF cubicPoint(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    const double u = 1 - t;
    // Bernstein form of a cubic Bézier. At t = 1 the first three terms vanish, so the last
    // flattened point is the curve's own end point.
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

double polylineLength(const QPolygonF& points) {
    double length = 0;
    for (int i = 1; i < points.size(); ++i)
        length += QLineF(points[i - 1], points[i]).length();
    return length;
}

}  // namespace

std::vector<PathTrim::Subpath> PathTrim::flatten(const QPainterPath& path) {
    std::vector<Subpath> subpaths;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            subpaths.push_back(Subpath{QPolygonF{point}, false});
            break;
        case QPainterPath::LineToElement:
            // A line or curve without a preceding move starts at the origin, which is where
            // QPainterPath begins.
            if (subpaths.empty())
                subpaths.push_back(Subpath{QPolygonF{QPointF()}, false});
            subpaths.back().points << point;
            break;
        case QPainterPath::CurveToElement: {
            if (subpaths.empty())
                subpaths.push_back(Subpath{QPolygonF{QPointF()}, false});
            if (i + 2 >= path.elementCount())
                break;
            const QPointF start = subpaths.back().points.last();
            const QPointF control2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
            const QPointF end(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            // The control polygon is never shorter than the curve, so it gives a segment count
            // without measuring the curve: a hull of 10 points gives 40 segments.
            const double hull = QLineF(start, point).length() + QLineF(point, control2).length() + QLineF(control2, end).length();
            const int segments = std::clamp(static_cast<int>(std::ceil(hull / kMaximumSegmentLength)), 1, kMaximumCurveSegments);
            // Starts at 1 because the curve's start is already the polyline's last point.
            for (int step = 1; step <= segments; ++step)
                subpaths.back().points << cubicPoint(start, point, control2, end, double(step) / segments);
            // A cubic takes three elements; this skips its two data elements, and the loop's own
            // increment moves past the first.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // The elements carry no closed flag, so closure is recognised by the last point returning to
    // the first.
    for (Subpath& subpath : subpaths) {
        if (subpath.points.size() > 2 && subpath.points.first() == subpath.points.last())
            subpath.closed = true;
    }
    return subpaths;
}

double PathTrim::length(const QPainterPath& path) {
    double total = 0;
    for (const Subpath& subpath : flatten(path))
        total += polylineLength(subpath.points);
    return total;
}

QPainterPath PathTrim::trimmed(const QPainterPath& path, double from, double to) {
    QPainterPath result;
    if (!std::isfinite(from) || !std::isfinite(to))
        return result;
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    const std::vector<Subpath> subpaths = flatten(path);
    double total = 0;
    for (const Subpath& subpath : subpaths)
        total += polylineLength(subpath.points);
    if (to <= from || total <= 0)
        return result;

    // From here on the fractions are distances: trimming a 10 x 10 square from 0 to 0.375 ends at
    // 15 of 40, which is the first side and half of the second.
    const double start = from * total;
    const double end = to * total;
    double walked = 0;
    for (const Subpath& subpath : subpaths) {
        const double subpathLength = polylineLength(subpath.points);
        // A skipped subpath must still add its length, or later subpaths would be measured from
        // the wrong distance.
        if (walked + subpathLength < start || walked > end) {
            walked += subpathLength;
            continue;
        }
        bool drawing = false;
        // Decided before the inner loop, which advances `walked`.
        bool whole = walked >= start && walked + subpathLength <= end;
        for (int i = 1; i < subpath.points.size(); ++i) {
            const QLineF segment(subpath.points[i - 1], subpath.points[i]);
            const double segmentLength = segment.length();
            const double segmentStart = walked;
            const double segmentEnd = walked + segmentLength;
            walked = segmentEnd;
            if (segmentEnd < start || segmentStart > end || segmentLength <= 0)
                continue;
            // Fractions within this segment: if it spans distances 10 to 20 and the range is 12 to
            // 15, enter is 0.2 and leave is 0.5. Zero-length segments were skipped above, so the
            // division is defined.
            const double enter = std::max(0.0, (start - segmentStart) / segmentLength);
            const double leave = std::min(1.0, (end - segmentStart) / segmentLength);
            if (!drawing) {
                result.moveTo(segment.pointAt(enter));
                drawing = true;
            }
            result.lineTo(segment.pointAt(leave));
            if (segmentEnd >= end)
                break;
        }
        // Closing gives the start point a join instead of two line caps. A partly taken subpath
        // stays open, since closing it would add an edge the trim left out.
        if (drawing && whole && subpath.closed)
            result.closeSubpath();
        if (walked >= end)
            break;
    }
    return result;
}

}  // namespace lumo

#pragma once

#include <QPointF>

#include <functional>
#include <vector>

namespace lumo {

// The value a scroll-offset measurement publishes: the origin of the measured
// content in the scroll view's coordinates ((0, 0) at rest, negative as the
// content moves up or left), and the rule that combines several published
// values into one.
class OffsetPreferenceKey {
public:
    // The value when nothing is published; (0, 0) until written.
    static QPointF& defaultValue();

    // Combines a running value with the next one: both coordinates become the
    // negated sum, x = -(value.x + next.x), y = -(value.y + next.y); `next`
    // is read once for each coordinate.
    static void reduce(QPointF& value, const std::function<QPointF()>& next);

    // What a view tracking the offset receives for the values published in
    // one update, in order: the default value when there is none, the value
    // itself when there is one, else the first value reduced with each of the
    // following ones in turn.
    static QPointF combine(const std::vector<QPointF>& published);
};

}  // namespace lumo

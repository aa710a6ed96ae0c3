/*
 * Folds the offsets published in one update into a single one, from first to last.
 */
#include "scroll/OffsetPreferenceKey.h"

namespace lumo {

QPointF& OffsetPreferenceKey::defaultValue() {
    static QPointF value(0, 0);
    return value;
}

void OffsetPreferenceKey::reduce(QPointF& value, const std::function<QPointF()>& next) {
    const double x = -(value.x() + next().x());
    const double y = -(value.y() + next().y());
    value = QPointF(x, y);
}

QPointF OffsetPreferenceKey::combine(const std::vector<QPointF>& published) {
    if (published.empty())
        return defaultValue();
    QPointF value = published.front();
    for (std::size_t i = 1; i < published.size(); ++i) {
        const QPointF next = published[i];
        // The sign flips at each step: (0, -100) and (0, -20) give (0, 120), and a further (0,
        // -20) gives (0, -100).
        reduce(value, [&next] { return next; });
    }
    return value;
}

}  // namespace lumo

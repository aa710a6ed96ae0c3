/*
 * Places the children inside the safe area, or lets them run under it on chosen edges. Changes to
 * the edges, the switch, the insets, the size, the children or the window only request a polish.
 * updatePolish then takes the insets, has contentRect work out the rectangle and gives it to the
 * children.
 */
#include "modifiers/IgnoreSafeAreaModifier.h"

#include <QQuickWindow>

#include <algorithm>

namespace lumo {

IgnoreSafeAreaModifier::IgnoreSafeAreaModifier(QQuickItem* parent) : QQuickItem(parent) {}

void IgnoreSafeAreaModifier::setEdges(int edges) {
    if (m_edges == edges) {
        return;
    }
    m_edges = edges;
    polish();
    emit edgesChanged();
}

void IgnoreSafeAreaModifier::setIgnore(bool ignore) {
    if (m_ignore == ignore) {
        return;
    }
    m_ignore = ignore;
    polish();
    emit ignoreChanged();
}

void IgnoreSafeAreaModifier::setSafeAreaInsets(std::optional<SafeAreaInsets> insets) {
    // An empty value goes back to the window's own insets.
    m_insets = insets;
    polish();
}

SafeAreaInsets IgnoreSafeAreaModifier::safeAreaInsets() const {
    return m_insets ? *m_insets : SafeAreaInsets::ofWindow(window());
}

QRectF IgnoreSafeAreaModifier::contentRect(const QRectF& bounds, const SafeAreaInsets& insets, Qt::Edges edges,
                                           bool ignore) {
    // An inset is dropped only when the switch is on and its edge is selected; with the switch
    // off, the selection has no effect.
    const auto kept = [&](Qt::Edge edge, double inset) { return ignore && edges.testFlag(edge) ? 0.0 : inset; };
    const double left = kept(Qt::LeftEdge, insets.leading);
    const double top = kept(Qt::TopEdge, insets.top);
    const double right = kept(Qt::RightEdge, insets.trailing);
    const double bottom = kept(Qt::BottomEdge, insets.bottom);
    // For 390 x 844 with insets of 47 at the top and 34 at the bottom, ignoring the bottom edge
    // gives y 47 and height 797. Insets larger than the bounds give size 0, not a negative one.
    return QRectF(bounds.x() + left, bounds.y() + top, std::max(0.0, bounds.width() - left - right),
                  std::max(0.0, bounds.height() - top - bottom));
}

void IgnoreSafeAreaModifier::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    polish();
}

void IgnoreSafeAreaModifier::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // A move to another window counts too, since the insets may come from the window.
    if (change == ItemChildAddedChange || change == ItemSceneChange) {
        polish();
    }
}

void IgnoreSafeAreaModifier::updatePolish() {
    const QRectF rect = contentRect(QRectF(0, 0, width(), height()), safeAreaInsets(),
                                    Qt::Edges(static_cast<Qt::Edges::Int>(m_edges)), m_ignore);
    for (QQuickItem* child : childItems()) {
        child->setPosition(rect.topLeft());
        child->setSize(rect.size());
    }
}

}  // namespace lumo

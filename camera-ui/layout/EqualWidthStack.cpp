/*
 * Ties the slot geometry to Qt Quick's polish step. Changes to the spacing, the children, their
 * implicit sizes or visibility, and the stack's own size just request a polish, so several changes
 * in one frame cost one layout. updatePolish() then does all the work: it reads the children's
 * implicit sizes, publishes the stack's implicit size, and writes positions and sizes back to the
 * children.
 */
#include "layout/EqualWidthStack.h"

namespace lumo {

EqualWidthStack::EqualWidthStack(EqualWidthLayout::Axis axis, QQuickItem* parent) : QQuickItem(parent), m_axis(axis) {}

void EqualWidthStack::setSpacing(double spacing) {
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

QList<QQuickItem*> EqualWidthStack::laidOutChildren() const {
    QList<QQuickItem*> children;
    // isVisible() is the effective visibility, so hiding an ancestor empties this list too; the
    // visibleChanged connection asks for a new layout when the children show again.
    for (QQuickItem* child : childItems()) {
        // A repeater only makes the children; it takes no slot itself.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            children << child;
    }
    return children;
}

void EqualWidthStack::watch(QQuickItem* child) {
    // A unique connection keeps a child that is watched twice from connecting twice. It needs a
    // member function as the receiver; a lambda would not work with it.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void EqualWidthStack::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops the connections made in watch(), so a child that lives on under another parent no
        // longer triggers layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void EqualWidthStack::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A pure move needs no layout, since child positions are relative to this item.
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void EqualWidthStack::componentComplete() {
    QQuickItem::componentComplete();
    polish();
}

void EqualWidthStack::updatePolish() {
    const QList<QQuickItem*> children = laidOutChildren();
    std::vector<QSizeF> sizes;
    for (QQuickItem* child : children)
        sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
    const auto spacing = EqualWidthLayout::spacingList(sizes.size(), m_spacing);
    const QSizeF fitting = EqualWidthLayout::sizeThatFits(m_axis, sizes, spacing);
    // Must come before width() and height() are read below: without an explicit size, the item
    // takes its size from the implicit one.
    setImplicitSize(fitting.width(), fitting.height());
    const auto result = EqualWidthLayout::arrange(m_axis, sizes, spacing, QRectF(0, 0, width(), height()));
    for (qsizetype i = 0; i < children.size(); ++i) {
        // `sizes` was built from `children`, so there is one frame per child and the index stays
        // in range.
        const QRectF& frame = result.frames[static_cast<size_t>(i)];
        children[i]->setPosition(frame.topLeft());
        children[i]->setSize(frame.size());
    }
}

}  // namespace lumo

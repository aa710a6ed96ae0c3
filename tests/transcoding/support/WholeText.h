#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>

namespace lumo::test {

// Why a text item does not show all its text to the user (empty when it
// does): it is elided or cut at a line count, its lines are taller than the
// room it was given (the rest drawn over what follows or cut), or they reach
// outside the window or a clipping item around it.
inline QString wholeTextProblem(const QQuickItem& text) {
    if (!text.isVisible())
        return QStringLiteral("it does not show");
    if (text.property("truncated").toBool())
        return QStringLiteral("it is cut short (elided)");
    const qreal linesHeight = text.property("contentHeight").toReal();
    if (linesHeight > text.height() + 0.5)
        return QStringLiteral("its lines take %1 px, its room %2 px").arg(linesHeight).arg(text.height());
    const QRectF lines = text.mapRectToScene(QRectF(0, 0, text.width(), linesHeight));
    if (!QRectF(QPointF(0, 0), text.window()->size()).contains(lines))
        return QStringLiteral("its lines reach outside the window");
    for (const QQuickItem* level = text.parentItem(); level; level = level->parentItem()) {
        if (level->clip() && !level->mapRectToScene(QRectF(0, 0, level->width(), level->height())).contains(lines))
            return QStringLiteral("its lines reach outside %1, which clips").arg(level->objectName());
    }
    return {};
}

}  // namespace lumo::test

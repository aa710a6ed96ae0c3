#pragma once

#include "metrics/SafeAreaInsets.h"

#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

// Lays its content inside the window's safe area (clear of notches, rounded
// corners and system bars) and, while `ignore` holds, lets it extend under
// the insets on `edges` (Qt.TopEdge | Qt.BottomEdge ...). Every child is
// given the modifier's rectangle less the insets that are kept. The insets
// are the window's (SafeAreaInsets::ofWindow: none on the desktop) unless
// set with setSafeAreaInsets.
//
// QML: `IgnoreSafeAreaModifier { anchors.fill: parent; edges: Qt.TopEdge;
//       ignore: true; ... }` (the view's ignoreSafeArea(_:ignore:)).
class IgnoreSafeAreaModifier : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int edges READ edges WRITE setEdges NOTIFY edgesChanged)
    Q_PROPERTY(bool ignore READ ignore WRITE setIgnore NOTIFY ignoreChanged)
public:
    explicit IgnoreSafeAreaModifier(QQuickItem* parent = nullptr);

    int edges() const { return m_edges; }
    void setEdges(int edges);
    bool ignore() const { return m_ignore; }
    void setIgnore(bool ignore);
    void setSafeAreaInsets(std::optional<SafeAreaInsets> insets);
    SafeAreaInsets safeAreaInsets() const;

    // `bounds` less `insets`, leaving out the insets on `edges` when `ignore`
    // holds (the leading edge is the left one, the trailing the right one).
    static QRectF contentRect(const QRectF& bounds, const SafeAreaInsets& insets, Qt::Edges edges, bool ignore);

signals:
    void edgesChanged();
    void ignoreChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    int m_edges = Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
    bool m_ignore = false;
    std::optional<SafeAreaInsets> m_insets;
};

}  // namespace lumo

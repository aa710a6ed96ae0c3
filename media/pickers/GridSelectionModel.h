#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

// Every decision of the picking grid: which cells are selected and in what
// order, taps under the selection limit, select-all, drag ranges and the
// edge auto-scroll. The screen draws the cells and forwards its pointer
// events and its scroll geometry; it decides nothing itself.
//
// Cells are identified by their index in `assets`; the selection holds
// asset identifiers in the order they joined it. Points and cell frames are
// in the visible area of the scroll view (cell frames follow from the column
// count, the grid's width and the content offset).
class GridSelectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList assets READ assets WRITE setAssets NOTIFY assetsChanged)
    Q_PROPERTY(int count READ count NOTIFY assetsChanged)
    Q_PROPERTY(int selectionLimit READ selectionLimit WRITE setSelectionLimit NOTIFY selectionLimitChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY layoutChanged)
    Q_PROPERTY(qreal gridWidth READ gridWidth WRITE setGridWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal cellSide READ cellSide NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(AutoScroll autoScroll READ autoScroll NOTIFY autoScrollChanged)
public:
    static constexpr qreal kSpacing = 2;
    static constexpr qreal kEdgeZone = 100;         // points from the top or bottom edge
    static constexpr qreal kAutoScrollOffset = 30;  // points a tick
    static constexpr int kAutoScrollIntervalMs = 16;
    static constexpr qreal kMinimumDragDistance = 10;

    // The auto-scroll timer: none, running down or up, or stopped at the
    // content's end but still stored (no new one starts until the finger
    // passes the middle zone or the drag ends).
    enum AutoScroll { NoScroll, ScrollingDown, ScrollingUp, Stopped };
    Q_ENUM(AutoScroll)

    explicit GridSelectionModel(QObject* parent = nullptr);

    const QStringList& assets() const { return m_assets; }
    // A new list of cells empties the selection and ends a drag.
    void setAssets(const QStringList& assets);
    // The same grid with cells come or gone (the library changed while it
    // shows): the selected cells still there stay selected, in the order
    // they joined; a drag ends, as its cells are no longer where they were.
    void updateAssets(const QStringList& assets);
    int count() const { return int(m_assets.size()); }
    int selectionLimit() const { return m_selectionLimit; }  // 0: no limit
    void setSelectionLimit(int limit);
    const QStringList& selection() const { return m_selection; }
    int selectionCount() const { return int(m_selection.size()); }
    bool allSelected() const { return m_selection.size() == m_assets.size(); }
    Q_INVOKABLE bool isSelected(int index) const;
    // The cell of an identifier (its first one), or -1; by table, not by scan.
    int indexOf(const QString& identifier) const;

    // Tap on cell `index`: a selected cell leaves; an unselected one joins
    // while the limit allows.
    Q_INVOKABLE void toggleSelection(int index);
    // Everything in grid order, or nothing when everything is selected; the
    // limit does not apply.
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void clearSelection();

    // Layout: 3 columns when the width is compact, 4 otherwise, 2 points apart.
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    int columns() const { return m_compact ? 3 : 4; }
    qreal gridWidth() const { return m_gridWidth; }
    void setGridWidth(qreal width);
    qreal cellSide() const;
    qreal contentHeight() const;
    // The frame of cell `index` in the visible area.
    QRectF cellFrame(int index) const;
    // The cell whose frame contains `point`, or -1 (gaps, outside the grid).
    Q_INVOKABLE int cellAt(QPointF point) const;

    // The scroll view: its visible height (0 while none is known: no
    // auto-scroll) and content offset. The model moves the offset itself
    // while auto-scrolling; the screen follows contentYChanged.
    qreal viewHeight() const { return m_viewHeight; }
    void setViewHeight(qreal height);
    qreal contentY() const { return m_contentY; }
    void setContentY(qreal y);

    // The grid's drag, from its start point and its current point.
    Q_INVOKABLE void dragChanged(QPointF start, QPointF current);
    Q_INVOKABLE void dragEnded();
    bool dragArmed() const { return m_beforeDrag.has_value(); }

    AutoScroll autoScroll() const { return m_autoScroll; }
    bool autoScrollTimerActive() const { return m_timer.isActive(); }
    // The timer's ticks: one step down or up, or the timer stops at the end.
    void scrollDownStep();
    void scrollUpStep();

signals:
    void assetsChanged();
    void selectionLimitChanged();
    void selectionChanged();
    void layoutChanged();
    void contentYChanged();
    void autoScrollChanged();

private:
    void setCells(const QStringList& assets);
    void setSelection(QStringList selection);
    void startAutoScroll(AutoScroll direction);
    void stopAutoScroll(bool keepStored);
    void resetDrag();

    QStringList m_assets;
    QHash<QString, int> m_indexOf;  // identifier -> first cell
    QStringList m_selection;
    QSet<QString> m_selected;  // the selection's identifiers
    int m_selectionLimit = 0;
    bool m_compact = true;
    qreal m_gridWidth = 0;
    qreal m_viewHeight = 0;
    qreal m_contentY = 0;
    std::optional<int> m_lastDragStartIndex;
    std::optional<int> m_lastDragEndIndex;
    std::optional<QStringList> m_beforeDrag;
    bool m_isDragForSelect = false;
    AutoScroll m_autoScroll = NoScroll;
    QTimer m_timer;
};

}  // namespace lumo

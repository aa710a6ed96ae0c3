/*
 * Turns taps, drags and scroll geometry into an ordered selection of asset identifiers. Selection
 * changes go through setSelection(), which keeps the list and its lookup set in step and signals
 * only a real change. A drag runs through dragChanged() calls that hit-test with cellAt() and
 * rebuild the selection from a snapshot, until dragEnded() drops that state. Near an edge the drag
 * also starts the timer, whose ticks move the content offset that cellAt() and cellFrame() depend
 * on.
 */
#include "pickers/GridSelectionModel.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace lumo {

GridSelectionModel::GridSelectionModel(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kAutoScrollIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_autoScroll == ScrollingDown)
            scrollDownStep();
        else if (m_autoScroll == ScrollingUp)
            scrollUpStep();
    });
}

void GridSelectionModel::setAssets(const QStringList& assets) {
    setCells(assets);
    setSelection({});
}

void GridSelectionModel::updateAssets(const QStringList& assets) {
    // The cells must be replaced first, because the loop below asks the rebuilt index table which
    // identifiers are still there.
    setCells(assets);
    QStringList kept;
    for (const QString& identifier : m_selection)
        if (m_indexOf.contains(identifier))
            kept << identifier;
    setSelection(std::move(kept));
}

void GridSelectionModel::setCells(const QStringList& assets) {
    // A running drag holds cell indices and a selection snapshot that belong to the old list, so
    // it ends before the list changes.
    resetDrag();
    m_assets = assets;
    m_indexOf.clear();
    m_indexOf.reserve(m_assets.size());
    // The first cell of a repeated identifier wins: for a, b, a the table holds a at 0 and b at 1.
    for (int i = 0; i < int(m_assets.size()); ++i)
        if (!m_indexOf.contains(m_assets[i]))
            m_indexOf.insert(m_assets[i], i);
    emit assetsChanged();
    emit layoutChanged();
}

void GridSelectionModel::setSelectionLimit(int limit) {
    // A negative limit becomes 0, which means no limit. Lowering the limit does not shorten an
    // existing selection; it only holds back later taps.
    limit = std::max(0, limit);
    if (limit == m_selectionLimit)
        return;
    m_selectionLimit = limit;
    emit selectionLimitChanged();
}

bool GridSelectionModel::isSelected(int index) const {
    return index >= 0 && index < m_assets.size() && m_selected.contains(m_assets[index]);
}

int GridSelectionModel::indexOf(const QString& identifier) const {
    return m_indexOf.value(identifier, -1);
}

void GridSelectionModel::setSelection(QStringList selection) {
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    m_selected = QSet<QString>(m_selection.cbegin(), m_selection.cend());
    emit selectionChanged();
}

void GridSelectionModel::toggleSelection(int index) {
    if (index < 0 || index >= m_assets.size())
        return;
    QStringList selection = m_selection;
    if (m_selected.contains(m_assets[index]))
        selection.removeAt(selection.indexOf(m_assets[index]));
    else if (m_selectionLimit == 0 || selection.size() < m_selectionLimit)
        selection.append(m_assets[index]);
    // With the limit reached, a tap on an unselected cell leaves the copy unchanged, so no signal
    // goes out.
    setSelection(std::move(selection));
}

void GridSelectionModel::toggleSelectAll() {
    setSelection(m_selection.size() == m_assets.size() ? QStringList() : m_assets);
}

void GridSelectionModel::clearSelection() { setSelection({}); }

void GridSelectionModel::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit layoutChanged();
}

void GridSelectionModel::setGridWidth(qreal width) {
    width = std::max<qreal>(0, width);
    if (width == m_gridWidth)
        return;
    m_gridWidth = width;
    emit layoutChanged();
}

qreal GridSelectionModel::cellSide() const {
    // Only the gaps between columns are taken off: 3 columns in a width of 304 give (304 - 4) / 3
    // = 100. A width smaller than the gaps gives 0.
    return std::max<qreal>(0, (m_gridWidth - kSpacing * (columns() - 1)) / columns());
}

qreal GridSelectionModel::contentHeight() const {
    // Rounds up so that a partly filled last row counts: 10 cells in 3 columns make (10 + 2) / 3 =
    // 4 rows, which at side 100 are 4 * 100 + 3 * 2 = 406 high.
    const int rows = int((m_assets.size() + columns() - 1) / columns());
    return rows == 0 ? 0 : rows * cellSide() + (rows - 1) * kSpacing;
}

QRectF GridSelectionModel::cellFrame(int index) const {
    if (index < 0 || index >= m_assets.size())
        return {};
    const qreal pitch = cellSide() + kSpacing;
    return QRectF((index % columns()) * pitch, (index / columns()) * pitch - m_contentY, cellSide(), cellSide());
}

int GridSelectionModel::cellAt(QPointF point) const {
    const qreal side = cellSide();
    if (side <= 0 || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return -1;
    const qreal pitch = side + kSpacing;
    const qreal x = point.x();
    const qreal y = point.y() + m_contentY;
    if (x < 0 || y < 0)
        return -1;
    const qreal column = std::floor(x / pitch);
    const qreal row = std::floor(y / pitch);
    // The row is bounded while still floating point, because converting a huge value to int would
    // be undefined.
    if (column >= columns() || row > qreal(m_assets.size()))
        return -1;
    // With side 100, 3 columns and an offset of 50, the point (150, 60) has content y 110, so
    // column 1, row 1, index 4. An x of 101 falls in the gap after column 0 and gives -1.
    const int index = int(row) * columns() + int(column);
    // The frame test of the platform: the right and bottom edges lie outside.
    return index < m_assets.size() && cellFrame(index).contains(point) && x - column * pitch < side &&
                   y - row * pitch < side
               ? index
               : -1;
}

void GridSelectionModel::setViewHeight(qreal height) {
    height = std::max<qreal>(0, height);
    if (height == m_viewHeight)
        return;
    m_viewHeight = height;
    emit layoutChanged();
}

void GridSelectionModel::setContentY(qreal y) {
    // A NaN would differ from itself and signal on every call. The equality test also keeps a
    // screen that writes back the offset it was just given from causing another signal.
    if (!std::isfinite(y) || y == m_contentY)
        return;
    m_contentY = y;
    emit contentYChanged();
}

void GridSelectionModel::startAutoScroll(AutoScroll direction) {
    m_autoScroll = direction;
    m_timer.start();
    emit autoScrollChanged();
}

void GridSelectionModel::stopAutoScroll(bool keepStored) {
    m_timer.stop();
    // Stopped keeps dragChanged() from starting the timer again, since it starts one only from
    // NoScroll.
    const AutoScroll next = keepStored ? Stopped : NoScroll;
    if (next == m_autoScroll)
        return;
    m_autoScroll = next;
    emit autoScrollChanged();
}

void GridSelectionModel::dragChanged(QPointF start, QPointF current) {
    if (m_viewHeight > 0) {
        // Looks only at the pointer's height, so scrolling also works over gaps and beyond the
        // cells. With a view height of 600, y above 500 scrolls down, y below 100 scrolls up, and
        // anything between ends it.
        if (current.y() > m_viewHeight - kEdgeZone) {
            if (m_autoScroll == NoScroll)
                startAutoScroll(ScrollingDown);
        } else if (current.y() < kEdgeZone) {
            if (m_autoScroll == NoScroll)
                startAutoScroll(ScrollingUp);
        } else if (m_autoScroll != NoScroll) {
            stopAutoScroll(false);
        }
    }

    const int startIndex = cellAt(start);
    const int endIndex = cellAt(current);
    if (startIndex < 0 || endIndex < 0)
        return;

    // The first move with both ends on cells fixes the start cell, the snapshot and the direction:
    // starting on a selected cell deselects, otherwise the drag selects. The start index is stored
    // because scrolling puts other cells under the same start point.
    if (!m_beforeDrag) {
        m_lastDragStartIndex = startIndex;
        m_beforeDrag = m_selection;
        m_isDragForSelect = m_selection.isEmpty() || !m_selected.contains(m_assets[startIndex]);
    }
    if ((!m_lastDragEndIndex || *m_lastDragEndIndex != endIndex) && m_lastDragStartIndex) {
        const int s = *m_lastDragStartIndex;
        qDebug().nospace() << "startIndex=" << s << " endIndex=" << endIndex;
        // Each new end cell works from the snapshot, not from the previous step, so shrinking the
        // range undoes it: from cell 2 to 5 and back to 3 leaves only 2 and 3 added.
        QStringList selection = *m_beforeDrag;
        QSet<QString> members(selection.cbegin(), selection.cend());
        m_lastDragEndIndex = endIndex;
        QSet<QString> removed;
        // Runs upward in index whichever way the drag goes, so new cells join in grid order.
        for (int i = std::min(s, endIndex); i <= std::max(s, endIndex); ++i) {
            const QString& identifier = m_assets[i];
            if (members.contains(identifier) && !m_isDragForSelect) {
                members.remove(identifier);
                removed.insert(identifier);
            } else if (!members.contains(identifier) && m_isDragForSelect) {
                members.insert(identifier);
                selection.append(identifier);
            }
        }
        if (!removed.isEmpty())
            selection.removeIf([&removed](const QString& identifier) { return removed.contains(identifier); });
        setSelection(std::move(selection));
    }
}

void GridSelectionModel::dragEnded() {
    qDebug() << "End drag";
    resetDrag();
}

void GridSelectionModel::resetDrag() {
    m_lastDragStartIndex.reset();
    m_lastDragEndIndex.reset();
    m_beforeDrag.reset();
    stopAutoScroll(false);
}

void GridSelectionModel::scrollDownStep() {
    // With content 1000 high and a view of 600, an offset of 390 still steps to 420; the next tick
    // finds the end passed and stops.
    if (contentHeight() <= m_contentY + m_viewHeight) {
        stopAutoScroll(true);
        return;
    }
    setContentY(m_contentY + kAutoScrollOffset);
}

void GridSelectionModel::scrollUpStep() {
    if (m_contentY <= 0) {
        stopAutoScroll(true);
        return;
    }
    setContentY(m_contentY - kAutoScrollOffset);
}

}  // namespace lumo

/*
 * Holds the entries of a context menu as a list model, derives button widths from the captions,
 * and passes taps on to the owner. Views read the entries through data(), while owners replace the
 * whole list or append to it. Both ways end in countChanged(), which also announces a new
 * totalWidth. A tap enters through select() and reaches the stored block first, then the signal.
 */
#include "sheets/EditorBubbleMenu.h"

#include "theme/FontDefine.h"
#include "theme/ThemeColor.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace lumo {

EditorBubbleMenu::EditorBubbleMenu(QObject* parent) : QAbstractListModel(parent) {}

EditorBubbleMenu::EditorBubbleMenu(QList<BubbleMenuModel> modelArray, SelectBlock selectModelblock, QObject* parent)
    : QAbstractListModel(parent), m_modelArray(std::move(modelArray)), m_selectModelblock(std::move(selectModelblock)) {}

void EditorBubbleMenu::setModelArray(QList<BubbleMenuModel> modelArray) {
    beginResetModel();
    m_modelArray = std::move(modelArray);
    endResetModel();
    // Emitted even when the number of entries stays the same, because totalWidth shares this
    // signal and depends on the captions.
    emit countChanged();
}

QFont EditorBubbleMenu::titleFont() {
    QFont font(FontDefine::systemFamily());
    font.setPixelSize(kTitleFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

double EditorBubbleMenu::titleWidth(const QString& title) {
    // Lines break at word boundaries, and inside a word longer than the box.
    QTextLayout layout(title, titleFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double width = 0;
    layout.beginLayout();
    // Each line needs its width before the next createLine(), since the width decides where the
    // following line starts. The result is the widest line, not the sum, and stays 0 for an empty
    // caption.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kMeasureWidth);
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return width;
}

double EditorBubbleMenu::itemWidth(const BubbleMenuModel& model) {
    return itemWidthForTitleWidth(titleWidth(model.title));
}

// Captions 40 and 60 wide give (40 + 32) + (60 + 32) = 164.
double EditorBubbleMenu::totalWidth(const QList<BubbleMenuModel>& models) {
    double total = 0;
    for (const BubbleMenuModel& model : models)
        total += itemWidth(model);
    return total;
}

QColor EditorBubbleMenu::titleColor() {
    return ThemeColor::theme(QLatin1String(kTitleColorName));
}

QColor EditorBubbleMenu::backingColor() {
    return ThemeColor::theme(QLatin1String(kBackingColorName));
}

void EditorBubbleMenu::addEntry(const QString& title, int actionType, const QString& eventName) {
    // The new entry's row is the count before the append: with two entries present it is row 2.
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_modelArray.append(BubbleMenuModel{title, static_cast<BubbleMenuAction>(actionType), eventName});
    endInsertRows();
    emit countChanged();
}

void EditorBubbleMenu::clear() {
    setModelArray({});
}

void EditorBubbleMenu::select(int index) {
    if (index < 0 || index >= count())
        return;
    // A copy: the block may change the menu.
    const BubbleMenuModel model = m_modelArray.at(index);
    if (m_selectModelblock)
        m_selectModelblock(model);
    // The values come from the copy, so they describe the tapped entry even if the block has just
    // cleared the list.
    emit selected(index, model.title, static_cast<int>(model.actionType), model.eventName);
}

int EditorBubbleMenu::rowCount(const QModelIndex& parent) const {
    // The list is flat: entries have no children, so only the invalid root index reports rows.
    return parent.isValid() ? 0 : count();
}

QVariant EditorBubbleMenu::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const BubbleMenuModel& model = m_modelArray.at(index.row());
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole: return model.title;
    case ActionTypeRole: return static_cast<int>(model.actionType);
    case EventNameRole: return model.eventName;
    // Measured again on every read; nothing is cached.
    case ItemWidthRole: return itemWidth(model);
    default: break;
    }
    return {};
}

QHash<int, QByteArray> EditorBubbleMenu::roleNames() const {
    return {
        {TitleRole, "title"},
        {ActionTypeRole, "actionType"},
        {EventNameRole, "eventName"},
        {ItemWidthRole, "itemWidth"},
    };
}

}  // namespace lumo

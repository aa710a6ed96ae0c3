/*
 * Finds and removes list entries by QVariant equality, and joins texts by trimming one trailing
 * character.
 */
#include "helpers/ArrayHelpers.h"

#include "text/TextHelpers.h"

namespace lumo {

qint64 indexOfObject(const QVariantList& items, const QVariant& value) {
    for (qsizetype index = 0; index < items.size(); ++index) {
        if (items[index] == value) {
            return index;
        }
    }
    return kNotFound;
}

void removeObject(QVariantList& items, const QVariant& value) {
    const qint64 index = indexOfObject(items, value);
    // Absence is the largest qint64, not -1, so a test for a negative index would miss it.
    if (index != kNotFound) {
        items.removeAt(index);
    }
}

QString joinedText(const QStringList& texts, const QString& separator) {
    QString joined;
    for (const QString& text : texts) {
        joined += text;
        joined += separator;
    }
    if (isBlank(joined)) {
        return {};
    }
    return droppingLastCharacter(joined);
}

}  // namespace lumo

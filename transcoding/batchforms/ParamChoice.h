#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace lumo {

// One entry of a batch form's menu: the value it selects (invalid for "No
// Change"), its title and, for layouts and bitrate classes, a second line.
struct ParamChoice {
    QVariant value;
    QString title;
    QString subtitle;

    static QString noChangeText() { return QStringLiteral("No Change"); }
    // What QML reads: keys value (undefined for "No Change"), title, subtitle.
    QVariantMap toMap() const;
    static QVariantList toList(const std::vector<ParamChoice>& choices);
    // The eye swap's three-way choice: "No Change", "No", "Yes".
    static std::vector<ParamChoice> swapChoices();
};

}  // namespace lumo

#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The decisions of the batch screens made reachable from QML: what a task's
// ring draws, the movie badge's text and the export card's content. The QML
// files only lay these out.
class TranscodingScreenFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TranscodingScreenFormat(QObject* parent = nullptr) : QObject(parent) {}

    // "tick", "cross", "arc" or "nothing" for a task's status name as QML
    // sees it; an unknown name draws nothing.
    Q_INVOKABLE QString ringContent(const QString& statusName) const;
    Q_INVOKABLE double arcFraction(float progress) const;
    Q_INVOKABLE QString durationText(double seconds) const;
    // The batch card: keys title, counter (empty without one), showTips,
    // progress and percent.
    // The delete-originals check box beside a label of that height.
    Q_INVOKABLE double checkboxHeight(double labelHeight) const;
    Q_INVOKABLE QVariantMap exportCard(bool downloadingModel, bool loadingModel, bool videoBatch, float progress,
                                       int index, int count) const;
};

}  // namespace lumo

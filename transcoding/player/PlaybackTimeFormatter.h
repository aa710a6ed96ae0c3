#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The control bar's time text: whole minutes and seconds, each at least two
// digits ("00:05", "01:05", "62:05"; minutes never fold into hours).
// Negative and not-a-number times read "00:00"; times too large for a clock
// (infinity among them) read "--:--".
class PlaybackTimeFormatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    // Longest time written out, in seconds (beyond it: "--:--").
    static constexpr double kLongestTime = 1e12;

    explicit PlaybackTimeFormatter(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString timeString(double seconds) const;
};

}  // namespace lumo

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>

namespace lumo {

// What the date and number texts depend on besides their input: the user's
// locale, the user's time zone and the clock. Every formatting helper takes one,
// defaulting to current(), so tests can fix all three.
struct LocaleContext {
    QLocale locale;
    QTimeZone timeZone;
    std::function<QDateTime()> clock;

    // The application's locale, the system time zone and the real clock.
    static LocaleContext current();

    // A fixed clock reading, for tests and reproducible texts.
    static LocaleContext fixed(const QDateTime& now, const QTimeZone& timeZone,
                               const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates));

    // The clock's reading (the real time when no clock is set).
    QDateTime now() const;

    // date as wall-clock time in this context's time zone.
    QDateTime inZone(const QDateTime& date) const;
};

}  // namespace lumo

/*
 * Gives GoogleTest a PrintTo overload for several Qt value types, so failed assertions show their
 * text. The overloads sit in the global namespace, beside the Qt types, where argument-dependent
 * lookup finds them.
 */
#pragma once

// Readable GoogleTest output for Qt value types.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[';
    // The separator precedes every item but the first: ["a", "b"], or [] when empty.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *out << (i ? ", " : "") << '"' << texts[i].toStdString() << '"';
    }
    *out << ']';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << "QByteArray(\"" << bytes.toStdString() << "\")";
}

inline void PrintTo(const QDateTime& date, std::ostream* out) {
    *out << date.toString(Qt::ISODateWithMs).toStdString();
}

// An integer 5 prints as int(5), an invalid variant as invalid().
inline void PrintTo(const QVariant& value, std::ostream* out) {
    *out << (value.isValid() ? value.typeName() : "invalid") << '(' << value.toString().toStdString() << ')';
}

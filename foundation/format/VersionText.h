#pragma once

#include <QString>
#include <QStringList>

#include <compare>

namespace lumo {

// The version split at every "." (empty parts kept).
QStringList versionComponents(const QString& version);

// How version orders against other. With equal numbers of components the two
// texts compare with runs of digits taken by value ("1.10" is after "1.9").
// Otherwise the shorter list is padded with "0" components and the lists compare
// component by component, again by value ("1.10.0" is after "1.9", "2.0" equals "2").
std::strong_ordering compareVersion(const QString& version, const QString& other);

// Texts compared with runs of ASCII digits taken by value, other characters by
// UTF-16 code unit.
std::strong_ordering compareNumerically(const QString& left, const QString& right);

}  // namespace lumo

#pragma once

#include <QString>
#include <QStringList>

namespace lumo {

// Why a stored value could not be read back: the value has the wrong shape
// (type mismatch) or the right shape with content no case matches (data
// corrupted). The coding path names the members leading to the value.
struct DecodingError {
    enum class Kind { Unset = 0, TypeMismatch, DataCorrupted };

    Kind kind = Kind::Unset;
    QString type;  // the type being decoded, e.g. "MediaSource"
    QStringList codingPath;
    QString debugDescription;
};

}  // namespace lumo

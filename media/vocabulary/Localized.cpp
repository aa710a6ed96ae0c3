#include "vocabulary/Localized.h"

#include <QCoreApplication>

namespace lumo {

QString localized(const char* key) {
    return QCoreApplication::translate("Localizable", key);
}

}  // namespace lumo

#include "vocabulary/Localized.h"

#include <QCoreApplication>

namespace lumo {

QString localized(const char* key) {
    return QCoreApplication::translate("Localizable", key);
}

QString localized(const char* key, int n) {
    return QCoreApplication::translate("Localizable", key, nullptr, n);
}

}  // namespace lumo

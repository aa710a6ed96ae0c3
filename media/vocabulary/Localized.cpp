/*
 * Looks texts up through Qt's translator under one shared context; the counting overload passes n
 * so plural forms can be chosen.
 */
#include "vocabulary/Localized.h"

#include "localization/LocalizableTranslator.h"

#include <QCoreApplication>

namespace lumo {

QString localized(const char* key) {
    return QCoreApplication::translate(LocalizableTranslator::kContext, key);
}

QString localized(const char* key, int n) {
    return QCoreApplication::translate(LocalizableTranslator::kContext, key, nullptr, n);
}

}  // namespace lumo

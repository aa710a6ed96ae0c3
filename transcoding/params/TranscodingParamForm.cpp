/*
 * Packs one menu entry into a string-keyed map; "subtitle" is present even when none is given.
 */
#include "params/TranscodingParamForm.h"

namespace lumo {

QVariantMap TranscodingParamForm::menuEntry(const QString& value, const QString& title, const QString& subtitle) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), title}, {QStringLiteral("subtitle"), subtitle}};
}

}  // namespace lumo

/*
 * Turns menu entries into the variant maps and lists that QML reads, keeping their order, and
 * supplies the shared "No Change" text and the eye swap's entries.
 */
#include "batchforms/ParamChoice.h"

#include "vocabulary/Localized.h"

namespace lumo {

QVariantMap ParamChoice::toMap() const {
    return {{QStringLiteral("value"), value},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle}};
}

QVariantList ParamChoice::toList(const std::vector<ParamChoice>& choices) {
    QVariantList list;
    for (const ParamChoice& choice : choices)
        list.append(choice.toMap());
    return list;
}

QString ParamChoice::noChangeText() { return localized("No Change"); }

std::vector<ParamChoice> ParamChoice::swapChoices() {
    // An invalid QVariant is not the same as QVariant(false): "No" carries a valid value that sets
    // the swap off, while "No Change" carries none.
    return {{QVariant(), noChangeText(), QString()},
            {QVariant(false), localized("No"), QString()},
            {QVariant(true), localized("Yes"), QString()}};
}

}  // namespace lumo

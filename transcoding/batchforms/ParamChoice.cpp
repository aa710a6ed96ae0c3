#include "batchforms/ParamChoice.h"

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

std::vector<ParamChoice> ParamChoice::swapChoices() {
    return {{QVariant(), noChangeText(), QString()},
            {QVariant(false), QStringLiteral("No"), QString()},
            {QVariant(true), QStringLiteral("Yes"), QString()}};
}

}  // namespace lumo

#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace lumo {

// One entry of a batch form's menu: the value it selects (invalid for "No
// Change"), its title and, for layouts and bitrate classes, a second line.
struct ParamChoice {
    QVariant value;
    QString title;
    QString subtitle;

    // Looked up in the string table, as every text is.
    static QString noChangeText();
    // What QML reads: keys value (undefined for "No Change"), title, subtitle.
    QVariantMap toMap() const;
    static QVariantList toList(const std::vector<ParamChoice>& choices);
    // The eye swap's three-way choice: "No Change", "No", "Yes".
    static std::vector<ParamChoice> swapChoices();

    // One entry per value: a present value's raw text (what the parameter
    // set stores), title and second line; "No Change" for an absent one.
    template <typename T, typename Raw, typename Title, typename Subtitle>
    static std::vector<ParamChoice> listOf(const std::vector<std::optional<T>>& values, Raw raw, Title title,
                                           Subtitle subtitle) {
        std::vector<ParamChoice> choices;
        for (const auto& value : values) {
            if (value)
                choices.push_back({raw(*value), title(*value), subtitle(*value)});
            else
                choices.push_back({QVariant(), noChangeText(), QString()});
        }
        return choices;
    }
};

}  // namespace lumo

#pragma once

#include "settings/SettingsModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace lumo {

class SettingsViewModel;

// One picker of a settings screen over one field of the settings record.
// Values and rows are mapped explicitly: the row of the stored value is
// looked up among the choices (-1 when it is none of them, e.g. a stored HEIC
// under "File Type"), the stored value is shown by its own name either way,
// and only choose() writes. Showing a picker never changes the record.
class SettingsChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen's model.")
    Q_PROPERTY(QStringList texts READ texts NOTIFY optionsChanged)
    Q_PROPERTY(QStringList details READ details NOTIFY optionsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QString currentText READ currentText NOTIFY currentChanged)
public:
    // A value of the field as a number (an enumeration's case, -1 for absent).
    struct Option {
        int value;
        QString text;
        QString detail;  // second line of a two-line entry; empty for one line
    };
    struct Field {
        std::function<std::vector<Option>()> options;
        std::function<int(const SettingsModel&)> read;
        std::function<void(SettingsModel&, int)> write;
        // The name of any stored value, offered or not.
        std::function<QString(int)> name;
    };

    SettingsChoice(SettingsViewModel& holder, Field field, QObject* parent = nullptr);

    // A picker over an enumeration field of the record offering `cases` in
    // that order, each shown by `name` (and `detail` as a second line).
    template <typename Enum>
    static SettingsChoice* forField(SettingsViewModel& holder, QObject* parent, std::vector<Enum> cases,
                                    QString (*name)(Enum), Enum SettingsModel::*field,
                                    QString (*detail)(Enum) = nullptr) {
        Field binding;
        binding.options = [cases, name, detail] {
            std::vector<Option> options;
            for (Enum value : cases)
                options.push_back({static_cast<int>(value), name(value), detail ? detail(value) : QString()});
            return options;
        };
        binding.read = [field](const SettingsModel& settings) { return static_cast<int>(settings.*field); };
        binding.write = [field](SettingsModel& settings, int value) { settings.*field = static_cast<Enum>(value); };
        binding.name = [name](int value) { return name(static_cast<Enum>(value)); };
        return new SettingsChoice(holder, std::move(binding), parent);
    }

    QStringList texts() const;
    QStringList details() const;
    int currentIndex() const;
    QString currentText() const;
    int currentValue() const;
    std::vector<int> values() const;

    // Stores the value of row `index` through the holder (one save) when it
    // differs from the stored one; a row out of range changes nothing.
    Q_INVOKABLE void choose(int index);

signals:
    void optionsChanged();
    void currentChanged();
    // After choose() stored a new value.
    void chosen(int value);

private:
    SettingsViewModel& m_holder;
    Field m_field;
};

}  // namespace lumo

/*
 * Presents one settings field as a list of rows with a current one. The supplied Field functions
 * do the work specific to the field, and this class only translates between row numbers and
 * values. Rows and stored value are fetched at each call, so nothing here can go stale; bindings
 * are told to read again through the holder's change signal.
 */
#include "settings/SettingsChoice.h"

#include "settings/SettingsViewModel.h"

namespace lumo {

SettingsChoice::SettingsChoice(SettingsViewModel& holder, Field field, QObject* parent)
    : QObject(parent), m_holder(holder), m_field(std::move(field)) {
    // The holder's signal does not say which field changed, so both signals go out for any change
    // to the record.
    connect(&m_holder, &SettingsViewModel::settingsChanged, this, [this] {
        emit optionsChanged();
        emit currentChanged();
    });
}

QStringList SettingsChoice::texts() const {
    QStringList texts;
    for (const Option& option : m_field.options())
        texts << option.text;
    return texts;
}

QStringList SettingsChoice::details() const {
    QStringList details;
    for (const Option& option : m_field.options())
        details << option.detail;
    return details;
}

std::vector<int> SettingsChoice::values() const {
    std::vector<int> values;
    for (const Option& option : m_field.options())
        values.push_back(option.value);
    return values;
}

int SettingsChoice::currentValue() const {
    return m_field.read(m_holder.settings());
}

int SettingsChoice::currentIndex() const {
    const int stored = currentValue();
    const std::vector<Option> options = m_field.options();
    for (size_t row = 0; row < options.size(); ++row) {
        if (options[row].value == stored)
            return static_cast<int>(row);
    }
    return -1;
}

QString SettingsChoice::currentText() const {
    return m_field.name(currentValue());
}

void SettingsChoice::choose(int index) {
    const std::vector<Option> options = m_field.options();
    if (index < 0 || index >= static_cast<int>(options.size()))
        return;
    const int value = options[static_cast<size_t>(index)].value;
    // A stored value that is not among the rows differs from all of them, so any row can then be
    // chosen.
    if (value == currentValue())
        return;
    m_holder.update([&](SettingsModel& settings) { m_field.write(settings, value); });
    emit chosen(value);
}

}  // namespace lumo

#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <vector>

namespace lumo {

// What the image and video parameter forms share: an input and an output
// model the form follows without owning, and menus built from lists of
// values. A menu entry is a map with "value" (the raw text), "title" and
// "subtitle"; the entry a menu stands on is the index of the model's value
// in the list, -1 without a model or when the list does not offer it.
class TranscodingParamForm : public QObject {
    Q_OBJECT

public:
    explicit TranscodingParamForm(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void modelsChanged();
    void changed();

protected:
    using Connections = std::vector<QMetaObject::Connection>;

    // Points `current` at `model` and follows the given change signals (a
    // list of the model's signals) of the new model instead of the old one's.
    template <typename Model, typename Signals>
    void replaceModel(QPointer<Model>& current, Connections& connections, Model* model, const Signals& followed) {
        if (current == model)
            return;
        current = model;
        for (auto& connection : connections)
            disconnect(connection);
        connections.clear();
        if (model) {
            for (auto signal : followed)
                connections.push_back(connect(model, signal, this, &TranscodingParamForm::changed));
        }
        emit modelsChanged();
        emit changed();
    }

    static QVariantMap menuEntry(const QString& value, const QString& title, const QString& subtitle = {});

    template <typename T, typename Describe>
    static QVariantList menuEntries(const std::vector<T>& values, Describe describe) {
        QVariantList entries;
        for (const T& value : values)
            entries.append(describe(value));
        return entries;
    }

    template <typename Model, typename T>
    static int menuIndex(const Model* model, const std::vector<T>& values, T (Model::*read)() const) {
        if (!model)
            return -1;
        const auto found = std::find(values.begin(), values.end(), (model->*read)());
        return found == values.end() ? -1 : int(found - values.begin());
    }

    // Hands the value at `index` to `write` (a setter of the model, or a
    // function taking the model and the value); an index outside the list,
    // or no model, changes nothing.
    template <typename Model, typename T, typename Write>
    static void chooseFrom(Model* model, const std::vector<T>& values, int index, Write write) {
        if (model && index >= 0 && index < int(values.size()))
            std::invoke(write, model, values[size_t(index)]);
    }
};

}  // namespace lumo

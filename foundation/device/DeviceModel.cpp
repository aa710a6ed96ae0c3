/*
 * Answers questions about device models from a constant array built from the same macro list as
 * the enum, so a model's value is the index of its row. Model to text is a plain array access;
 * identifier to model goes through a hash that is filled on first use.
 */
#include "device/DeviceModel.h"

#include <QHash>

namespace lumo {
namespace {

struct DeviceModelEntry {
    const char* caseName;
    const char* identifier;
    const char* marketingName;
};

// #name turns the case name into text, so the first row becomes {"iPhone1_1", "iPhone1,1",
// "iPhone"}. A row added to the list reaches the enum and this array together.
constexpr DeviceModelEntry kEntries[] = {
#define LUMO_DEVICE_MODEL_ENTRY(name, identifier, marketing) {#name, identifier, marketing},
    LUMO_DEVICE_MODELS(LUMO_DEVICE_MODEL_ENTRY)
#undef LUMO_DEVICE_MODEL_ENTRY
};

// Adding or removing a row without adjusting kDeviceModelCount stops the build here.
static_assert(std::size(kEntries) == kDeviceModelCount, "the device table holds 175 models");
// Pins arm64 as the last row, value 174; a new row has to go before it.
static_assert(static_cast<int>(DeviceModel::arm64) == kDeviceModelCount - 1);

// There is no range check: the model must be one of the enum's cases, since a number cast from
// elsewhere could index past the array.
const DeviceModelEntry& entry(DeviceModel model) {
    return kEntries[static_cast<size_t>(model)];
}

// Identifier -> position, built once; identifiers are ASCII.
const QHash<QString, int>& positionsByIdentifier() {
    // The language makes this initialisation thread-safe, and the hash is only read afterwards.
    static const QHash<QString, int> positions = [] {
        QHash<QString, int> result;
        for (int index = 0; index < kDeviceModelCount; ++index) {
            // insert replaces the value of a key already present, so identifiers must be unique
            // for each model to be found again by its own.
            result.insert(QString::fromLatin1(kEntries[index].identifier), index);
        }
        return result;
    }();
    return positions;
}

}  // namespace

std::optional<DeviceModel> deviceModelWithRawValue(QStringView rawValue) {
    const auto& positions = positionsByIdentifier();
    // The hash is keyed by QString, so the view is copied for the lookup.
    const auto found = positions.constFind(rawValue.toString());
    if (found == positions.constEnd()) {
        return std::nullopt;
    }
    return static_cast<DeviceModel>(found.value());
}

QString rawValue(DeviceModel model) {
    return QString::fromLatin1(entry(model).identifier);
}

QString marketingName(DeviceModel model) {
    return QString::fromLatin1(entry(model).marketingName);
}

QString caseName(DeviceModel model) {
    return QString::fromLatin1(entry(model).caseName);
}

int position(DeviceModel model) {
    return static_cast<int>(model);
}

const std::array<DeviceModel, kDeviceModelCount>& allDeviceModels() {
    static const std::array<DeviceModel, kDeviceModelCount> models = [] {
        // The array starts out filled with the first model; the loop then writes each slot, so
        // slot 174 ends up as arm64.
        std::array<DeviceModel, kDeviceModelCount> result{};
        for (int index = 0; index < kDeviceModelCount; ++index) {
            result[index] = static_cast<DeviceModel>(index);
        }
        return result;
    }();
    return models;
}

}  // namespace lumo

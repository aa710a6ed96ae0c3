/*
 * Answers what the running device can do by looking up its model in fixed lists. Each query reads
 * the model through deviceModel() and decides what an absent one means, usually the most capable
 * answer. The lists overlap and several queries repeat parts of them, so adding a model means
 * checking each query, not just one list.
 */
#include "compatibility/CameraCompatibility.h"

#include "device/Device.h"
#include "metrics/DeviceKind.h"

#include <algorithm>
#include <initializer_list>

namespace lumo {
namespace {

using M = DeviceModel;

bool contains(const std::vector<DeviceModel>& list, DeviceModel model) {
    return std::find(list.begin(), list.end(), model) != list.end();
}

bool isOneOf(DeviceModel model, std::initializer_list<DeviceModel> models) {
    return std::find(models.begin(), models.end(), model) != models.end();
}

bool isPad() { return DeviceKind::type() == Devicetype::ipad; }

}  // namespace

// Absent for the bare architecture values as well as when Device reports nothing, so callers
// handle both cases alike.
std::optional<DeviceModel> CameraCompatibility::deviceModel() {
    const auto model = Device::deviceModel();
    if (model && isOneOf(*model, {M::i386, M::x86_64, M::arm64}))
        return std::nullopt;
    return model;
}

const std::vector<DeviceModel>& CameraCompatibility::perfectDeviceModels() {
    static const std::vector<DeviceModel> models{
        M::iPhone16_1, M::iPhone16_2, M::iPhone13_1, M::iPhone13_2, M::iPhone12_1, M::iPad14_5, M::iPad14_6,
        M::iPad14_3,   M::iPad14_4,   M::iPad13_8,   M::iPad13_9,   M::iPad13_10,  M::iPad13_11, M::iPad13_4,
        M::iPad13_5,   M::iPad13_6,   M::iPad13_7,   M::iPad8_11,   M::iPad8_12,   M::iPad8_9,   M::iPad8_10,
    };
    return models;
}

const std::vector<DeviceModel>& CameraCompatibility::telescopeDeviceModels() {
    static const std::vector<DeviceModel> models{
        M::iPhone15_2, M::iPhone15_3, M::iPhone14_2, M::iPhone14_3, M::iPhone13_3, M::iPhone13_4,
        M::iPhone12_3, M::iPhone12_5, M::iPhone11_2, M::iPhone11_4, M::iPhone11_6,
    };
    return models;
}

const std::vector<DeviceModel>& CameraCompatibility::awkwardDeviceModels() {
    static const std::vector<DeviceModel> models{
        M::iPhone15_4, M::iPhone15_5, M::iPhone15_2, M::iPhone15_3, M::iPhone14_7, M::iPhone14_8, M::iPhone14_2,
        M::iPhone14_3, M::iPhone14_4, M::iPhone14_5, M::iPhone13_3, M::iPhone13_4, M::iPhone12_3, M::iPhone12_5,
    };
    return models;
}

// A perfect or absent model gets that single mode. Otherwise the modes add up, telescope first:
// iPhone15_2 gives both, iPhone15_4 only awkward, and iPhone14_6 is in no list and gives an empty
// result, which callers must expect.
std::vector<CameraCompatibilityMode> CameraCompatibility::availableModes() {
    const auto model = deviceModel();
    if (!model || contains(perfectDeviceModels(), *model))
        return {CameraCompatibilityMode::perfect};
    std::vector<CameraCompatibilityMode> modes;
    if (contains(telescopeDeviceModels(), *model))
        modes.push_back(CameraCompatibilityMode::telescope);
    if (contains(awkwardDeviceModels(), *model))
        modes.push_back(CameraCompatibilityMode::awkward);
    return modes;
}

bool CameraCompatibility::isIPhoneXSSeries() {
    const auto model = deviceModel();
    return model && isOneOf(*model, {M::iPhone11_2, M::iPhone11_4, M::iPhone11_6});
}

// An absent model gets 30 here, although supports1080p60FPS() answers true for it.
int CameraCompatibility::defaultFrameRate() {
    const auto model = deviceModel();
    return model && isOneOf(*model, {M::iPhone16_1, M::iPhone16_2}) ? 60 : 30;
}

// Pads are accepted by kind, without a list; a phone must be named below, so an unlisted phone
// gives false.
bool CameraCompatibility::supports1080p60FPS() {
    const auto model = deviceModel();
    if (!model || isPad())
        return true;
    return isOneOf(*model, {M::iPhone14_4, M::iPhone14_5, M::iPhone14_2, M::iPhone14_3, M::iPhone14_6, M::iPhone14_7,
                            M::iPhone14_8, M::iPhone15_2, M::iPhone15_3, M::iPhone15_4, M::iPhone15_5, M::iPhone16_1,
                            M::iPhone16_2});
}

// The order matters: an absent model gives 1 even on a pad, because that test comes before the pad
// test. Phones not named here give 3.
int CameraCompatibility::stereoAlgorithm() {
    const auto model = deviceModel();
    if (!model || isOneOf(*model, {M::iPhone16_1, M::iPhone16_2}))
        return 1;
    if (isPad())
        return 0;
    if (isOneOf(*model, {M::iPhone11_2, M::iPhone11_4, M::iPhone11_6}))
        return 2;
    return 3;
}

// Together the two groups below are exactly the awkward list: models also in the telescope list
// give 26, the others 135. A model added to the awkward list needs an entry here too, or it gets
// 0.
double CameraCompatibility::lensAngleDegree() {
    const auto model = deviceModel();
    if (!model || contains(perfectDeviceModels(), *model))
        return 0;
    if (isOneOf(*model, {M::iPhone12_3, M::iPhone12_5, M::iPhone13_3, M::iPhone13_4, M::iPhone14_2, M::iPhone14_3,
                         M::iPhone15_2, M::iPhone15_3}))
        return 26;
    if (isOneOf(*model, {M::iPhone14_4, M::iPhone14_5, M::iPhone14_7, M::iPhone14_8, M::iPhone15_4, M::iPhone15_5}))
        return 135;
    return 0;
}

// Names the same six models that lensAngleDegree() gives 135, so the two lists must change
// together.
bool CameraCompatibility::hasInvertedDiagonalPair() {
    const auto model = deviceModel();
    if (!model || contains(perfectDeviceModels(), *model))
        return false;
    return isOneOf(*model, {M::iPhone14_4, M::iPhone14_5, M::iPhone14_7, M::iPhone14_8, M::iPhone15_4, M::iPhone15_5});
}

// For example, iPhone14_7 gives 180, while iPhone14_2, awkward but not inverted, gives 0.
double CameraCompatibility::videoRotationAngle() {
    return hasInvertedDiagonalPair() ? 180 : 0;
}

}  // namespace lumo

// What the home header shows for each kind of device, and the models the
// "Supported Devices" alert names.

#include "home/HomeCaptureSupport.h"

#include "compatibility/CameraCompatibility.h"
#include "device/Device.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The first two fields are the input, a machine identifier and whether two cameras can run at
// once. The last two are the expected header state.
struct DeviceProfile {
    const char* identifier;
    bool multiCam;
    bool supported;
    bool compatibilityMode;
};
// GoogleTest finds this by argument-dependent lookup and prints it for the parameter. The suffix
// is needed because iPhone16,2 and iPhone14,2 each appear twice, with and without multi-camera.
void PrintTo(const DeviceProfile& p, std::ostream* os) { *os << p.identifier << (p.multiCam ? "" : " single-cam"); }

class HomeHeaderForDevice : public ::testing::TestWithParam<DeviceProfile> {
protected:
    // The override is static and outlives the test, so it is taken back here, which also runs
    // after a failed check.
    void TearDown() override { Device::setMachineIdentifierOverride(std::nullopt); }
};

// The available modes are asked for without an argument, so the identifier reaches them through
// the override, which must therefore be set first. The "not supported" button is expected to be
// the exact opposite of support.
TEST_P(HomeHeaderForDevice, MarksSupportAsTheDeviceAllows) {
    const DeviceProfile& p = GetParam();
    Device::setMachineIdentifierOverride(QString::fromLatin1(p.identifier));
    const HomeCaptureSupport support(CameraCompatibility::availableModes(), p.multiCam);
    EXPECT_EQ(support.isSupported(), p.supported);
    EXPECT_EQ(support.showsCompatibilityMode(), p.compatibilityMode);
    EXPECT_EQ(support.showsNotSupportedButton(), !p.supported);
}

// Support needs both a camera pair and multi-camera. For example, iPhone14,2 is supported with the
// compatibility marker when multi-camera is on, and loses both when it is off.
INSTANTIATE_TEST_SUITE_P(Profiles, HomeHeaderForDevice,
                         ::testing::Values(
                             // No camera pair at all.
                             DeviceProfile{"iPhone11,8", true, false, false},
                             DeviceProfile{"iPad7,5", true, false, false},
                             // Telescope and awkward pairs, telescope only, awkward only.
                             DeviceProfile{"iPhone14,2", true, true, true},
                             DeviceProfile{"iPhone11,2", true, true, true},
                             DeviceProfile{"iPhone14,7", true, true, true},
                             // A perfect pair; a desktop counts as one.
                             DeviceProfile{"iPhone16,2", true, true, false},
                             DeviceProfile{"iPad13,8", true, true, false},
                             DeviceProfile{"x86_64", true, true, false},
                             // Modes without two cameras at once: not supported, no marker.
                             DeviceProfile{"iPhone16,2", false, false, false},
                             DeviceProfile{"iPhone14,2", false, false, false}));

// Duplicates are judged by marketing name, not by model value. In the third row iPad14_5 and
// iPad14_6 share a name, so the later one is dropped although iPhone16_1 stands between them.
TEST(SupportedDevices, FirstModelOfEachMarketingNameInListOrder) {
    using M = DeviceModel;
    const struct {
        std::vector<DeviceModel> models;
        std::vector<DeviceModel> expected;
    } table[] = {
        {{}, {}},
        {{M::iPhone16_1}, {M::iPhone16_1}},
        // Same name apart: the later one goes, the order stays.
        {{M::iPad14_5, M::iPhone16_1, M::iPad14_6, M::iPhone13_2}, {M::iPad14_5, M::iPhone16_1, M::iPhone13_2}},
        {{M::iPad13_8, M::iPad13_9, M::iPad13_10, M::iPad13_11}, {M::iPad13_8}},
    };
    for (const auto& row : table)
        EXPECT_EQ(HomeCaptureSupport::deviceList(row.models), row.expected);
}

// The message is the description, a line break, then the names joined by commas without spaces.
// The model list goes through deviceList first, because several perfect-pair models share a name
// and would otherwise repeat.
TEST(SupportedDevices, MessageNamesEachPerfectPairModelOnce) {
    const auto list = HomeCaptureSupport::deviceList(CameraCompatibility::perfectDeviceModels());
    EXPECT_EQ(HomeCaptureSupport::supportedDevicesMessage(QStringLiteral("Desc"), list),
              QStringLiteral("Desc\n"
                             "iPhone 15 Pro,iPhone 15 Pro Max,iPhone 12 mini,iPhone 12,iPhone 11,"
                             "iPad Pro (12.9-inch) (6th generation),iPad Pro (11-inch) (4th generation),"
                             "iPad Pro (12.9-inch) (5th generation),iPad Pro (11-inch) (3rd generation),"
                             "iPad Pro (12.9-inch) (4th generation),iPad Pro (11-inch) (2nd generation)"));
    // With no models the line break stays and nothing follows it.
    EXPECT_EQ(HomeCaptureSupport::supportedDevicesMessage(QStringLiteral("Desc"), {}), QStringLiteral("Desc\n"));
}

}  // namespace
}  // namespace lumo

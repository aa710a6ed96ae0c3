// The device table: identifiers, names and positions that the capture rules and
// the home screen depend on, and the running device's identifier.

#include "device/Device.h"
#include "device/DeviceModel.h"

#include "support/QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>
#include <map>

using namespace lumo;

namespace {

// Checks the device table in both directions and the lookup of the running device's identifier.
// The tests take the sample rows below through identifier, case, position and name, sweep all 175
// entries, count shared names and try near misses. The last test works on process-wide state, an
// environment variable and a static override: a scoped helper restores the variable, while the
// override has to be cleared by hand.
struct KnownModel {
    const char* identifier;
    DeviceModel model;
    // Zero-based index in allDeviceModels(), up to 174. It follows the table's order, not the
    // numbers in the identifier: iPhone14,4 sits at 42, ahead of iPhone14,2 at 44.
    int position;
    const char* marketingName;
};

// Rows chosen at family edges, at the order departures and in many-to-one groups.
const KnownModel kKnownModels[] = {
    {"iPhone1,1", DeviceModel::iPhone1_1, 0, "iPhone"},
    {"iPhone3,3", DeviceModel::iPhone3_3, 5, "iPhone 4"},
    {"iPhone9,1", DeviceModel::iPhone9_1, 20, "iPhone 7"},
    {"iPhone9,2", DeviceModel::iPhone9_2, 21, "iPhone 7 Plus"},
    {"iPhone9,3", DeviceModel::iPhone9_3, 22, "iPhone 7"},
    {"iPhone9,4", DeviceModel::iPhone9_4, 23, "iPhone 7 Plus"},
    {"iPhone14,4", DeviceModel::iPhone14_4, 42, "iPhone 13 mini"},
    {"iPhone14,5", DeviceModel::iPhone14_5, 43, "iPhone 13"},
    {"iPhone14,2", DeviceModel::iPhone14_2, 44, "iPhone 13 Pro"},
    {"iPhone14,3", DeviceModel::iPhone14_3, 45, "iPhone 13 Pro Max"},
    {"iPhone16,1", DeviceModel::iPhone16_1, 53, "iPhone 15 Pro"},
    {"iPhone16,2", DeviceModel::iPhone16_2, 54, "iPhone 15 Pro Max"},
    {"iPad1,1", DeviceModel::iPad1_1, 55, "iPad"},
    {"iPad8,1", DeviceModel::iPad8_1, 87, "iPad Pro (11-inch)"},
    {"iPad8,4", DeviceModel::iPad8_4, 90, "iPad Pro (11-inch)"},
    {"iPad13,8", DeviceModel::iPad13_8, 113, "iPad Pro (12.9-inch) (5th generation)"},
    {"iPad13,11", DeviceModel::iPad13_11, 116, "iPad Pro (12.9-inch) (5th generation)"},
    {"iPad14,6", DeviceModel::iPad14_6, 124, "iPad Pro (12.9-inch) (6th generation)"},
    {"iPod1,1", DeviceModel::iPod1_1, 125, "iPod Touch"},
    {"iPod7,1", DeviceModel::iPod7_1, 130, "iPod Touch 6"},
    {"AppleTV1,1", DeviceModel::AppleTV1_1, 131, "Apple TV 1"},
    {"AppleTV11,1", DeviceModel::AppleTV11_1, 137, "Apple TV 4K 2"},
    {"Watch1,1", DeviceModel::Watch1_1, 138, "Apple Watch"},
    {"Watch2,6", DeviceModel::Watch2_6, 140, "Apple Watch Series 1"},
    {"Watch2,7", DeviceModel::Watch2_7, 141, "Apple Watch Series 1"},
    {"Watch2,3", DeviceModel::Watch2_3, 142, "Apple Watch Series 2"},
    {"Watch2,4", DeviceModel::Watch2_4, 143, "Apple Watch Series 2"},
    {"Watch5,10", DeviceModel::Watch5_10, 157, "Apple Watch SE"},
    {"Watch6,9", DeviceModel::Watch6_9, 167, "Apple Watch Series 7"},
    {"AudioAccessory1,1", DeviceModel::AudioAccessory1_1, 168, "HomePod"},
    {"AudioAccessory5,1", DeviceModel::AudioAccessory5_1, 170, "HomePod mini"},
    {"RealityDevice14,1", DeviceModel::RealityDevice14_1, 171, "Apple Vision Pro"},
    {"i386", DeviceModel::i386, 172, "i386"},
    {"x86_64", DeviceModel::x86_64, 173, "x86_64"},
    {"arm64", DeviceModel::arm64, 174, "Mac"},
};

// A scoped value of an environment variable.
class EnvironmentVariable {
public:
    // A null value unsets the variable for the scope. The old value is copied before anything
    // changes, because the pointer from getenv may stop being valid once setenv or unsetenv runs.
    EnvironmentVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    // Scopes may nest, since they unwind in reverse order: in the last test the inner object puts
    // back the unset state, and the outer one then restores what the process started with.
    ~EnvironmentVariable() {
        if (m_old) setenv(m_name, m_old->c_str(), 1); else unsetenv(m_name);
    }

private:
    // A bare pointer that the destructor still reads, so the name must outlive the object.
    const char* m_name;
    // Empty when the variable was not set at all, which is undone with unsetenv; a variable that
    // was set to an empty string is set to it again.
    std::optional<std::string> m_old;
};

}  // namespace

TEST(DeviceModelTable, KnownIdentifiersGiveTheirCasePositionAndName) {
    for (const KnownModel& row : kKnownModels) {
        SCOPED_TRACE(row.identifier);
        const auto model = deviceModelWithRawValue(QString::fromLatin1(row.identifier));
        // Stops the test at an unknown identifier, since the lines below dereference the optional.
        ASSERT_TRUE(model.has_value());
        EXPECT_EQ(*model, row.model);
        EXPECT_EQ(position(*model), row.position);
        EXPECT_EQ(marketingName(*model), QString::fromLatin1(row.marketingName));
        EXPECT_EQ(rawValue(*model), QString::fromLatin1(row.identifier));
    }
}

TEST(DeviceModelTable, HoldsEveryModelOnceInItsFamilies) {
    const auto& models = allDeviceModels();
    // Must hold before the loop, which indexes the table up to 174 without a bounds check.
    ASSERT_EQ(models.size(), 175u);
    QSet<QString> identifiers;
    // First position of each family. The search below needs them in ascending order, and a model
    // inserted in the table shifts the later starts.
    const std::pair<int, const char*> familyStarts[] = {
        {0, "iPhone"}, {55, "iPad"}, {125, "iPod"}, {131, "AppleTV"}, {138, "Watch"},
        {168, "AudioAccessory"}, {171, "RealityDevice"}, {172, "i386"}, {173, "x86_64"}, {174, "arm64"}};
    for (int index = 0; index < 175; ++index) {
        const DeviceModel model = models[static_cast<size_t>(index)];
        SCOPED_TRACE(caseName(model).toStdString());
        EXPECT_EQ(position(model), index);
        identifiers.insert(rawValue(model));
        // Round trip through the identifier.
        EXPECT_EQ(deviceModelWithRawValue(rawValue(model)), model);
        // The identifier is the case name with its underscore as a comma, but for the last three.
        QString expected = caseName(model);
        // Only the first underscore is replaced: iPhone14_4 becomes iPhone14,4. From 172 on the
        // case name already is the identifier, and replacing would turn x86_64 into x86,64.
        if (index < 172) expected.replace(expected.indexOf(u'_'), 1, u',');
        EXPECT_EQ(rawValue(model), expected);
        const char* family = nullptr;
        // The last start not above the index wins. Index 130 passes 0, 55 and 125 but not 131, so
        // it must be an iPod; the start at 0 ensures that a family is set.
        for (const auto& [start, name] : familyStarts) {
            if (index >= start) family = name;
        }
        EXPECT_TRUE(rawValue(model).startsWith(QString::fromLatin1(family)));
    }
    // A set drops duplicates, so 175 members mean that no two models share an identifier.
    EXPECT_EQ(identifiers.size(), 175);
}

TEST(DeviceModelTable, SharedNamesCoverTheirWholeGroups) {
    std::map<QString, int> counts;
    for (const DeviceModel model : allDeviceModels()) {
        ++counts[marketingName(model)];
    }
    const std::pair<const char*, int> groups[] = {
        {"iPhone 4", 3}, {"iPad 2", 4}, {"Apple Watch Series 3", 4}, {"iPhone 7", 2}, {"iPhone 7 Plus", 2},
        {"iPhone 8", 2}, {"iPhone X", 2}, {"iPad Pro (11-inch)", 4}, {"HomePod", 2}, {"Mac", 1}};
    for (const auto& [name, count] : groups) {
        SCOPED_TRACE(name);
        // operator[] adds a missing name with a count of 0, so an absent name fails here. Names
        // are compared whole: HomePod counts 2, without HomePod mini.
        EXPECT_EQ(counts[QString::fromLatin1(name)], count);
    }
}

// Near misses: wrong letter case, stray spaces, a missing second number, the underscore of the
// case name, or a well-formed number the table lacks. Mac is the marketing name of arm64, not an
// identifier.
TEST(DeviceModelTable, OnlyExactIdentifiersMatch) {
    const char* unknown[] = {"iphone16,2", "iPhone16,2 ", " iPhone16,2", "iPhone16", "iPhone16,", "iPhone16_2",
                             "iPhone17,1", "", "X86_64", "aarch64", "Mac"};
    for (const char* identifier : unknown) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(deviceModelWithRawValue(QString::fromLatin1(identifier)).has_value());
    }
}

TEST(RunningDevice, ReadsUnameUnlessAnIdentifierIsForced) {
    // Unset first, or a value from the surrounding shell would replace the uname result expected
    // below.
    EnvironmentVariable cleared(Device::kMachineIdentifierVariable, nullptr);
    Device::setMachineIdentifierOverride(std::nullopt);
    utsname record{};
    ASSERT_EQ(uname(&record), 0);
    EXPECT_EQ(Device::systemMachineIdentifier(), QString::fromLatin1(record.machine));
    EXPECT_EQ(Device::machineIdentifier(), QString::fromLatin1(record.machine));

    {
        EnvironmentVariable forced(Device::kMachineIdentifierVariable, "iPhone16,2");
        EXPECT_EQ(Device::machineIdentifier(), u"iPhone16,2");
        EXPECT_EQ(Device::deviceModel(), DeviceModel::iPhone16_2);
        EXPECT_EQ(Device::deviceModelName(), u"iPhone 15 Pro Max");

        // The application's own setting wins over the environment.
        Device::setMachineIdentifierOverride(QStringLiteral("iPad8,3"));
        EXPECT_EQ(Device::deviceModelName(), u"iPad Pro (11-inch)");
        // A null QString counts as no override, so the environment variable, still set in this
        // scope, decides again.
        Device::setMachineIdentifierOverride(QString());
        EXPECT_EQ(Device::machineIdentifier(), u"iPhone16,2");
    }

    // A model the table lacks keeps its identifier as its name.
    Device::setMachineIdentifierOverride(QStringLiteral("iPhone99,9"));
    EXPECT_FALSE(Device::deviceModel().has_value());
    EXPECT_EQ(Device::deviceModelName(), u"iPhone99,9");
    Device::setMachineIdentifierOverride(QStringLiteral("x86_64"));
    EXPECT_EQ(Device::deviceModelName(), u"x86_64");
    // The override is static and would otherwise reach later tests in the same process.
    Device::setMachineIdentifierOverride(std::nullopt);
}

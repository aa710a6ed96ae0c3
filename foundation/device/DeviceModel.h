/*
 * Defines the known Apple devices and simulator or desktop architectures as one macro list and
 * derives an enum from it. The list takes another macro as its argument and applies it to each
 * row, so code that needs a different shape of the same data, such as the lookup array in
 * DeviceModel.cpp, expands it again instead of keeping a second copy. The free functions convert
 * between a model, its position and its texts; only the way from an identifier to a model can
 * fail, and it then gives nothing. Marketing names are not unique and cannot serve as keys.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// Some compilers in GNU mode predefine these as macros; they are case names here.
#if defined(i386) || defined(x86_64) || defined(arm64)
#error "i386, x86_64 or arm64 is defined as a macro; build in strict ISO mode"
#endif

namespace lumo {

// The device table: case name, machine identifier (what uname reports as the
// machine), marketing name. The order is the table's own and is kept on purpose,
// departures from identifier order included (iPhone14,4/14,5 before 14,2/14,3;
// Watch2,6/2,7 before 2,3/2,4): a case's value is its position.
#define LUMO_DEVICE_MODELS(X) \
    X(iPhone1_1, "iPhone1,1", "iPhone") \
    X(iPhone1_2, "iPhone1,2", "iPhone 3G") \
    X(iPhone2_1, "iPhone2,1", "iPhone 3GS") \
    X(iPhone3_1, "iPhone3,1", "iPhone 4") \
    X(iPhone3_2, "iPhone3,2", "iPhone 4") \
    X(iPhone3_3, "iPhone3,3", "iPhone 4") \
    X(iPhone4_1, "iPhone4,1", "iPhone 4S") \
    X(iPhone4_2, "iPhone4,2", "iPhone 4S") \
    X(iPhone4_3, "iPhone4,3", "iPhone 4S") \
    X(iPhone5_1, "iPhone5,1", "iPhone 5") \
    X(iPhone5_2, "iPhone5,2", "iPhone 5") \
    X(iPhone5_3, "iPhone5,3", "iPhone 5C") \
    X(iPhone5_4, "iPhone5,4", "iPhone 5C") \
    X(iPhone6_1, "iPhone6,1", "iPhone 5S") \
    X(iPhone6_2, "iPhone6,2", "iPhone 5S") \
    X(iPhone7_1, "iPhone7,1", "iPhone 6 Plus") \
    X(iPhone7_2, "iPhone7,2", "iPhone 6") \
    X(iPhone8_1, "iPhone8,1", "iPhone 6S") \
    X(iPhone8_2, "iPhone8,2", "iPhone 6S Plus") \
    X(iPhone8_4, "iPhone8,4", "iPhone SE (1st generation)") \
    X(iPhone9_1, "iPhone9,1", "iPhone 7") \
    X(iPhone9_2, "iPhone9,2", "iPhone 7 Plus") \
    X(iPhone9_3, "iPhone9,3", "iPhone 7") \
    X(iPhone9_4, "iPhone9,4", "iPhone 7 Plus") \
    X(iPhone10_1, "iPhone10,1", "iPhone 8") \
    X(iPhone10_2, "iPhone10,2", "iPhone 8 Plus") \
    X(iPhone10_3, "iPhone10,3", "iPhone X") \
    X(iPhone10_4, "iPhone10,4", "iPhone 8") \
    X(iPhone10_5, "iPhone10,5", "iPhone 8 Plus") \
    X(iPhone10_6, "iPhone10,6", "iPhone X") \
    X(iPhone11_2, "iPhone11,2", "iPhone XS") \
    X(iPhone11_4, "iPhone11,4", "iPhone XS Max") \
    X(iPhone11_6, "iPhone11,6", "iPhone XS Max") \
    X(iPhone11_8, "iPhone11,8", "iPhone XR") \
    X(iPhone12_1, "iPhone12,1", "iPhone 11") \
    X(iPhone12_3, "iPhone12,3", "iPhone 11 Pro") \
    X(iPhone12_5, "iPhone12,5", "iPhone 11 Pro Max") \
    X(iPhone12_8, "iPhone12,8", "iPhone SE (2nd generation)") \
    X(iPhone13_1, "iPhone13,1", "iPhone 12 mini") \
    X(iPhone13_2, "iPhone13,2", "iPhone 12") \
    X(iPhone13_3, "iPhone13,3", "iPhone 12 Pro") \
    X(iPhone13_4, "iPhone13,4", "iPhone 12 Pro Max") \
    X(iPhone14_4, "iPhone14,4", "iPhone 13 mini") \
    X(iPhone14_5, "iPhone14,5", "iPhone 13") \
    X(iPhone14_2, "iPhone14,2", "iPhone 13 Pro") \
    X(iPhone14_3, "iPhone14,3", "iPhone 13 Pro Max") \
    X(iPhone14_6, "iPhone14,6", "iPhone SE (3rd generation)") \
    X(iPhone14_7, "iPhone14,7", "iPhone 14") \
    X(iPhone14_8, "iPhone14,8", "iPhone 14 Plus") \
    X(iPhone15_2, "iPhone15,2", "iPhone 14 Pro") \
    X(iPhone15_3, "iPhone15,3", "iPhone 14 Pro Max") \
    X(iPhone15_4, "iPhone15,4", "iPhone 15") \
    X(iPhone15_5, "iPhone15,5", "iPhone 15 Plus") \
    X(iPhone16_1, "iPhone16,1", "iPhone 15 Pro") \
    X(iPhone16_2, "iPhone16,2", "iPhone 15 Pro Max") \
    X(iPad1_1, "iPad1,1", "iPad") \
    X(iPad2_1, "iPad2,1", "iPad 2") \
    X(iPad2_2, "iPad2,2", "iPad 2") \
    X(iPad2_3, "iPad2,3", "iPad 2") \
    X(iPad2_4, "iPad2,4", "iPad 2") \
    X(iPad3_1, "iPad3,1", "iPad (3rd generation)") \
    X(iPad3_2, "iPad3,2", "iPad (3rd generation)") \
    X(iPad3_3, "iPad3,3", "iPad (3rd generation)") \
    X(iPad3_4, "iPad3,4", "iPad (4th generation)") \
    X(iPad3_5, "iPad3,5", "iPad (4th generation)") \
    X(iPad3_6, "iPad3,6", "iPad (4th generation)") \
    X(iPad4_1, "iPad4,1", "iPad Air") \
    X(iPad4_2, "iPad4,2", "iPad Air") \
    X(iPad4_3, "iPad4,3", "iPad Air") \
    X(iPad5_1, "iPad5,1", "iPad Mini 4") \
    X(iPad5_2, "iPad5,2", "iPad Mini 4") \
    X(iPad5_3, "iPad5,3", "iPad Air 2") \
    X(iPad5_4, "iPad5,4", "iPad Air 2") \
    X(iPad6_3, "iPad6,3", "iPad Pro (9.7-inch)") \
    X(iPad6_4, "iPad6,4", "iPad Pro (9.7-inch)") \
    X(iPad6_7, "iPad6,7", "iPad Pro (12.9-inch)") \
    X(iPad6_8, "iPad6,8", "iPad Pro (12.9-inch)") \
    X(iPad6_11, "iPad6,11", "iPad (5th generation)") \
    X(iPad6_12, "iPad6,12", "iPad (5th generation)") \
    X(iPad7_1, "iPad7,1", "iPad Pro (12.9-inch) (2nd generation)") \
    X(iPad7_2, "iPad7,2", "iPad Pro (12.9-inch) (2nd generation)") \
    X(iPad7_3, "iPad7,3", "iPad Pro (10.5-inch)") \
    X(iPad7_4, "iPad7,4", "iPad Pro (10.5-inch)") \
    X(iPad7_5, "iPad7,5", "iPad (6th generation)") \
    X(iPad7_6, "iPad7,6", "iPad (6th generation)") \
    X(iPad7_11, "iPad7,11", "iPad (7th generation)") \
    X(iPad7_12, "iPad7,12", "iPad (7th generation)") \
    X(iPad8_1, "iPad8,1", "iPad Pro (11-inch)") \
    X(iPad8_2, "iPad8,2", "iPad Pro (11-inch)") \
    X(iPad8_3, "iPad8,3", "iPad Pro (11-inch)") \
    X(iPad8_4, "iPad8,4", "iPad Pro (11-inch)") \
    X(iPad8_5, "iPad8,5", "iPad Pro (12.9-inch) (3rd generation)") \
    X(iPad8_6, "iPad8,6", "iPad Pro (12.9-inch) (3rd generation)") \
    X(iPad8_7, "iPad8,7", "iPad Pro (12.9-inch) (3rd generation)") \
    X(iPad8_8, "iPad8,8", "iPad Pro (12.9-inch) (3rd generation)") \
    X(iPad8_9, "iPad8,9", "iPad Pro (11-inch) (2nd generation)") \
    X(iPad8_10, "iPad8,10", "iPad Pro (11-inch) (2nd generation)") \
    X(iPad8_11, "iPad8,11", "iPad Pro (12.9-inch) (4th generation)") \
    X(iPad8_12, "iPad8,12", "iPad Pro (12.9-inch) (4th generation)") \
    X(iPad11_1, "iPad11,1", "iPad Mini (5th generation)") \
    X(iPad11_2, "iPad11,2", "iPad Mini (5th generation)") \
    X(iPad11_3, "iPad11,3", "iPad Air (3rd generation)") \
    X(iPad11_4, "iPad11,4", "iPad Air (3rd generation)") \
    X(iPad11_6, "iPad11,6", "iPad (8th generation)") \
    X(iPad11_7, "iPad11,7", "iPad (8th generation)") \
    X(iPad12_1, "iPad12,1", "iPad (9th generation)") \
    X(iPad12_2, "iPad12,2", "iPad (9th generation)") \
    X(iPad13_1, "iPad13,1", "iPad Air (4th generation)") \
    X(iPad13_2, "iPad13,2", "iPad Air (4th generation)") \
    X(iPad13_4, "iPad13,4", "iPad Pro (11-inch) (3rd generation)") \
    X(iPad13_5, "iPad13,5", "iPad Pro (11-inch) (3rd generation)") \
    X(iPad13_6, "iPad13,6", "iPad Pro (11-inch) (3rd generation)") \
    X(iPad13_7, "iPad13,7", "iPad Pro (11-inch) (3rd generation)") \
    X(iPad13_8, "iPad13,8", "iPad Pro (12.9-inch) (5th generation)") \
    X(iPad13_9, "iPad13,9", "iPad Pro (12.9-inch) (5th generation)") \
    X(iPad13_10, "iPad13,10", "iPad Pro (12.9-inch) (5th generation)") \
    X(iPad13_11, "iPad13,11", "iPad Pro (12.9-inch) (5th generation)") \
    X(iPad13_16, "iPad13,16", "iPad Air (5th generation)") \
    X(iPad13_17, "iPad13,17", "iPad Air (5th generation)") \
    X(iPad14_1, "iPad14,1", "iPad Mini (6th generation)") \
    X(iPad14_2, "iPad14,2", "iPad Mini (6th generation)") \
    X(iPad14_3, "iPad14,3", "iPad Pro (11-inch) (4th generation)") \
    X(iPad14_4, "iPad14,4", "iPad Pro (11-inch) (4th generation)") \
    X(iPad14_5, "iPad14,5", "iPad Pro (12.9-inch) (6th generation)") \
    X(iPad14_6, "iPad14,6", "iPad Pro (12.9-inch) (6th generation)") \
    X(iPod1_1, "iPod1,1", "iPod Touch") \
    X(iPod2_1, "iPod2,1", "iPod Touch 2") \
    X(iPod3_1, "iPod3,1", "iPod Touch 3") \
    X(iPod4_1, "iPod4,1", "iPod Touch 4") \
    X(iPod5_1, "iPod5,1", "iPod Touch 5") \
    X(iPod7_1, "iPod7,1", "iPod Touch 6") \
    X(AppleTV1_1, "AppleTV1,1", "Apple TV 1") \
    X(AppleTV2_1, "AppleTV2,1", "Apple TV 2") \
    X(AppleTV3_1, "AppleTV3,1", "Apple TV 3") \
    X(AppleTV3_2, "AppleTV3,2", "Apple TV 3") \
    X(AppleTV5_3, "AppleTV5,3", "Apple TV 4") \
    X(AppleTV6_2, "AppleTV6,2", "Apple TV 4K") \
    X(AppleTV11_1, "AppleTV11,1", "Apple TV 4K 2") \
    X(Watch1_1, "Watch1,1", "Apple Watch") \
    X(Watch1_2, "Watch1,2", "Apple Watch") \
    X(Watch2_6, "Watch2,6", "Apple Watch Series 1") \
    X(Watch2_7, "Watch2,7", "Apple Watch Series 1") \
    X(Watch2_3, "Watch2,3", "Apple Watch Series 2") \
    X(Watch2_4, "Watch2,4", "Apple Watch Series 2") \
    X(Watch3_1, "Watch3,1", "Apple Watch Series 3") \
    X(Watch3_2, "Watch3,2", "Apple Watch Series 3") \
    X(Watch3_3, "Watch3,3", "Apple Watch Series 3") \
    X(Watch3_4, "Watch3,4", "Apple Watch Series 3") \
    X(Watch4_1, "Watch4,1", "Apple Watch Series 4") \
    X(Watch4_2, "Watch4,2", "Apple Watch Series 4") \
    X(Watch4_3, "Watch4,3", "Apple Watch Series 4") \
    X(Watch4_4, "Watch4,4", "Apple Watch Series 4") \
    X(Watch5_1, "Watch5,1", "Apple Watch Series 5") \
    X(Watch5_2, "Watch5,2", "Apple Watch Series 5") \
    X(Watch5_3, "Watch5,3", "Apple Watch Series 5") \
    X(Watch5_4, "Watch5,4", "Apple Watch Series 5") \
    X(Watch5_9, "Watch5,9", "Apple Watch SE") \
    X(Watch5_10, "Watch5,10", "Apple Watch SE") \
    X(Watch5_11, "Watch5,11", "Apple Watch SE") \
    X(Watch5_12, "Watch5,12", "Apple Watch SE") \
    X(Watch6_1, "Watch6,1", "Apple Watch Series 6") \
    X(Watch6_2, "Watch6,2", "Apple Watch Series 6") \
    X(Watch6_3, "Watch6,3", "Apple Watch Series 6") \
    X(Watch6_4, "Watch6,4", "Apple Watch Series 6") \
    X(Watch6_6, "Watch6,6", "Apple Watch Series 7") \
    X(Watch6_7, "Watch6,7", "Apple Watch Series 7") \
    X(Watch6_8, "Watch6,8", "Apple Watch Series 7") \
    X(Watch6_9, "Watch6,9", "Apple Watch Series 7") \
    X(AudioAccessory1_1, "AudioAccessory1,1", "HomePod") \
    X(AudioAccessory1_2, "AudioAccessory1,2", "HomePod") \
    X(AudioAccessory5_1, "AudioAccessory5,1", "HomePod mini") \
    X(RealityDevice14_1, "RealityDevice14,1", "Apple Vision Pro") \
    X(i386, "i386", "i386") \
    X(x86_64, "x86_64", "x86_64") \
    X(arm64, "arm64", "Mac")

// One model of the device table. Equal models have equal identifiers.
enum class DeviceModel : uint8_t {
// Keeps just the case name of each row and drops the two texts. No explicit values are given, so
// the cases count up from 0: iPhone1_1 is 0, iPhone1_2 is 1 and arm64 is 174. Inserting or moving
// a row renumbers the cases after it, which changes the meaning of any number kept from
// position(). The uint8_t underneath has room for 256 rows. Commas inside the quoted identifiers
// do not split the macro arguments, but the case names need an underscore in their place.
#define LUMO_DEVICE_MODEL_CASE(name, identifier, marketing) name,
    LUMO_DEVICE_MODELS(LUMO_DEVICE_MODEL_CASE)
#undef LUMO_DEVICE_MODEL_CASE
};

// Written by hand and checked against the list by the assertions in DeviceModel.cpp, so it has to
// change together with the rows: one more row makes it 176. It is the size of the array
// allDeviceModels() returns and the bound of the loops over the table, and the last model's value
// is one less than it.
inline constexpr int kDeviceModelCount = 175;

// The model whose identifier equals rawValue exactly (case-sensitive, no
// trimming, no prefix match); nothing for an identifier the table lacks.
std::optional<DeviceModel> deviceModelWithRawValue(QStringView rawValue);

// The machine identifier of a model, e.g. "iPhone16,2".
QString rawValue(DeviceModel model);

// The name shown to people; several identifiers share one name.
QString marketingName(DeviceModel model);

// The case's name in code, e.g. "iPhone16_2" (for diagnostics and tests).
QString caseName(DeviceModel model);

// The model's position in the table, 0 to 174.
int position(DeviceModel model);

// Every model in table order.
const std::array<DeviceModel, kDeviceModelCount>& allDeviceModels();

}  // namespace lumo

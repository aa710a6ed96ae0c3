// Duration and speed texts, and the device kind (phone or tablet).

#include "metrics/DeviceKind.h"
#include "controls/DurationText.h"
#include "support/QtPrinters.h"

#include "device/Device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace lumo {
namespace {

// Checks the texts for durations and speeds from tables of input and exact output, then how the
// device is classed as phone or tablet. The text functions are static and depend on their
// arguments alone. The device kind instead follows two process-wide overrides, a machine
// identifier and an interface idiom, so its tests share a fixture that clears both. The idiom,
// when set, outranks the identifier.
TEST(DurationText, ClockText) {
    struct Case {
        int64_t milliseconds;
        const char* text;
    };
    // Fractions of a second are dropped, so 999 is still 00:00. Hours appear from 3'600'000 on and
    // are not padded. Negative input gives zero, including the smallest int64_t, which cannot be
    // negated without overflow. The largest is 9223372036854775 whole seconds: 2562047788015 hours
    // leave 775 seconds, or 12:55.
    const Case cases[] = {
        {0, "00:00"},
        {-1, "00:00"},
        {-3'600'000, "00:00"},
        {std::numeric_limits<int64_t>::min(), "00:00"},
        {999, "00:00"},
        {1'000, "00:01"},
        {59'999, "00:59"},
        {60'000, "01:00"},
        {3'599'999, "59:59"},
        {3'600'000, "1:00:00"},
        {3'660'000, "1:01:00"},
        {36'000'000, "10:00:00"},
        {360'000'000, "100:00:00"},
        {std::numeric_limits<int64_t>::max(), "2562047788015:12:55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(DurationText::millisecondsDurationText(c.milliseconds), QLatin1String(c.text));
    }
}

TEST(DurationText, ClockTextWithAFraction) {
    struct Case {
        int64_t milliseconds;
        bool alwaysShowsHours;
        bool twoFractionDigits;
        const char* text;
    };
    // With two digits the last three of 1'234 give 234 / 10 = 23, with one 234 / 100 = 2. A small
    // rest keeps its leading zero: 1'005 gives 5 / 10 = 0, shown as 00. Unlike the plain clock
    // text, hours are padded to two digits here, so 3'600'000 starts with 01.
    const Case cases[] = {
        {1'234, false, true, "00:01.23"},
        {1'234, false, false, "00:01.2"},
        {1'234, true, true, "00:00:01.23"},
        {1'234, true, false, "00:00:01.2"},
        {1'299, false, false, "00:01.2"},  // truncated, not rounded
        {1'999, false, true, "00:01.99"},
        {59'999, false, true, "00:59.99"},
        {0, false, false, "00:00.0"},
        {0, false, true, "00:00.00"},
        {3'600'000, false, true, "01:00:00.00"},
        {3'599'999, false, true, "59:59.99"},
        {360'000'000, false, false, "100:00:00.0"},
        {1'005, false, true, "00:01.00"},
        // A negative duration shows as zero rather than with minus signs.
        {-1'234, false, true, "00:00.00"},
        {-3'600'000, true, false, "00:00:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.milliseconds) + (c.alwaysShowsHours ? " hours" : "") + (c.twoFractionDigits ? " two" : " one"));
        EXPECT_EQ(DurationText::millisecondsDurationText(c.milliseconds, c.alwaysShowsHours, c.twoFractionDigits),
                  QLatin1String(c.text));
    }
}

TEST(DurationText, SpeedLabel) {
    struct Case {
        double speed;
        const char* text;
    };
    // 0.25 lies exactly between two one-digit values and goes to the even digit, 0.2; 0.26 is past
    // the middle and gives 0.3. Whole speeds keep their ".0".
    for (const Case& c : {Case{1.5, "1.5x"}, Case{2.0, "2.0x"}, Case{0.5, "0.5x"}, Case{0.25, "0.2x"}, Case{0.26, "0.3x"}, Case{10, "10.0x"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DurationText::speedText(c.speed), QLatin1String(c.text));
    }
}

class DeviceKindTest : public ::testing::Test {
protected:
    // Both overrides are static. gtest runs TearDown even after a failed assertion, so no override
    // leaks into a later test.
    void TearDown() override {
        Device::setMachineIdentifierOverride(std::nullopt);
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
    }
};

// No idiom is set here, so the identifier alone decides. An "iPad" prefix is not enough: iPad99,9
// is outside the known models and counts as a phone, as do simulator names and other device
// families.
TEST_F(DeviceKindTest, TabletModelsArePadsEverythingElsePhones) {
    struct Case {
        const char* identifier;
        Devicetype type;
    };
    const Case cases[] = {
        {"iPad13,4", Devicetype::ipad},
        {"iPad14,6", Devicetype::ipad},
        {"iPhone16,2", Devicetype::iphone},
        {"iPod7,1", Devicetype::iphone},
        {"x86_64", Devicetype::iphone},
        {"arm64", Devicetype::iphone},
        {"iPad99,9", Devicetype::iphone},  // not a model of the table
        {"RealityDevice14,1", Devicetype::iphone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        Device::setMachineIdentifierOverride(QString::fromLatin1(c.identifier));
        EXPECT_EQ(DeviceKind::type(), c.type);
        EXPECT_EQ(DeviceKind::isPad(), c.type == Devicetype::ipad);
    }
}

// The identifier stays a phone's while the idiom changes, so the pad result can only come from the
// idiom. Every idiom other than pad in the loop gives a phone.
TEST_F(DeviceKindTest, SetIdiomWinsAndIsReadAtEveryCall) {
    Device::setMachineIdentifierOverride(QStringLiteral("iPhone16,2"));
    EXPECT_EQ(DeviceKind::userInterfaceIdiom(), UserInterfaceIdiom::phone);
    DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::pad);
    EXPECT_EQ(DeviceKind::type(), Devicetype::ipad);
    for (UserInterfaceIdiom idiom : {UserInterfaceIdiom::phone, UserInterfaceIdiom::tv, UserInterfaceIdiom::carPlay,
                                     UserInterfaceIdiom::mac, UserInterfaceIdiom::vision}) {
        DeviceKind::setUserInterfaceIdiomOverride(idiom);
        EXPECT_EQ(DeviceKind::type(), Devicetype::iphone);
    }
    // The idiom has to be cleared first, or it would still outrank the new identifier. The changed
    // answer then shows that nothing was cached from the earlier calls.
    DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
    Device::setMachineIdentifierOverride(QStringLiteral("iPad8,1"));
    EXPECT_EQ(DeviceKind::type(), Devicetype::ipad);
}

}  // namespace
}  // namespace lumo

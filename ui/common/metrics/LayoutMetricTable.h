#pragma once

// The scaled sizes of the layouts: name and base size in points at the
// reference screen (390 x 844). Each is the base size times the screen
// factor; several sizes share a base on purpose (they are set apart so one
// can change without the others).
//
// LUMO_SCALED_SIZES(SIZE) expands SIZE(name, base) in order.
#define LUMO_SCALED_SIZES(SIZE) \
    SIZE(sizeHalf, 0.5) \
    SIZE(size6, 6) \
    SIZE(size8, 8) \
    SIZE(size8b, 8) \
    SIZE(size8c, 8) \
    SIZE(size8d, 8) \
    SIZE(size10, 10) \
    SIZE(size12, 12) \
    SIZE(size16, 16) \
    SIZE(size18, 18) \
    SIZE(size19, 19) \
    SIZE(size24, 24) \
    SIZE(size24b, 24) \
    SIZE(size24c, 24) \
    SIZE(size28, 28) \
    SIZE(size30, 30) \
    SIZE(size30b, 30) \
    SIZE(size30c, 30) \
    SIZE(size32, 32) \
    SIZE(size32b, 32) \
    SIZE(size32c, 32) \
    SIZE(size36, 36) \
    SIZE(size42, 42) \
    SIZE(size44, 44) \
    SIZE(size48, 48) \
    SIZE(size48b, 48) \
    SIZE(size48c, 48) \
    SIZE(size48d, 48) \
    SIZE(size50, 50) \
    SIZE(size50b, 50) \
    SIZE(size50c, 50) \
    SIZE(size50d, 50) \
    SIZE(size52, 52) \
    SIZE(size54, 54) \
    SIZE(size66, 66) \
    SIZE(size68, 68) \
    SIZE(size68b, 68) \
    SIZE(size68c, 68) \
    SIZE(size72, 72) \
    SIZE(size72b, 72) \
    SIZE(size72c, 72) \
    SIZE(size108, 108) \
    SIZE(size108b, 108) \
    SIZE(size108c, 108) \
    SIZE(size266, 266) \
    SIZE(size340, 340) \
    SIZE(size340b, 340) \
    SIZE(size340c, 340)

/*
 * Pins how camera errors behave as standard error codes: their numbers, their shared category,
 * their messages, and how they compare and hash. The table lists the errors in declaration order,
 * so a row's position is also the number its code must have. Reordering the enum or changing a
 * text therefore fails here.
 */
#include "errors/CameraError.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace lumo {
namespace {

TEST(CameraErrorTest, CodesAndTextsFollowTheDeclarationOrder) {
    const std::pair<CameraError, const char*> table[] = {
        {CameraError::multiCameraNotSupported, "不支持双摄。"},
        {CameraError::authorizationDenied, "用户拒绝了访问相机的权限。"},
        {CameraError::deviceNotAvailable, "相机设备不可用。"},
        {CameraError::inputInitializationFailed, "初始化输入设备失败。"},
        {CameraError::outputInitializationFailed, "初始化输出设备失败。"},
        {CameraError::captureSessionConfigurationFailed, "配置捕获会话失败。"},
        {CameraError::captureSessionRuntimeError, "运行时捕获会话错误。"},
        {CameraError::invalidOperation, "无效操作，例如在不合适的时机开始/停止录制。"},
        {CameraError::mediaServicesUnavailable, "媒体服务不可用，如硬件故障或系统资源不足。"},
        {CameraError::fileOutputFailure, "文件输出失败，例如写入磁盘时出错。"},
        {CameraError::focusLockFailed, "对焦锁定失败。"},
        {CameraError::exposureLockFailed, "曝光锁定失败。"},
        {CameraError::whiteBalanceAdjustmentFailed, "白平衡调整失败。"},
        {CameraError::lensPositionAdjustmentFailed, "镜头位置调整失败。"},
        {CameraError::zoomRangeExceeded, "超出变焦范围。"},
        {CameraError::capturePhotoFailed, "拍摄照片失败"},
        {CameraError::unknown, "未知错误。"},
    };
    // Stops before the loop when an error was added without a row, so the table cannot fall behind
    // the enum.
    ASSERT_EQ(std::size(table), size_t(kCameraErrorCount));
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto& [error, text] = table[i];
        SCOPED_TRACE(i);
        const std::error_code code = error;  // an error code enum
        // The row index is the expected number: multiCameraNotSupported is 0, capturePhotoFailed
        // 15 and unknown 16.
        EXPECT_EQ(code.value(), int(i));
        // Compared by address because std::error_code tells categories apart by object identity; a
        // second instance would make equal errors unequal.
        EXPECT_EQ(&code.category(), &cameraErrorCategory());
        EXPECT_EQ(code.message(), text);
        EXPECT_EQ(cameraError::errorDescription(error), QString::fromUtf8(text));
    }
    EXPECT_STREQ(cameraErrorCategory().name(), "CameraError");
    EXPECT_EQ(cameraError::caseName(CameraError::multiCameraNotSupported), "multiCameraNotSupported");
    EXPECT_EQ(std::error_code(CameraError::inputInitializationFailed).value(), 3);
    // A code outside the type reads as unknown, never out of bounds.
    EXPECT_EQ(cameraErrorCategory().message(99), "未知错误。");
    // Both ends are checked: the valid numbers run from 0 to 16, so 99 lies past the last and -1
    // before the first.
    EXPECT_EQ(cameraErrorCategory().message(-1), "未知错误。");
}

TEST(CameraErrorTest, EqualCasesAreEqualAndHashAlike) {
    const std::error_code a = CameraError::capturePhotoFailed;
    const std::error_code b = CameraError::capturePhotoFailed;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<std::error_code>{}(a), std::hash<std::error_code>{}(b));
    EXPECT_NE(a, std::error_code(CameraError::unknown));
    std::unordered_set<std::error_code> all;
    // The cast relies on the numbers running from 0 without gaps, which the table test above
    // checks.
    for (int i = 0; i < kCameraErrorCount; ++i)
        all.insert(CameraError(i));
    // The set drops duplicates, so it reaches the full count only if no two errors compare equal.
    EXPECT_EQ(all.size(), size_t(kCameraErrorCount));
}

}  // namespace
}  // namespace lumo

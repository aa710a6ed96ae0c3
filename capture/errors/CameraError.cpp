/*
 * Gives camera failures their code, case name and fixed text, and plugs them into the standard
 * error_code machinery. One table indexed by the error's number serves both the category's message
 * and the Qt string helpers, so the two give the same text.
 */
#include "errors/CameraError.h"

#include <array>

namespace lumo {
namespace {

struct CameraErrorEntry {
    const char* caseName;
    const char* description;
};

// An entry's position is its code: the rows must keep the order of the enum's values.
constexpr std::array<CameraErrorEntry, kCameraErrorCount> kEntries{{
    {"multiCameraNotSupported", "不支持双摄。"},
    {"authorizationDenied", "用户拒绝了访问相机的权限。"},
    {"deviceNotAvailable", "相机设备不可用。"},
    {"inputInitializationFailed", "初始化输入设备失败。"},
    {"outputInitializationFailed", "初始化输出设备失败。"},
    {"captureSessionConfigurationFailed", "配置捕获会话失败。"},
    {"captureSessionRuntimeError", "运行时捕获会话错误。"},
    {"invalidOperation", "无效操作，例如在不合适的时机开始/停止录制。"},
    {"mediaServicesUnavailable", "媒体服务不可用，如硬件故障或系统资源不足。"},
    {"fileOutputFailure", "文件输出失败，例如写入磁盘时出错。"},
    {"focusLockFailed", "对焦锁定失败。"},
    {"exposureLockFailed", "曝光锁定失败。"},
    {"whiteBalanceAdjustmentFailed", "白平衡调整失败。"},
    {"lensPositionAdjustmentFailed", "镜头位置调整失败。"},
    {"zoomRangeExceeded", "超出变焦范围。"},
    {"capturePhotoFailed", "拍摄照片失败"},
    {"unknown", "未知错误。"},
}};

// Codes outside 0 to 16 fall back to the last entry: 42 and -1 both read entry 16, "unknown".
const CameraErrorEntry& entry(int code) {
    if (code < 0 || code >= kCameraErrorCount)
        return kEntries[int(CameraError::unknown)];
    return kEntries[size_t(code)];
}

class CameraErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "CameraError"; }
    std::string message(int code) const override { return entry(code).description; }
};

}  // namespace

// Standard categories compare by address, so a single instance must serve the whole program.
const std::error_category& cameraErrorCategory() {
    static const CameraErrorCategory category;
    return category;
}

// Found by argument-dependent lookup when a CameraError is converted to std::error_code.
std::error_code make_error_code(CameraError error) {
    return {int(error), cameraErrorCategory()};
}

namespace cameraError {

QString errorDescription(CameraError error) { return QString::fromUtf8(entry(int(error)).description); }
QString caseName(CameraError error) { return QString::fromLatin1(entry(int(error)).caseName); }

}  // namespace cameraError
}  // namespace lumo

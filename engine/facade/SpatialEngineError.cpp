/*
 * Builds the engine's errors from one constant table that gives a code its kind and its usual
 * text. spatialEngineError fetches the text and hands it to spatialEngineCode, which looks the
 * code up again for the kind. The table never changes and there is no other shared state, so the
 * functions can be called in any order.
 */
#include "facade/SpatialEngineError.h"

namespace lumo {

namespace {

struct CodeInfo {
    SpatialEngineErrorCode code;
    ErrorKind kind;
    const char* text;  // nullptr: no user information
};

// A code without a row still yields an Error, of kind Internal and without text, so a new enum
// value needs its row here.
constexpr CodeInfo kCodes[] = {
    {SpatialEngineErrorCode::invalidImageHandleCode, ErrorKind::InvalidInput, "convertImageHandleCodeFailed failed"},
    {SpatialEngineErrorCode::writerFailed, ErrorKind::Codec, "转换报错 可能分辨率过高"},
    {SpatialEngineErrorCode::metadataInjectionFailed, ErrorKind::Io, nullptr},
    {SpatialEngineErrorCode::exportSessionFailed, ErrorKind::Unsupported, "无法创建导出会话"},
    {SpatialEngineErrorCode::hevcExportUnsupported, ErrorKind::Unsupported, "HEVC 编码不受支持"},
    {SpatialEngineErrorCode::decoderInitFailed, ErrorKind::Codec, "解码器初始化失败"},
    {SpatialEngineErrorCode::encoderNotRunning, ErrorKind::Codec, "当前编码格式不支持 请切换编码格式"},
    {SpatialEngineErrorCode::noVideoTrack, ErrorKind::InvalidInput, "没有视频轨道"},
    {SpatialEngineErrorCode::imageFormatInvalid, ErrorKind::InvalidInput, "照片格式异常无法转换"},
    {SpatialEngineErrorCode::notSpatialPhoto, ErrorKind::InvalidInput, "非空间照片无法转换"},
    {SpatialEngineErrorCode::cancelled, ErrorKind::Cancelled, "取消转换"},
    {SpatialEngineErrorCode::imageFinalizeFailed, ErrorKind::Io, "CGImageDestinationFinalize failed"},
    {SpatialEngineErrorCode::imageDestinationCreateFailed, ErrorKind::Io, "CGImageDestinationCreateWithURL failed"},
};

const CodeInfo* find(int64_t code) {
    for (const CodeInfo& info : kCodes)
        if (int64_t(info.code) == code)
            return &info;
    return nullptr;
}

}  // namespace

Error spatialEngineCode(int64_t code, std::optional<std::string> userInfo) {
    const CodeInfo* info = find(code);
    Error error;
    error.kind = info ? info->kind : ErrorKind::Internal;
    error.domain = kSpatialEngineErrorDomain;
    error.code = code;
    // Error does not tell missing text from empty text: metadataInjectionFailed (980) has kind Io,
    // and its nullopt becomes an empty description.
    error.description = userInfo.value_or(std::string());
    return error;
}

std::optional<std::string> spatialEngineErrorText(SpatialEngineErrorCode code) {
    const CodeInfo* info = find(int64_t(code));
    if (!info || !info->text)
        return std::nullopt;
    return std::string(info->text);
}

Error spatialEngineError(SpatialEngineErrorCode code) {
    return spatialEngineCode(int64_t(code), spatialEngineErrorText(code));
}

}  // namespace lumo

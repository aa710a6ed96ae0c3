#pragma once

#include "media/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// The engine's error codes, in the domain "com.LumoSpatialEngine.error".
enum class SpatialEngineErrorCode : int64_t {
    invalidImageHandleCode = 5,
    writerFailed = 979,
    metadataInjectionFailed = 980,
    exportSessionFailed = 981,
    hevcExportUnsupported = 982,
    decoderInitFailed = 983,
    encoderNotRunning = 984,
    noVideoTrack = 985,
    imageFormatInvalid = 986,
    notSpatialPhoto = 987,
    cancelled = 988,
    imageFinalizeFailed = 989,
    imageDestinationCreateFailed = 990,
};

inline constexpr const char* kSpatialEngineErrorDomain = "com.LumoSpatialEngine.error";

// Makes every engine error. `userInfo` is the localised description, the only
// user information an engine error carries; nullopt means none.
Error spatialEngineCode(int64_t code, std::optional<std::string> userInfo);

// The error for `code` with its usual text (none for codes that carry none).
Error spatialEngineError(SpatialEngineErrorCode code);

// The usual text of a code, or nullopt for codes that carry none.
std::optional<std::string> spatialEngineErrorText(SpatialEngineErrorCode code);

}  // namespace lumo

#pragma once

namespace lumo {

// Failures of the archive readers' file access.
enum class FileError {
    Unset = 0,
    readFailed,
    segmentMissing,
    tooManySegments,
    invalidSegmentFileExtension,
    doesNotExist,
    endOfFileReached,
};

}  // namespace lumo

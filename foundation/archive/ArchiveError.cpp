/*
 * Turns archive failures into readable text for strings and streams, and builds the one failure
 * that carries a number. The stored variant is visited, and overload resolution on the held
 * enumeration's type picks the matching pair of name functions, whose results are joined with a
 * dot. The stream operator goes through the same path, so streamed and returned text agree. An
 * enumeration added to the variant needs both overloads here, or the visit does not compile.
 */
#include "archive/ArchiveError.h"

#include <ostream>

namespace lumo {

namespace {

// The switch has no default, so compilers that check enum switches can point out a newly added
// case. The "?" after it is reached only by a value that matches no enumerator.
const char* caseName(FileError code) {
    switch (code) {
    case FileError::Unset: return "Unset";
    case FileError::readFailed: return "readFailed";
    case FileError::segmentMissing: return "segmentMissing";
    case FileError::tooManySegments: return "tooManySegments";
    case FileError::invalidSegmentFileExtension: return "invalidSegmentFileExtension";
    case FileError::doesNotExist: return "doesNotExist";
    case FileError::endOfFileReached: return "endOfFileReached";
    }
    return "?";
}

const char* caseName(ZipError code) {
    switch (code) {
    case ZipError::Unset: return "Unset";
    case ZipError::unknownCompressionMethod: return "unknownCompressionMethod";
    case ZipError::endOfCentralDirectoryRecordMissing: return "endOfCentralDirectoryRecordMissing";
    case ZipError::incomplete: return "incomplete";
    case ZipError::unexpectedBytes: return "unexpectedBytes";
    case ZipError::invalidCentralDirectoryOffset: return "invalidCentralDirectoryOffset";
    case ZipError::invalidCentralDirectoryLength: return "invalidCentralDirectoryLength";
    case ZipError::invalidNumberOfCentralDirectoryEntries: return "invalidNumberOfCentralDirectoryEntries";
    case ZipError::conflictingValues: return "conflictingValues";
    case ZipError::unexpectedSignature: return "unexpectedSignature";
    case ZipError::duplicateFileName: return "duplicateFileName";
    case ZipError::invalidExtraField: return "invalidExtraField";
    case ZipError::missingZip64ExtendedInformation: return "missingZip64ExtendedInformation";
    case ZipError::damagedEntry: return "damagedEntry";
    case ZipError::checksumMismatch: return "checksumMismatch";
    case ZipError::entryTooLarge: return "entryTooLarge";
    case ZipError::overlappingEntries: return "overlappingEntries";
    case ZipError::valueOutOfRange: return "valueOutOfRange";
    }
    return "?";
}

const char* caseName(RorivError code) {
    switch (code) {
    case RorivError::Unset: return "Unset";
    case RorivError::unsupportedCompression: return "unsupportedCompression";
    case RorivError::unsupportedEncryption: return "unsupportedEncryption";
    }
    return "?";
}

const char* caseName(CompressionError code) {
    switch (code) {
    case CompressionError::Unset: return "Unset";
    case CompressionError::initFailed: return "initFailed";
    case CompressionError::processingError: return "processingError";
    }
    return "?";
}

const char* caseName(GzipError code) {
    switch (code) {
    case GzipError::Unset: return "Unset";
    case GzipError::wrongSignature: return "wrongSignature";
    case GzipError::invalidCompressionMethod: return "invalidCompressionMethod";
    case GzipError::invalidOperatingSystem: return "invalidOperatingSystem";
    case GzipError::invalidHeaderChecksum: return "invalidHeaderChecksum";
    case GzipError::invalidFooter: return "invalidFooter";
    case GzipError::invalidDataChecksum: return "invalidDataChecksum";
    case GzipError::invalidUncompressedFileSize: return "invalidUncompressedFileSize";
    }
    return "?";
}

const char* caseName(BufferedReaderError code) {
    switch (code) {
    case BufferedReaderError::Unset: return "Unset";
    case BufferedReaderError::notEnoughData: return "notEnoughData";
    }
    return "?";
}

// The parameter is unnamed because only its type matters: it selects the overload, and the value
// is ignored.
const char* enumerationName(FileError) { return "FileError"; }
const char* enumerationName(ZipError) { return "ZipError"; }
const char* enumerationName(RorivError) { return "RorivError"; }
const char* enumerationName(CompressionError) { return "CompressionError"; }
const char* enumerationName(GzipError) { return "GzipError"; }
const char* enumerationName(BufferedReaderError) { return "BufferedReaderError"; }

}  // namespace

// The converting constructor leaves the number at 0, so it is set afterwards. The number takes
// part in equality: an error for method 7 equals neither one for method 8 nor the bare case, which
// holds 0.
ArchiveError ArchiveError::unknownCompressionMethod(uint16_t methodNumber) {
    ArchiveError error(ZipError::unknownCompressionMethod);
    error.m_methodNumber = methodNumber;
    return error;
}

std::string ArchiveError::description() const {
    std::string text = std::visit(
        [](auto code) { return std::string(enumerationName(code)) + "." + caseName(code); }, m_code);
    // Comparing with an error built from this object's own number makes the numbers match by
    // construction, so the test depends on the case alone. Method 7 gives
    // "ZipError.unknownCompressionMethod(7)", and the bare case gives "(0)".
    if (*this == unknownCompressionMethod(m_methodNumber))
        text += "(" + std::to_string(m_methodNumber) + ")";
    return text;
}

std::ostream& operator<<(std::ostream& stream, const ArchiveError& error) {
    return stream << error.description();
}

}  // namespace lumo

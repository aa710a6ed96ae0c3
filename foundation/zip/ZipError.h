#pragma once

namespace lumo {

// Malformed or refused ZIP archives. `unknownCompressionMethod` travels with
// the method number (ArchiveError::methodNumber).
enum class ZipError {
    Unset = 0,
    unknownCompressionMethod,
    endOfCentralDirectoryRecordMissing,
    incomplete,
    unexpectedBytes,
    invalidCentralDirectoryOffset,
    invalidCentralDirectoryLength,
    invalidNumberOfCentralDirectoryEntries,
    conflictingValues,
    unexpectedSignature,
    duplicateFileName,
    invalidExtraField,
    missingZip64ExtendedInformation,
    // An entry's data does not decode to its declared contents: the DEFLATE
    // stream is damaged or does not end, or the size differs from the header's.
    damagedEntry,
    // An entry decoded to its declared size but its CRC-32 differs.
    checksumMismatch,
    // An entry's declared size is above the extraction limits (absolute size
    // or ratio to its compressed size).
    entryTooLarge,
    // Two entries' stored bytes overlap each other or the central directory.
    overlappingEntries,
    // A 64-bit size, count or offset of 2^63 or more.
    valueOutOfRange,
};

}  // namespace lumo

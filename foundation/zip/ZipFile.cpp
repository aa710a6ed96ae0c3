/*
 * Opens a ZIP archive over one or more segments and builds the map of entries that lookups and
 * extraction use. Paths become ordered segments, and openFileWrappers reads the directory over
 * them before it returns an archive. Reading works from the back: the end record, the Zip64
 * records if there are any, then the directory, whose headers become entries. An attempt fills
 * m_entries and m_comment as it goes, so both are cleared between attempts. Contents are not
 * extracted until data() is called, under the limits set at that time.
 */
#include "zip/ZipFile.h"

#include "zip/CentralDirectoryFileHeader.h"
#include "zip/EndOfCentralDirectoryRecord.h"
#include "zip/LocalFileHeader.h"
#include "zip/Zip64EndOfCentralDirectoryLocator.h"
#include "zip/Zip64EndOfCentralDirectoryRecord.h"

#include <algorithm>

namespace lumo {

namespace {

constexpr const char* kResourceForkFolder = "__MACOSX/";
// How many end-record candidates are tried before giving up.
constexpr int kMaximumEndRecordAttempts = 8;

// The bytes an entry occupies at least: its local header with the name, and
// its stored data, as offsets over all segments.
struct EntryExtent {
    int64_t start = 0;
    // Exclusive: an entry may end exactly where the next one starts.
    int64_t end = 0;
};

// Where the central directory is, and where it must end.
struct DirectoryPlacement {
    int64_t startDisk = 0;
    int64_t startOffset = 0;
    int64_t size = 0;
    int64_t totalEntries = 0;
    // The start of the Zip64 end record if there is one, otherwise of the classic end record. The
    // directory must stop exactly there, with no gap.
    SplitDataPosition requiredEnd;
};

// Gives the sort key of a segment file, counted from 1. With three files, "z01", "z02" and "zip"
// give 1, 2 and 3, while "z00" and "z03" are refused. Leading zeros do not matter, and the
// comparison is case-sensitive.
std::optional<int64_t> segmentIndexForExtension(const std::string& extension, int64_t segmentCount) {
    if (extension == "zip")
        return segmentCount;
    if (extension.size() < 2 || extension[0] != 'z')
        return std::nullopt;
    int64_t number = 0;
    for (size_t i = 1; i < extension.size(); ++i) {
        const char digit = extension[i];
        // The bound on the number is tested before the multiplication, so that number * 10 + 9
        // still fits int64_t however many digits the extension has.
        if (digit < '0' || digit > '9' || number > (INT64_MAX - 9) / 10)
            return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    if (number < 1 || number >= segmentCount)
        return std::nullopt;
    return number;
}

}  // namespace

ArchiveResult<ZipFile> ZipFile::openUrl(const std::filesystem::path& file) {
    ArchiveResult<SplitData> data = SplitData::openFiles({file});
    if (!data.ok())
        return data.error();
    return openFileWrappers(std::move(data.value()));
}

ArchiveResult<ZipFile> ZipFile::openUrls(const std::vector<std::filesystem::path>& files) {
    const int64_t count = int64_t(files.size());
    std::vector<std::pair<int64_t, std::filesystem::path>> ordered;
    for (const std::filesystem::path& file : files) {
        std::string extension = file.extension().string();
        if (!extension.empty())
            extension.erase(0, 1);  // the dot
        std::optional<int64_t> index = segmentIndexForExtension(extension, count);
        if (!index)
            return FileError::invalidSegmentFileExtension;
        ordered.emplace_back(*index, file);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::filesystem::path> segments;
    for (auto& [index, file] : ordered)
        segments.push_back(std::move(file));
    ArchiveResult<SplitData> data = SplitData::openFiles(segments);
    if (!data.ok())
        return data.error();
    return openFileWrappers(std::move(data.value()));
}

// The archive takes over the segments first, because the directory is read through its own
// m_fileData; on failure it is dropped and only the error is returned.
ArchiveResult<ZipFile> ZipFile::openFileWrappers(SplitData fileData) {
    ZipFile archive(std::move(fileData));
    ArchiveResult<void> read = archive.readCentralDirectory();
    if (!read.ok())
        return read.error();
    return archive;
}

ArchiveResult<void> ZipFile::readCentralDirectory() {
    SplitData& data = m_fileData;
    const int64_t segmentCount = data.segmentCount();
    if (segmentCount == 0)
        return FileError::segmentMissing;

    ArchiveResult<std::vector<int64_t>> candidates = endOfCentralDirectoryRecordCandidates(data);
    if (!candidates.ok())
        return candidates.error();
    // A comment can carry the signature, or a whole forged record: try the
    // candidates in turn and keep the first that reads as an archive.
    std::optional<ArchiveError> firstError;
    int attempts = 0;
    for (int64_t candidate : candidates.value()) {
        // The count is compared before it is raised, so eight candidates are tried and a ninth
        // ends the loop.
        if (attempts++ == kMaximumEndRecordAttempts)
            break;
        // A failed attempt may have stored some entries and a comment. Left in place, those names
        // would make the next attempt fail as duplicates.
        m_entries.clear();
        m_comment.reset();
        ArchiveResult<void> read = readCentralDirectoryAt(candidate);
        if (read.ok())
            return read;
        // Candidates come best first, so the error reported in the end is that of the best one.
        if (!firstError)
            firstError = read.error();
    }
    m_entries.clear();
    m_comment.reset();
    // An empty candidate list has already been returned as an error, so at least one attempt has
    // failed here and firstError is set.
    return *firstError;
}

// Reads the archive as if the end record started at this offset of the last segment. It first
// settles where the directory lies, from the Zip64 record or the classic one, then walks the
// directory and checks the entries against each other. It may leave m_entries and m_comment partly
// filled on failure; readCentralDirectory clears them.
ArchiveResult<void> ZipFile::readCentralDirectoryAt(int64_t endRecordOffset) {
    SplitData& data = m_fileData;
    const int64_t segmentCount = data.segmentCount();
    const int64_t last = segmentCount - 1;
    SplitDataPosition position{last, endRecordOffset};
    ArchiveResult<EndOfCentralDirectoryRecord> endRecord = EndOfCentralDirectoryRecord::read(data, position);
    if (!endRecord.ok())
        return endRecord.error();
    const EndOfCentralDirectoryRecord& end = endRecord.value();

    DirectoryPlacement placement;
    bool isZip64 = false;
    // The locator is looked for in the 20 bytes directly before the end record, which needs that
    // much room in the last segment.
    if (endRecordOffset >= Zip64EndOfCentralDirectoryLocator::kSize) {
        SplitDataPosition locatorPosition{last, endRecordOffset - Zip64EndOfCentralDirectoryLocator::kSize};
        ArchiveResult<Zip64EndOfCentralDirectoryLocator> locator =
            Zip64EndOfCentralDirectoryLocator::read(data, locatorPosition);
        if (locator.ok()) {
            isZip64 = true;
            const int64_t disks = locator.value().totalNumberOfDisks;
            if (segmentCount < disks)
                return FileError::segmentMissing;
            if (segmentCount > disks)
                return FileError::tooManySegments;
            SplitDataPosition recordPosition{locator.value().diskWithZip64EndOfCentralDirectory,
                                             locator.value().offsetOfZip64EndOfCentralDirectory};
            // Reading moves recordPosition to the end of the record, so its start is kept here:
            // that is where the directory has to end.
            const SplitDataPosition recordStart = recordPosition;
            ArchiveResult<Zip64EndOfCentralDirectoryRecord> record =
                Zip64EndOfCentralDirectoryRecord::read(data, recordPosition);
            if (!record.ok())
                return record.error();
            // The record, with its extensible data, must reach exactly to the locator. Both places
            // are compared as offsets over all segments, as the record may start in an earlier
            // one.
            if (data.linearOffset(recordPosition) !=
                data.linearOffset({last, endRecordOffset - Zip64EndOfCentralDirectoryLocator::kSize}))
                return ZipError::unexpectedBytes;
            // Disks are numbered from 0 but counted from 1: with three disks, the last is number
            // 2.
            if (int64_t(end.numberOfThisDisk) + 1 != disks)
                return ZipError::conflictingValues;
            placement.startDisk = record.value().diskWhereCentralDirectoryStarts;
            placement.startOffset = record.value().offsetOfStartOfCentralDirectory;
            placement.size = record.value().sizeOfCentralDirectory;
            placement.totalEntries = record.value().totalNumberOfCentralDirectoryRecords;
            placement.requiredEnd = recordStart;
        } else if (locator.error() != ZipError::unexpectedSignature) {
            return locator.error();
        }
    }
    if (!isZip64) {
        // The number of the last disk, from 0: a value of 2 asks for exactly three segments.
        const int64_t disk = end.numberOfThisDisk;
        if (segmentCount <= disk)
            return FileError::segmentMissing;
        if (disk + 1 < segmentCount)
            return FileError::tooManySegments;
        placement.startDisk = end.diskWhereCentralDirectoryStarts;
        placement.startOffset = end.offsetOfStartOfCentralDirectory;
        placement.size = end.sizeOfCentralDirectory;
        placement.totalEntries = end.totalNumberOfCentralDirectoryRecords;
        placement.requiredEnd = {last, endRecordOffset};
    }

    // A comment that is not valid UTF-8 is left out without failing the archive.
    if (!end.comment.empty() && FileEntry::isValidUtf8(end.comment))
        m_comment = std::string(end.comment.begin(), end.comment.end());

    if (placement.startDisk > last)
        return ZipError::invalidCentralDirectoryOffset;
    if (placement.startDisk == last) {
        // This check comes first so that the subtraction below cannot go negative. With the end
        // record at 1000 and the directory at 900, a size of up to 100 passes.
        if (placement.startOffset > endRecordOffset)
            return ZipError::invalidCentralDirectoryOffset;
        if (placement.size > endRecordOffset - placement.startOffset)
            return ZipError::invalidCentralDirectoryLength;
    }

    const SplitDataPosition directoryStart{placement.startDisk, placement.startOffset};
    const int64_t requiredEnd = data.linearOffset(placement.requiredEnd);
    std::vector<EntryExtent> extents;
    SplitDataPosition at = directoryStart;
    // An empty directory has no header to read, so its start must already be the required end and
    // the declared count must be 0.
    if (placement.size == 0) {
        if (data.linearOffset(at) != requiredEnd)
            return ZipError::invalidCentralDirectoryLength;
        if (placement.totalEntries != 0)
            return ZipError::invalidNumberOfCentralDirectoryEntries;
    } else {
        int64_t consumed = 0;
        int64_t count = 0;
        while (consumed < placement.size) {
            ArchiveResult<CentralDirectoryFileHeader> header = CentralDirectoryFileHeader::read(data, at);
            if (!header.ok())
                return header.error();
            ArchiveResult<FileEntry> entry = FileEntry::make(header.value());
            if (!entry.ok())
                return entry.error();
            const std::string& name = entry.value().filename();
            if (m_entries.count(name))
                return ZipError::duplicateFileName;
            if (entry.value().diskStartNumber() < segmentCount) {
                EntryExtent extent;
                extent.start = data.linearOffset({entry.value().diskStartNumber(), entry.value().localHeaderOffset()});
                const int64_t headerBytes = LocalFileHeader::kFixedSize + entry.value().fileNameLength();
                // Compares by subtraction because the sum could overflow; a size too large for it
                // ends the extent at INT64_MAX. Otherwise, a start of 100, a 5-byte name and 50
                // stored bytes give 100 + 35 + 50 = 185.
                extent.end = entry.value().compressedSize() > INT64_MAX - headerBytes - extent.start
                                 ? INT64_MAX
                                 : extent.start + headerBytes + entry.value().compressedSize();
                extents.push_back(extent);
            }
            // Tests for the folder as a prefix. The extent is already recorded and the count below
            // still rises, so skipped entries take part in the overlap and total checks.
            if (name.rfind(kResourceForkFolder, 0) != 0)
                m_entries.emplace(name, std::move(entry.value()));
            consumed += header.value().size();
            ++count;
        }
        // The walk stops by the declared size, but what counts is where the last header ended.
        if (data.linearOffset(at) != requiredEnd)
            return ZipError::invalidCentralDirectoryLength;
        if (count != placement.totalEntries)
            return ZipError::invalidNumberOfCentralDirectoryEntries;
    }

    // No two entries may share bytes, and none may reach into the central
    // directory: overlapping entries are how small archives claim huge
    // contents, and no archiver writes them.
    std::sort(extents.begin(), extents.end(),
              [](const EntryExtent& left, const EntryExtent& right) { return left.start < right.start; });
    const int64_t directoryStartOffset = data.linearOffset(directoryStart);
    // Sorted by start, each extent needs comparing only with its neighbour: 0 to 50 followed by 50
    // to 80 passes, while a second start of 40 is refused. The last one is held against the start
    // of the directory.
    for (size_t i = 0; i < extents.size(); ++i) {
        const int64_t limit = i + 1 < extents.size() ? extents[i + 1].start : directoryStartOffset;
        if (extents[i].end > limit)
            return ZipError::overlappingEntries;
    }
    return {};
}

// The pointers lead into m_entries, in the map's name order, and must not be used after the
// entries are gone.
std::vector<const FileEntry*> ZipFile::allEntries() const {
    std::vector<const FileEntry*> list;
    for (const auto& [name, entry] : m_entries)
        list.push_back(&entry);
    return list;
}

ArchiveResult<std::vector<uint8_t>> ZipFile::data(const std::string& entryName) {
    auto found = m_entries.find(entryName);
    if (found == m_entries.end())
        return FileError::doesNotExist;
    return found->second.data(m_fileData, m_limits);
}

std::optional<std::vector<uint8_t>> ZipFile::operator[](const std::string& entryName) {
    ArchiveResult<std::vector<uint8_t>> contents = data(entryName);
    if (!contents.ok())
        return std::nullopt;
    return std::move(contents.value());
}

}  // namespace lumo

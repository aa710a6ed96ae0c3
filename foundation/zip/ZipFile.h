#pragma once

#include "archive/ArchiveResult.h"
#include "files/FileEntry.h"
#include "archive/SplitData.h"
#include "zip/ZipLimits.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// A ZIP archive, single-file or split, read only. Opening checks the end
// records and the central directory and keeps one FileEntry per file;
// contents are extracted on request (stored or deflated). Entries under
// "__MACOSX/" are read and counted but not kept. Used from one thread at a time.
class ZipFile {
public:
    // The archive over `fileData`, whose last segment holds the end records.
    static ArchiveResult<ZipFile> openFileWrappers(SplitData fileData);
    // A one-file archive. The extension is not examined.
    static ArchiveResult<ZipFile> openUrl(const std::filesystem::path& file);
    // The files of a split archive in any order: "zip" is the last segment,
    // "z01", "z02" ... (any "z" plus a number from 1 to N - 1) the others.
    static ArchiveResult<ZipFile> openUrls(const std::vector<std::filesystem::path>& files);

    const std::map<std::string, FileEntry>& entries() const { return m_entries; }
    std::vector<const FileEntry*> allEntries() const;
    const std::optional<std::string>& comment() const { return m_comment; }
    void setComment(std::optional<std::string> comment) { m_comment = std::move(comment); }
    SplitData& fileData() { return m_fileData; }

    const ZipLimits& limits() const { return m_limits; }
    void setLimits(const ZipLimits& limits) { m_limits = limits; }

    // The contents of the entry with exactly that name
    // (FileError::doesNotExist when there is none).
    ArchiveResult<std::vector<uint8_t>> data(const std::string& entryName);
    // The same, with nothing for any failure.
    std::optional<std::vector<uint8_t>> operator[](const std::string& entryName);

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    explicit ZipFile(SplitData fileData) : m_fileData(std::move(fileData)) {}
    ArchiveResult<void> readCentralDirectory();
    ArchiveResult<void> readCentralDirectoryAt(int64_t endRecordOffset);

    SplitData m_fileData;
    std::map<std::string, FileEntry> m_entries;
    std::optional<std::string> m_comment;
    ZipLimits m_limits;
};

}  // namespace lumo

#pragma once

#include "archive/ArchiveResult.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

namespace lumo {

// The body text of a Word (.docx) document: word/document.xml read out of
// the package with our ZIP reader, its runs' text kept, paragraphs ending in a
// line break, tabs and breaks as characters. Deleted text, field instructions
// and the fallback copies of alternate content are left out.
class DocxTextReader {
public:
    // The most word/document.xml may unpack to.
    static constexpr int64_t kMaximumDocumentXmlSize = int64_t(256) << 20;

    static ArchiveResult<QString> read(const std::filesystem::path& file);
    // The text of a document.xml; nothing when the XML is not well formed.
    static std::optional<QString> textOfDocumentXml(const QByteArray& xml);
};

}  // namespace lumo

/*
 * Unpacks the main XML part of a .docx file and walks it once as a stream, collecting text in
 * document order. read() deals with the archive and reports failures as ZIP errors, while
 * textOfDocumentXml() works on the bytes alone. Text is taken just from inside runs, and two depth
 * counters tell the walk whether it is in a run or in a subtree to skip.
 */
#include "document/DocxTextReader.h"

#include "zip/ZipFile.h"

#include <QXmlStreamReader>

namespace lumo {

namespace {

constexpr const char* kDocumentEntry = "word/document.xml";

// WordprocessingML has a transitional and a strict namespace, and a file may use either. The URI
// is compared because the prefix, usually "w", is the file's own choice.
bool isWordNamespace(QStringView uri) {
    return uri == u"http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
           uri == u"http://purl.oclc.org/ooxml/wordprocessingml/main";
}

}  // namespace

ArchiveResult<QString> DocxTextReader::read(const std::filesystem::path& file) {
    ArchiveResult<ZipFile> archive = ZipFile::openUrl(file);
    if (!archive.ok())
        return archive.error();
    ZipLimits limits = archive.value().limits();
    // The limit can only go down: an archive limit already below 256 MiB stays. It has to be set
    // before data() unpacks the entry.
    limits.maximumEntrySize = std::min(limits.maximumEntrySize, kMaximumDocumentXmlSize);
    archive.value().setLimits(limits);
    ArchiveResult<std::vector<uint8_t>> xml = archive.value().data(kDocumentEntry);
    if (!xml.ok())
        return xml.error();
    std::optional<QString> text = textOfDocumentXml(
        QByteArray(reinterpret_cast<const char*>(xml.value().data()), qsizetype(xml.value().size())));
    if (!text)
        return ZipError::damagedEntry;
    return *text;
}

std::optional<QString> DocxTextReader::textOfDocumentXml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    QString text;
    // A counter and not a flag, because runs nest: a text box inside a run holds paragraphs with
    // runs of their own, and the outer run goes on after they end.
    int runDepth = 0;       // inside w:r
    int skippedDepth = 0;   // inside a subtree left out
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            // While skipping, each start tag adds one and each end tag takes one away, so
            // Fallback, r and t reach 3 and the count is back at 0 when Fallback closes.
            if (skippedDepth > 0 || name == u"Fallback") {
                ++skippedDepth;  // mc:Fallback repeats mc:Choice
                continue;
            }
            if (!isWordNamespace(reader.namespaceUri()))
                continue;
            if (name == u"r") {
                ++runDepth;
            } else if (runDepth > 0 && name == u"t") {
                // Reads on past the closing tag of the element, so the loop never sees that end.
                // Deleted text and field instructions sit in elements with other names and match
                // no branch.
                text += reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (runDepth > 0 && name == u"tab") {
                // The run check matters here: the same element name also defines tab stops in
                // paragraph properties, outside any run.
                text += u'\t';
            } else if (runDepth > 0 && (name == u"br" || name == u"cr")) {
                text += u'\n';
            } else if (runDepth > 0 && name == u"noBreakHyphen") {
                text += QChar(0x2011);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Handled before the name checks, so paragraphs that end inside a skipped subtree add
            // no line breaks.
            if (skippedDepth > 0) {
                --skippedDepth;
                continue;
            }
            if (!isWordNamespace(reader.namespaceUri()))
                continue;
            if (reader.name() == u"r" && runDepth > 0) {
                --runDepth;
            } else if (reader.name() == u"p") {
                text += u'\n';
            }
        }
    }
    // An XML error also ends the loop; the text gathered up to that point is discarded.
    if (reader.hasError())
        return std::nullopt;
    // Just one break is removed, so a paragraph "a" followed by an empty one gives "a" and one
    // line break.
    if (text.endsWith(u'\n'))
        text.chop(1);  // paragraphs are separated, not terminated
    return text;
}

}  // namespace lumo

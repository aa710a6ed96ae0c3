#pragma once

#include "document/KWDocToTextError.h"
#include "document/KWDocToTextType.h"
#include "document/WordBinaryConverter.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lumo {

// Extracts the plain text of a document file, chosen by its extension (in
// any case): PDF through poppler, TXT with encoding detection, RTF with our
// own reader, and Word: DOCX through our ZIP reader, binary DOC through the
// system's converters. PDF, TXT, RTF and unknown extensions call the block on
// the caller's thread before returning. Word documents are converted on the
// manager's own thread, one after another, and the block is called later on
// the main thread (MainThreadExecutor). Every call with a block gets exactly
// one call of it, failure included. Diagnostics give sizes and page counts,
// never the text.
class KWDocToTextManager {
public:
    using Block = std::function<void(std::optional<QString> text, KWDocToTextError error)>;

    KWDocToTextManager();
    // Converts the Word documents still queued (their blocks are still
    // called), then stops the thread.
    ~KWDocToTextManager();
    KWDocToTextManager(const KWDocToTextManager&) = delete;
    KWDocToTextManager& operator=(const KWDocToTextManager&) = delete;

    const QString& wordName() const { return m_wordName; }
    void setWordName(QString wordName) { m_wordName = std::move(wordName); }
    KWDocToTextType dttType() const { return m_dttType; }
    void setDttType(KWDocToTextType type) { m_dttType = type; }
    // The converters for binary Word files (for later calls).
    void setWordBinaryConverter(WordBinaryConverter converter);

    void extractedTextWithFileUrl(const QUrl& fileUrl, Block block);

private:
    class WordQueue;

    QString m_wordName = "document.xml";
    KWDocToTextType m_dttType = KWDocToTextType::pdf;
    std::shared_ptr<const WordBinaryConverter> m_wordBinaryConverter;
    std::unique_ptr<WordQueue> m_wordQueue;  // made on the first Word document
};

}  // namespace lumo

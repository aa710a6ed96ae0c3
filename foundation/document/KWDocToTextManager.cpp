/*
 * Extracts plain text from a file, choosing the method by its extension, and passes the text or an
 * error to a block. PDF, TXT and RTF files are read on the calling thread and the block runs
 * before the call returns. Word documents go to one worker thread, started when first needed, and
 * their blocks run later on the main thread. The extractors share a result type that means
 * "unreadable" until success is set, so an early return of an empty result is a failure.
 */
#include "document/KWDocToTextManager.h"

#include "document/DocxTextReader.h"
#include "helpers/MainThreadExecutor.h"
#include "document/PdfTextReader.h"
#include "document/RtfTextReader.h"
#include "document/TextFileDecoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace lumo {

namespace {

// One console line in the debug form of a string (quoted, with escapes).
void writeConsoleLine(const QString& line) {
    qDebug() << line;
}

// The count is in UTF-16 units, so a character outside the basic plane counts as two.
QString characterCount(const QString& text) {
    return QString::number(text.size()) + " characters";
}

struct Extracted {
    std::optional<QString> text;
    KWDocToTextError error = KWDocToTextError::unreadable;
};

// Gives the whole file, or nothing with errorDescription filled in. On success errorDescription is
// left untouched, which extractWord relies on. An empty file gives an empty array, not nothing.
std::optional<QByteArray> readWholeFile(const QString& path, QString& errorDescription) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errorDescription = QString("The file \"%1\" couldn't be opened: %2").arg(QFileInfo(path).fileName(),
                                                                                  file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got without signalling a failure, so without this check a
    // partly read file would pass as complete.
    if (file.error() != QFileDevice::NoError) {
        errorDescription = QString("The file \"%1\" couldn't be read: %2").arg(QFileInfo(path).fileName(),
                                                                                file.errorString());
        return std::nullopt;
    }
    return bytes;
}

Extracted extractPdf(const QString& path) {
    std::optional<PdfTextReader::Pages> pages = PdfTextReader::read(path);
    if (!pages)
        return {};
    QString text;
    // Page texts are joined without a separator. A page without text is logged and skipped, and
    // the result is still a success even if no page had any.
    for (const PdfTextReader::Page& page : pages->pages) {
        if (page.text)
            text += *page.text;
        else
            writeConsoleLine(QString("[FileToText] !!! 无法提取第 %1 页的文本").arg(page.number));
    }
    writeConsoleLine(QString("[FileToText] pdf.Text: %1 pages, %2").arg(pages->pageCount).arg(characterCount(text)));
    return {text, KWDocToTextError::success};
}

Extracted extractText(const QString& path) {
    QString description;
    std::optional<QByteArray> bytes = readWholeFile(path, description);
    std::optional<TextFileDecoder::Decoded> decoded;
    if (bytes) {
        decoded = TextFileDecoder::decode(*bytes);
        if (!decoded)
            description = QString("The text encoding of \"%1\" could not be determined.").arg(QFileInfo(path).fileName());
    }
    // Both failures meet here: the description comes from readWholeFile when the file could not be
    // read, or from the line above when its encoding was not recognised.
    if (!decoded) {
        writeConsoleLine("[FileToText] txt.error: " + description);
        return {};
    }
    writeConsoleLine("[FileToText] txt.text: " + characterCount(decoded->text) + " (" + decoded->encodingName + ")");
    return {decoded->text, KWDocToTextError::success};
}

Extracted extractRtf(const QString& path) {
    QString description;
    std::optional<QByteArray> bytes = readWholeFile(path, description);
    std::optional<QString> text;
    if (bytes) {
        // Like any RTF reader that sniffs the format, plain text passes as is.
        if (RtfTextReader::isRtf(*bytes)) {
            text = RtfTextReader::read(*bytes);
        } else if (std::optional<TextFileDecoder::Decoded> decoded = TextFileDecoder::decode(*bytes)) {
            text = decoded->text;
        }
        // Set only when the bytes were read but gave no text; a failed read keeps the description
        // readWholeFile wrote.
        if (!text)
            description = QString("The file \"%1\" is not a readable RTF document.").arg(QFileInfo(path).fileName());
    }
    if (!text) {
        writeConsoleLine("[FileToText] rtf.error: " + description);
        return {};
    }
    writeConsoleLine("[FileToText] rtf.text: " + characterCount(*text));
    return {*text, KWDocToTextError::success};
}

// Word documents are told apart by their contents, not their extension: .doc
// files are often DOCX or RTF documents renamed.
Extracted extractWord(const QString& path, const WordBinaryConverter& converter) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        writeConsoleLine("[FileToText] word.error: " + file.errorString());
        return {};
    }
    // Only the start is needed to tell the formats apart. The readers below open the path again
    // themselves, so this handle is closed first.
    const QByteArray head = file.read(8);
    file.close();
    std::optional<QString> text;
    QString failure;
    // This is the signature of a ZIP local file header, with which a DOCX package starts. Another
    // kind of ZIP file also gets in here and then fails in DocxTextReader when it has no
    // word/document.xml.
    if (head.startsWith("PK\x03\x04")) {
        ArchiveResult<QString> docx = DocxTextReader::read(QFile::encodeName(path).toStdString());
        if (docx.ok())
            text = docx.value();
        else
            failure = QString::fromStdString(docx.error().description());
    } else if (RtfTextReader::isRtf(head)) {
        QString description;
        if (std::optional<QByteArray> bytes = readWholeFile(path, description))
            text = RtfTextReader::read(*bytes);
        // Filled in even when the text was read; it is used only if text is still missing. An
        // empty description means the file was read but the RTF was not understood.
        failure = description.isEmpty() ? QString("not a readable RTF document") : description;
    } else if (WordBinaryConverter::hasWordSignature(head)) {
        text = converter.convert(path);
        // Like the RTF message, this is ignored when the conversion gave a text.
        failure = "no converter could read the Word document";
    } else {
        failure = "not a Word document";
    }
    if (!text) {
        writeConsoleLine("[FileToText] word.error: " + failure);
        return {};
    }
    writeConsoleLine("[FileToText] word.text: " + characterCount(*text));
    return {*text, KWDocToTextError::success};
}

}  // namespace

// The manager's thread for Word documents: converts them in call order and
// hands each result to the main thread.
class KWDocToTextManager::WordQueue {
public:
    WordQueue() : m_thread([this] { run(); }) {}
    ~WordQueue() {
        {
            std::lock_guard lock(m_mutex);
            // Changed under the lock, so the worker cannot test its wait condition just before the
            // change and then miss the wake-up.
            m_stopping = true;
        }
        m_wake.notify_one();
        // Waits for the job in progress and the ones still queued, so destroying the queue can
        // take as long as their conversions.
        m_thread.join();
    }

    void add(QString path, std::shared_ptr<const WordBinaryConverter> converter, Block block) {
        {
            std::lock_guard lock(m_mutex);
            // The job shares ownership of the converter current at this moment; one set later does
            // not affect jobs already queued.
            m_jobs.push_back({std::move(path), std::move(converter), std::move(block)});
        }
        m_wake.notify_one();
    }

private:
    struct Job {
        QString path;
        std::shared_ptr<const WordBinaryConverter> converter;
        Block block;
    };

    void run() {
        // Linux allows thread names of up to 15 characters; this one has 11.
        pthread_setname_np(pthread_self(), "doc-to-text");
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                // The condition is checked again after each wake-up, so a spurious one, or a job
                // added before the wait began, is handled correctly.
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;  // stopping, and every job has been done
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs with the lock released, so add() does not have to wait for a conversion. A job
            // without a block is still converted, and its outcome then shows only on the console.
            Extracted extracted = extractWord(job.path, *job.converter);
            if (job.block) {
                // The posted function owns the block and the result and refers to nothing in the
                // queue, so it can still run after the manager is gone.
                MainThreadExecutor::post([block = std::move(job.block), extracted = std::move(extracted)] {
                    block(extracted.text, extracted.error);
                });
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    // Declared last, so the mutex, the condition and the job list exist before the thread starts
    // using them.
    std::thread m_thread;
};

KWDocToTextManager::KWDocToTextManager() : m_wordBinaryConverter(std::make_shared<WordBinaryConverter>()) {}

// Defined here because destroying the queue needs the complete WordQueue type, which is known only
// in this file.
KWDocToTextManager::~KWDocToTextManager() = default;

void KWDocToTextManager::setWordBinaryConverter(WordBinaryConverter converter) {
    // A new object replaces the old one instead of changing it, since the worker may be using the
    // old one and queued jobs still hold it.
    m_wordBinaryConverter = std::make_shared<const WordBinaryConverter>(std::move(converter));
}

void KWDocToTextManager::extractedTextWithFileUrl(const QUrl& fileUrl, Block block) {
    // A URL without the file scheme, such as a bare "/tmp/a.txt", is not a local file to QUrl, so
    // its path part is used as it stands.
    const QString path = fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.path();
    // Only what follows the last dot counts, in any case: "report.final.docx" gives "DOCX". A name
    // without a dot gives empty text and ends as an unsupported type.
    const QString extension = QFileInfo(path).suffix().toUpper();
    Extracted extracted;
    if (extension == "PDF") {
        extracted = extractPdf(path);
    } else if (extension == "TXT") {
        extracted = extractText(path);
    } else if (extension == "RTF") {
        extracted = extractRtf(path);
    } else if (extension == "DOC" || extension == "DOCX") {
        // Created with the first Word document, so no thread runs before that. No lock guards this
        // step, so calls on one manager must not overlap.
        if (!m_wordQueue)
            m_wordQueue = std::make_unique<WordQueue>();
        m_wordQueue->add(path, m_wordBinaryConverter, std::move(block));
        // The block has been moved into the job, and the worker reports the result; going on would
        // reach the call below with nothing extracted.
        return;
    } else {
        extracted.error = KWDocToTextError::unsupportedType;
    }
    // An empty block is allowed; the file has then been read without anyone being told the result.
    if (block)
        block(std::move(extracted.text), extracted.error);
}

}  // namespace lumo

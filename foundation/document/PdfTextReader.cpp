#include "document/PdfTextReader.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QFile>

#include <memory>
#include <mutex>

namespace lumo {

namespace {

// poppler writes its complaints about damaged files to standard error unless
// told otherwise; the reader reports failure through its result instead.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

std::optional<PdfTextReader::Pages> PdfTextReader::read(const QString& path) {
    quietPoppler();
    const QByteArray encodedPath = QFile::encodeName(path);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(encodedPath.toStdString()));
    if (!document || document->is_locked())
        return std::nullopt;
    Pages pages;
    pages.pageCount = document->pages();
    for (int index = 0; index < pages.pageCount; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        // poppler closes each page with a form feed; it is not page text.
        while (text.endsWith(u'\f'))
            text.chop(1);
        Page entry;
        entry.number = index + 1;
        if (!text.isEmpty())
            entry.text = std::move(text);
        pages.pages.push_back(std::move(entry));
    }
    return pages;
}

}  // namespace lumo

/*
 * Carries a file dialog's outcome to the selection callback. filesChosen() closes the dialog and
 * hands the URLs to a thread-pool task, which runs the extraction, passes progress on and delivers
 * the models. pickFailed() answers directly on the caller's thread. The extraction is a
 * replaceable function, by default VideoInfoExtractor with URLs only.
 */
#include "pickers/LumoFilePicker.h"

#include "library/VideoInfoExtractor.h"
#include "text/ConsoleLine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThreadPool>

namespace lumo {

LumoFilePicker::LumoFilePicker(std::vector<PickerContentType> allowedContentTypes, ProgressBlock downloadProgressBlock,
                               SelectedBlock onSelected, QObject* parent)
    : QObject(parent),
      m_allowedContentTypes(std::move(allowedContentTypes)),
      m_downloadProgressBlock(std::move(downloadProgressBlock)),
      m_onSelected(std::move(onSelected)),
      m_extraction([](const QList<QUrl>& urls, const ProgressBlock& progress) {
          auto extraction = VideoInfoExtractor::extractVideoInfos(
              urls, std::nullopt, [&](int index, int count, double fraction, bool) {
                  if (progress)
                      progress(index, count, fraction);
              });
          // This default never sets an error, so the error branch in filesChosen() serves
          // extractions given through setExtraction().
          return ExtractionResult{std::move(extraction.models), std::nullopt};
      }) {}

void LumoFilePicker::setPresentingPicker(bool presenting) {
    // Only a change is signalled. Both dialog outcomes set the flag back to false, which makes the
    // next tap a change again.
    if (presenting == m_isPresentingPicker)
        return;
    m_isPresentingPicker = presenting;
    emit isPresentingPickerChanged();
}

QStringList LumoFilePicker::extensions(PickerContentType type) {
    switch (type) {
    case PickerContentType::movie:
        return {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    case PickerContentType::image:
        return {QStringLiteral("heic"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QStringList LumoFilePicker::nameFilters() const {
    QStringList filters;
    for (PickerContentType type : m_allowedContentTypes) {
        QStringList patterns;
        for (const QString& extension : extensions(type))
            patterns << QStringLiteral("*.") + extension;
        filters << (type == PickerContentType::movie ? QStringLiteral("Movies") : QStringLiteral("Images")) +
                       QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

void LumoFilePicker::pickFailed(const QString& error) {
    setPresentingPicker(false);
    consoleLine(QString::fromUtf8(kErrorPrefix) + error);
    if (m_onSelected)
        m_onSelected({});
}

void LumoFilePicker::filesChosen(const QList<QUrl>& urls) {
    setPresentingPicker(false);
    // The task gets copies and does not capture the picker, which may be destroyed while the
    // extraction is still running. Replacing the extraction later does not affect a task already
    // started.
    Extraction extraction = m_extraction;
    ProgressBlock progressBlock = m_downloadProgressBlock;
    SelectedBlock onSelected = m_onSelected;
    QThreadPool::globalInstance()->start([urls, extraction, progressBlock, onSelected] {
        ExtractionResult result = extraction(urls, [&progressBlock](int index, int count, double fraction) {
            // The index counts from 0, so the first of 3 files is logged as 1/3.
            qDebug() << QStringLiteral("%1/%2").arg(index + 1).arg(count);
            if (progressBlock)
                progressBlock(index, count, fraction);
        });
        if (result.error) {
            const QString error = *result.error;
            // Queued to the application object, so the line is written in its thread and not in
            // the pool's.
            QMetaObject::invokeMethod(
                qApp, [error] { consoleLine(QString::fromUtf8(kErrorPrefix) + error); }, Qt::QueuedConnection);
            return;
        }
        // Runs in the pool thread, unlike the empty report of pickFailed(), so the callback must
        // pass any work on screen objects to the main thread itself.
        if (onSelected)
            onSelected(result.models);
    });
}

}  // namespace lumo

#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace lumo {

// What an information model offers the transcoding screens: its file, a
// thumbnail, its name and one-line summaries shown as they stand. Photos and
// videos both answer it, so the conversion task, the batch list and its rows
// are written once for both; `kind` tells them which one they hold.
class TranscodingInfoProtocol : public QObject {
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind CONSTANT)

public:
    enum class Kind { Unset = 0, Image, Video };
    Q_ENUM(Kind)

    explicit TranscodingInfoProtocol(QObject* parent = nullptr) : QObject(parent) {}

    virtual Kind kind() const = 0;
    virtual std::optional<QUrl> fileURL() const = 0;
    // Made on the shared thread pool, at most 240 pixels on its longer side;
    // no image when none can be made.
    virtual QFuture<std::optional<QImage>> thumbnailImage() const = 0;
    // The file name, or "Unknown".
    Q_INVOKABLE virtual QString fileDisplayName() const = 0;
    Q_INVOKABLE virtual QString sizeSummary() const = 0;
    Q_INVOKABLE virtual QString sizeSummaryCompact() const = 0;
    Q_INVOKABLE virtual QString rateSummary() const = 0;
    Q_INVOKABLE virtual QString inputSummary() const = 0;
    Q_INVOKABLE virtual QString outputSummary() const = 0;
};

}  // namespace lumo

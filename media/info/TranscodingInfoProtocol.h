#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace lumo {

// What an information model offers the transcoding screens: its file, a
// thumbnail, its name and one-line summaries shown as they stand.
class TranscodingInfoProtocol {
public:
    virtual ~TranscodingInfoProtocol() = default;

    virtual std::optional<QUrl> fileURL() const = 0;
    // Made on the shared thread pool; no image when none can be made.
    virtual QFuture<std::optional<QImage>> thumbnailImage() const = 0;
    // The file name, or "Unknown".
    virtual QString fileDisplayName() const = 0;
    virtual QString sizeSummary() const = 0;
    virtual QString sizeSummaryCompact() const = 0;
    virtual QString rateSummary() const = 0;
    virtual QString inputSummary() const = 0;
    virtual QString outputSummary() const = 0;
};

}  // namespace lumo

#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

#include <optional>

class QQmlEngine;

namespace lumo {

// The grid cells' thumbnails, made off the GUI thread from the library's
// files: "image/<path>" or "video/<path>" (the path percent-encoded), square
// pictures filled to the size asked for (80 points at the screen's scale).
// A file that yields no picture gives an empty image: the cell stays grey.
class PickerThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* kProviderId = "lumopickerthumbnails";
    static constexpr int kDefaultSide = 80;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // Adds the provider to an engine unless it has one already.
    static void install(QQmlEngine& engine);
    // The thumbnail of one id, at `side` pixels square (filled, centre-cropped).
    static std::optional<QImage> make(const QString& id, int side);
};

}  // namespace lumo

#include "pickers/PickerThumbnailProvider.h"

#include "image/ImageThumbnail.h"
#include "movie/MovieThumbnailGenerator.h"

#include <QQmlEngine>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace lumo {

namespace {

class ThumbnailResponse : public QQuickImageResponse, public QRunnable {
public:
    ThumbnailResponse(QString id, int side) : m_id(std::move(id)), m_side(side) { setAutoDelete(false); }

    void run() override {
        m_image = PickerThumbnailProvider::make(m_id, m_side).value_or(QImage());
        emit finished();
    }
    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }

private:
    QString m_id;
    int m_side;
    QImage m_image;
};

QImage filledSquare(const QImage& image, int side) {
    if (image.isNull())
        return {};
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

}  // namespace

std::optional<QImage> PickerThumbnailProvider::make(const QString& id, int side) {
    side = std::clamp(side, 1, 1024);
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QString kind = id.left(slash);
    const QString path = QUrl::fromPercentEncoding(id.mid(slash + 1).toLatin1());
    QImage picture;
    if (kind == QLatin1String("video")) {
        auto frame = MovieThumbnailGenerator::firstFrame(path.toStdString(), side * 4, side * 4);
        if (!frame.ok() || frame.value().width <= 0)
            return std::nullopt;
        const MovieThumbnail& thumbnail = frame.value();
        picture = QImage(thumbnail.bgra.data(), thumbnail.width, thumbnail.height, thumbnail.width * 4,
                         QImage::Format_ARGB32)
                      .copy();
    } else {
        auto image = ImageThumbnail::make(path, side * 2);
        if (!image)
            return std::nullopt;
        picture = *image;
    }
    QImage square = filledSquare(picture, side);
    if (square.isNull())
        return std::nullopt;
    return square;
}

QQuickImageResponse* PickerThumbnailProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    const int side = requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide;
    auto* response = new ThumbnailResponse(id, side);
    QThreadPool::globalInstance()->start(response);
    return response;
}

void PickerThumbnailProvider::install(QQmlEngine& engine) {
    if (!engine.imageProvider(QString::fromLatin1(kProviderId)))
        engine.addImageProvider(QString::fromLatin1(kProviderId), new PickerThumbnailProvider);
}

}  // namespace lumo

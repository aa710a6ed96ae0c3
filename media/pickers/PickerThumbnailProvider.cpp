/*
 * Makes the square thumbnails behind QML image ids on pool threads. A request creates a response
 * and queues its start; the pool then runs it, which calls make(), keeps the image and emits
 * finished(), and the engine takes the texture from it. make() splits the id into a kind and a
 * path: a video gives its first frame, a picture is first tried with the reduced-size decoding of
 * readFilled() and otherwise goes through ImageThumbnail. What readFilled() returns is used as it
 * is, the other pictures are cropped by filledSquare().
 */
#include "pickers/PickerThumbnailProvider.h"

#include "image/ImageThumbnail.h"
#include "movie/MovieThumbnailGenerator.h"
#include "files/FileHelpers.h"

#include <QFile>
#include <QImageReader>
#include <QMetaObject>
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
    // The pool must not delete the object after run(), because the engine still takes the texture
    // from it and disposes of it afterwards.
    ThumbnailResponse(QString id, int side) : m_id(std::move(id)), m_side(side) { setAutoDelete(false); }

    void run() override {
        // A failure becomes a null image and finished() is emitted all the same, since the engine
        // waits for that signal.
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
    // Takes the middle square: at side 80 a 400 x 200 picture is scaled to 160 x 80 and the copy
    // starts at column 40.
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

// JPEG and PNG: decoded straight at the cell's size (JPEG at a reduced
// scale), only the square kept, turned upright by the file's orientation.
// Nothing for other types and for pictures above the thumbnail limits.
std::optional<QImage> readFilled(const QString& path, int side) {
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png")
        return std::nullopt;
    // The limits are checked on the size the reader reports, before the pixels are decoded; the
    // product is widened to 64 bits so that it cannot overflow.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ImageThumbnail::kMaxSourceSide ||
        size.height() > ImageThumbnail::kMaxSourceSide ||
        qint64(size.width()) * size.height() > ImageThumbnail::kMaxSourcePixels)
        return std::nullopt;
    reader.setAutoTransform(true);
    // The bit is part of each transformation with a quarter turn, Rotate270 included. size() gives
    // the sides as stored, so they are swapped to get the upright picture.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? size.transposed() : size;
    const QSize filled = upright.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    if (filled.width() > upright.width() || filled.height() > upright.height())
        return std::nullopt;  // small pictures take the general path (never scaled up here)
    QRect clip((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
    if (turned) {
        reader.setScaledSize(filled.transposed());
        reader.setScaledClipRect(clip.transposed());
    } else {
        reader.setScaledSize(filled);
        reader.setScaledClipRect(clip);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

}  // namespace

std::optional<QImage> PickerThumbnailProvider::make(const QString& id, int side) {
    // Bounds the work and the multiplications below: at most 4096 x 4096 is asked of a video.
    side = std::clamp(side, 1, 1024);
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QString kind = id.left(slash);
    // Only the first slash splits the id, and decoding comes after the split: "image/%2Fa%2Fb.jpg"
    // gives the kind "image" and the path "/a/b.jpg".
    const QString path = QUrl::fromPercentEncoding(id.mid(slash + 1).toLatin1());
    QImage picture;
    if (kind == QLatin1String("video")) {
        auto frame = MovieThumbnailGenerator::firstFrame(path.toStdString(), side * 4, side * 4);
        if (!frame.ok() || frame.value().width <= 0)
            return std::nullopt;
        const MovieThumbnail& thumbnail = frame.value();
        // The QImage only borrows the frame's bytes, which go away with `frame` at the end of this
        // block, so a deep copy is kept.
        picture = QImage(thumbnail.bgra.data(), thumbnail.width, thumbnail.height, thumbnail.width * 4,
                         QImage::Format_ARGB32)
                      .copy();
    } else if (std::optional<QImage> read = readFilled(path, side)) {
        return read;
    } else {
        // Reached by other file types, by pictures over the limits or too small to fill the
        // square, and by those the reader could not decode.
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
    // Only the width counts, as the result is square; a request without one gets the default.
    const int side = requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide;
    auto* response = new ThumbnailResponse(id, side);
    // Started from the event loop of the thread that asked, once it has
    // connected to the response's finished(): a response that finished
    // before that was never heard of, and its picture stayed loading.
    QMetaObject::invokeMethod(
        response, [response] { QThreadPool::globalInstance()->start(response); }, Qt::QueuedConnection);
    return response;
}

void PickerThumbnailProvider::install(QQmlEngine& engine) {
    // The engine owns the provider it is given, so nothing here deletes it.
    if (!engine.imageProvider(QString::fromLatin1(kProviderId)))
        engine.addImageProvider(QString::fromLatin1(kProviderId), new PickerThumbnailProvider);
}

}  // namespace lumo

// A photo of the library (or a picked one) replaced by a FIFO while the
// application runs: the picker's thumbnail and every other reader of the
// file answer "nothing" at once, instead of holding a pool thread in open()
// for good (which also kept quitting from ever ending). A real photo beside
// it still gets its thumbnail. A thumbnail that is made before the image
// reader listens for it is still heard.

#include "files/FileHelpers.h"
#include "image/ImageThumbnail.h"
#include "library/ImageInfoExtractor.h"
#include "pickers/PickerThumbnailProvider.h"
#include "support/HangBound.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;

QString thumbnailId(const char* kind, const std::string& path) {
    return QString::fromLatin1(kind) + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(path)));
}

TEST(PickerThumbnailProvider, AFifoInPlaceOfAPhotoAnswersNothingAtOnce) {
    test::TemporaryDirectory folder;
    const std::string good = folder.file("good.jpg");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, good), "");
    struct Case {
        const char* name;  // the FIFO's file name
        std::function<bool(const std::string& path)> readsSomething;
    };
    const Case cases[] = {
        {"photo.jpg", [](const std::string& path) { return PickerThumbnailProvider::make(thumbnailId("image", path), 96).has_value(); }},
        {"photo.png", [](const std::string& path) { return PickerThumbnailProvider::make(thumbnailId("image", path), 96).has_value(); }},
        {"clip.mov", [](const std::string& path) { return PickerThumbnailProvider::make(thumbnailId("video", path), 96).has_value(); }},
        {"thumb.jpg", [](const std::string& path) { return ImageThumbnail::make(QString::fromStdString(path), 256).has_value(); }},
        {"picture.heic", [](const std::string& path) {
             return ImageInfoExtractor::pixelSize(QUrl::fromLocalFile(QString::fromStdString(path))).has_value();
         }},
        {"digest.jpg", [](const std::string& path) {
             return fileMD5(QUrl::fromLocalFile(QString::fromStdString(path))).has_value();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = folder.file(c.name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto reading = std::async(std::launch::async, c.readsSomething, fifo);
        if (reading.wait_for(test::kHang) != std::future_status::ready) {
            ADD_FAILURE() << "the reader waits for a writer to the FIFO";
            // A writer that closes at once gives the waiting reader its end.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_FALSE(reading.get());
    }
    const std::optional<QImage> thumbnail = PickerThumbnailProvider::make(thumbnailId("image", good), 96);
    ASSERT_TRUE(thumbnail.has_value()) << "a real photo still gets its thumbnail";
    EXPECT_EQ(thumbnail->size(), QSize(96, 96));
}

// The image reader connects to a response's finished() only once the
// provider has handed it the response; a thumbnail made on the pool before
// then is never heard of, and its cell stays loading for good.
TEST(PickerThumbnailProvider, AThumbnailMadeBeforeTheReaderListensIsStillHeard) {
    test::TemporaryDirectory folder;
    const std::string photo = folder.file("photo.jpg");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, photo), "");
    PickerThumbnailProvider provider;
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(thumbnailId("image", photo), QSize(96, 96)));
    ASSERT_NE(response, nullptr);
    // The reader is slow to listen: whatever the pool would do meanwhile is done.
    QThreadPool::globalInstance()->waitForDone(test::kHangMs);
    bool finished = false;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&finished] { finished = true; });
    const auto until = std::chrono::steady_clock::now() + test::kHang;
    while (!finished && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(finished) << "the thumbnail was made before anyone listened, and never said";
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->image().size(), QSize(96, 96));
}

}  // namespace
}  // namespace lumo

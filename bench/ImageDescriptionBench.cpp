// Describing and thumbnailing photos for the conversion screens: 40 photos
// of 4032x3024 (20 HEIC, 20 JPEG), each described (stereo test, stored
// size, layout, file size text) and given its 240-pixel thumbnail through
// the media library, against a reference in the same run that decodes the
// same files with plain libheif and QImageReader and scales each picture to
// 240 pixels. Goal: at most 1.2 times the reference's time.

#include "library/ImageInfoExtractor.h"
#include "support/PhotoFixtures.h"
#include "support/TemporaryDirectory.h"

#include <QImageReader>

#include <libheif/heif.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4032;
constexpr int kHeight = 3024;
constexpr int kPhotosPerType = 20;
constexpr int kRuns = 3;
constexpr double kGoal = 1.2;

QImage scaledTo240(const QImage& image) {
    return image.scaled(QSize(240, 240), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool referenceHeif(const std::string& path) {
    heif_context* context = heif_context_alloc();
    bool ok = heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    ok = ok && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    heif_image* image = nullptr;
    ok = ok && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
                   heif_error_Ok;
    if (ok) {
        int stride = 0;
        const uint8_t* rgba = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const QImage picture(rgba, heif_image_get_primary_width(image), heif_image_get_primary_height(image), stride,
                             QImage::Format_RGBA8888);
        ok = !scaledTo240(picture).isNull();
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return ok;
}

bool referenceQt(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    QImage image;
    return reader.read(&image) && !scaledTo240(image).isNull();
}

bool ours(const std::string& path) {
    auto info = ImageInfoExtractor::makeImageInfo(QUrl::fromLocalFile(QString::fromStdString(path)));
    QFuture<std::optional<QImage>> thumbnail = info->thumbnailImage();
    thumbnail.waitForFinished();
    return info->resolutionDetail() == QSizeF(kWidth, kHeight) && thumbnail.result() &&
           std::max(thumbnail.result()->width(), thumbnail.result()->height()) == 240;
}

// Seconds for one pass over `photos`; negative when one failed.
double pass(const std::vector<std::string>& photos, const std::function<bool(const std::string&)>& one) {
    const auto start = Clock::now();
    for (const std::string& photo : photos)
        if (!one(photo)) {
            std::fprintf(stderr, "failed on %s\n", photo.c_str());
            return -1;
        }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few passes of each, ours and the reference alternating, so
// that a busy machine slows both alike. Negative when one failed.
std::pair<double, double> bestOfAlternating(const std::vector<std::string>& photos,
                                            const std::function<bool(const std::string&)>& ours,
                                            const std::function<bool(const std::string&)>& reference) {
    double fastestOurs = 1e9;
    double fastestReference = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const double referenceSeconds = pass(photos, reference);
        const double ourSeconds = pass(photos, ours);
        if (referenceSeconds < 0 || ourSeconds < 0)
            return {-1, -1};
        fastestReference = std::min(fastestReference, referenceSeconds);
        fastestOurs = std::min(fastestOurs, ourSeconds);
    }
    return {fastestOurs, fastestReference};
}

}  // namespace

int main() {
    test::TemporaryDirectory directory;
    std::vector<std::string> photos;
    for (const char* type : {"public.heic", "public.jpeg"}) {
        test::PhotoFixtureOptions options;
        options.typeIdentifier = type;
        options.width = kWidth;
        options.height = kHeight;
        const std::string extension = type == std::string("public.heic") ? ".heic" : ".jpg";
        const std::string first = directory.file("photo-0" + extension);
        if (const std::string failure = test::writePhotoFixture(first, options); !failure.empty()) {
            std::fprintf(stderr, "cannot make the photos: %s\n", failure.c_str());
            return 1;
        }
        photos.push_back(first);
        for (int i = 1; i < kPhotosPerType; ++i) {
            photos.push_back(directory.file("photo-" + std::to_string(i) + extension));
            std::filesystem::copy_file(first, photos.back());
        }
    }
    const auto reference = [](const std::string& path) {
        return path.ends_with(".heic") ? referenceHeif(path) : referenceQt(path);
    };
    // Both read every file once before timing, so the page cache holds them for both.
    if (pass(photos, reference) < 0 || pass(photos, ours) < 0)
        return 1;

    const auto [ourSeconds, referenceSeconds] = bestOfAlternating(photos, ours, reference);
    if (ourSeconds < 0)
        return 1;
    // Each half on its own, for finding where time goes.
    const std::vector<std::string> heics(photos.begin(), photos.begin() + kPhotosPerType);
    const std::vector<std::string> jpegs(photos.begin() + kPhotosPerType, photos.end());
    const auto [oursHeic, referenceHeic] = bestOfAlternating(heics, ours, reference);
    const auto [oursJpeg, referenceJpeg] = bestOfAlternating(jpegs, ours, reference);
    const double ratio = ourSeconds / referenceSeconds;
    std::printf("Goal: Description and thumbnail of 40 photos of 4032×3024 (HEIC and JPEG), against decoding and "
                "scaling the same files with plain libheif and QImageReader in the same run: at most 1.2× its time.\n");
    std::printf("Measured: %.2f s against %.2f s, %.2f× (HEIC %.2f s against %.2f s; JPEG %.2f s against %.2f s): "
                "%s\n",
                ourSeconds, referenceSeconds, ratio, oursHeic, referenceHeic, oursJpeg, referenceJpeg,
                ratio <= kGoal ? "met" : "NOT met");
    return 0;
}

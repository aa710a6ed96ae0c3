/*
 * Collects pictures, then encodes them in memory, writes the bytes to a temporary file and renames
 * that file onto the destination. The checks on type and count come first, when the destination is
 * created; the pictures and container groups are checked only when it is finalized. HEIC pictures
 * are coded in parallel and assembled by the HEIF writer, while JPEG and PNG come from OpenCV and
 * have their Exif block spliced into the finished bytes. The open descriptor and the temporary
 * path together record what is still to be cleaned up. The rename hook is shared by all
 * destinations and guarded by its own mutex.
 */
#include "image/ImageDestination.h"

#include "image/ExifMetadata.h"
#include "heif/HeifWriter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {

// A JPEG segment states its length in 16 bits, counting the two length bytes and the six of the
// Exif header. With 65525 bytes of TIFF the length is 65533, which still fits.
constexpr size_t kMaxJpegExifBytes = 65533 - 8;

std::mutex renameHookMutex;
ImageDestination::RenameHook renameHook;

// The hook is copied under the lock and called after its release, so a slow hook blocks nobody
// else and a hook may itself call setRenameHook without deadlock.
void runRenameHook(const std::string& written, const std::string& destination) {
    ImageDestination::RenameHook hook;
    {
        std::lock_guard lock(renameHookMutex);
        hook = renameHook;
    }
    if (hook)
        hook(written, destination);
}

// CRC-32 of PNG chunks.
uint32_t crc32(const uint8_t* bytes, size_t size, uint32_t crc = 0) {
    // Built once, on the first call; C++ makes this initialisation thread-safe, so destinations
    // finalized at the same time can share the table.
    static const auto table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight steps push one byte value through the bit-reversed polynomial, lowest bit
            // first; the loop over the data can then take a whole byte per lookup.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // Inverting on entry and again on return lets a caller pass an earlier result as `crc` to
    // continue over further bytes; the default 0 starts from all ones.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Big-endian, as PNG stores its integers: 13 is appended as 0, 0, 0, 13.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// An APP1 Exif segment right after the JPEG's start-of-image marker.
std::vector<uint8_t> withJpegExif(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff) {
    // Exif that is empty or too large for one segment is left out and the picture is returned as
    // encoded, so metadata never makes the write fail.
    if (jpeg.size() < 2 || tiff.empty() || tiff.size() > kMaxJpegExifBytes)
        return jpeg;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    // The length covers itself and the Exif header but not the FF E1 marker: 100 bytes of TIFF
    // give 108, written high byte first as 00 6C.
    const size_t length = 2 + 6 + tiff.size();
    out.insert(out.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// An eXIf chunk right after the PNG's header chunk.
std::vector<uint8_t> withPngExif(const std::vector<uint8_t>& png, const std::vector<uint8_t>& tiff) {
    // The header chunk has 13 data bytes plus 12 for its length, type and CRC, so the new chunk
    // goes in at byte 33.
    const size_t afterHeader = 8 + 12 + 13;  // signature, IHDR
    if (png.size() < afterHeader || tiff.empty())
        return png;
    std::vector<uint8_t> chunk;
    // The length field counts the data alone, without type or CRC.
    put32(chunk, uint32_t(tiff.size()));
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    // The CRC covers the type and the data but not the length, hence the skip of the first four
    // bytes.
    put32(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
    std::vector<uint8_t> out(png.begin(), png.begin() + long(afterHeader));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + long(afterHeader), png.end());
    return out;
}

// Wraps the pixels without a copy, so the buffer must outlive the matrix. cv::Mat takes only a
// non-const pointer; the cast is sound as long as callers just read.
cv::Mat view(const PixelBuffer& buffer) {
    return cv::Mat(buffer.height(), buffer.width(), CV_8UC4, const_cast<uint8_t*>(buffer.data(0)),
                   buffer.bytesPerRow(0));
}

// One write may take fewer bytes than asked, so the loop goes on from `written` until all are out.
Status writeAll(int fd, const std::vector<uint8_t>& bytes, const std::string& path) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        // A signal interrupted the call before anything was written; the same bytes are tried
        // again.
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            // Saved at once, because building the message could change errno.
            const int error = errno;
            // A full disk and an exhausted quota are both reported as NoSpace, so callers can tell
            // them from other write errors.
            return Error::make(error == ENOSPC || error == EDQUOT ? ErrorKind::NoSpace : ErrorKind::Io,
                               "image " + path + ": " + std::strerror(error));
        }
        written += size_t(result);
    }
    return {};
}

// The intrinsic matrix (row by row) as HEIF's camera intrinsics.
std::optional<HeifCminBox::Intrinsics> intrinsicsOf(const ImageProperties& properties) {
    if (!properties.heif || !properties.heif->model)
        return std::nullopt;
    const auto& k = properties.heif->model->intrinsics;
    HeifCminBox::Intrinsics intrinsics;
    // In a row-by-row 3x3 matrix, index 4 is the middle of the second row. Elements 3, 6, 7 and 8
    // are not carried over.
    intrinsics.focalLengthX = k[0];
    intrinsics.skew = k[1];
    intrinsics.principalPointX = k[2];
    intrinsics.focalLengthY = k[4];
    intrinsics.principalPointY = k[5];
    // A matrix without focal lengths describes no camera.
    if (!(intrinsics.focalLengthX > 0) || !(intrinsics.focalLengthY > 0) || !std::isfinite(intrinsics.focalLengthX) ||
        !std::isfinite(intrinsics.focalLengthY))
        return std::nullopt;
    return intrinsics;
}

std::optional<HeifWriter::Extrinsics> extrinsicsOf(const ImageProperties& properties) {
    if (!properties.heif || !properties.heif->extrinsics)
        return std::nullopt;
    const CameraExtrinsics& source = *properties.heif->extrinsics;
    HeifWriter::Extrinsics extrinsics;
    extrinsics.rotation = source.rotation;
    // The target field is unsigned, so a negative identifier becomes 0 instead of wrapping to a
    // huge one.
    extrinsics.coordinateSystemId = uint32_t(std::max<int64_t>(0, source.coordinateSystemId));
    if (source.positionMillimetres)
        for (size_t axis = 0; axis < 3; ++axis) {
            // 63.5 mm becomes 63500 micrometres. The value is clamped to the int32_t range before
            // the cast, since converting a double outside it is undefined; NaN and infinity become
            // 0.
            const double micrometres = std::round((*source.positionMillimetres)[axis] * 1000.0);
            extrinsics.positionMicrometers[axis] =
                std::isfinite(micrometres) ? int32_t(std::clamp(micrometres, -2147483648.0, 2147483647.0)) : 0;
        }
    return extrinsics;
}

}  // namespace

Result<std::unique_ptr<ImageDestination>> ImageDestination::create(const std::string& path,
                                                                   const std::string& typeIdentifier, int imageCount) {
    return create(path, typeIdentifier, imageCount, Options());
}

Result<std::unique_ptr<ImageDestination>> ImageDestination::create(const std::string& path,
                                                                   const std::string& typeIdentifier, int imageCount,
                                                                   Options options) {
    const ImageFileType type = imageFileTypeForIdentifier(typeIdentifier);
    if (type == ImageFileType::Unset)
        return Error::make(ErrorKind::InvalidInput, "image " + path + ": unknown type " + typeIdentifier);
    // HEIC takes 1 to 64 images, JPEG and PNG exactly one.
    if (imageCount < 1 || (type != ImageFileType::Heic && imageCount != 1) || imageCount > 64)
        return Error::make(ErrorKind::InvalidInput,
                           "image " + path + ": " + typeIdentifier + " cannot hold " + std::to_string(imageCount) +
                               " images");
    if (path.empty())
        return Error::make(ErrorKind::InvalidInput, "image: no path");
    const std::filesystem::path target(path);
    // A bare file name has no parent path, so its temporary file goes into the current directory.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // "photos/a.heic" gives "photos/.a.heic.XXXXXX". Staying in the same folder matters because
    // rename cannot move a file between file systems.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // Close-on-exec: a program started meanwhile (a mail client, a file
    // manager) never holds the half-written photo open.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return Error::make(ErrorKind::Io, "image " + path + ": " + std::strerror(errno));
    // A temporary file is private; the finished image is an ordinary file.
    ::fchmod(fd, 0644);
    // The constructor is private, so std::make_unique cannot be used. Once the fields below are
    // set, the destructor takes care of the descriptor and the temporary file.
    std::unique_ptr<ImageDestination> destination(new ImageDestination());
    destination->m_path = path;
    // mkostemp has replaced the X's in `pattern`, so this is the real name.
    destination->m_temporaryPath = pattern;
    destination->m_fd = fd;
    destination->m_type = type;
    destination->m_imageCount = imageCount;
    destination->m_options = std::move(options);
    return destination;
}

ImageDestination::~ImageDestination() {
    if (!m_finalized)
        discard();
}

// Can run more than once: the descriptor and the path are each reset after release, so a failed
// finalize followed by the destructor closes and unlinks only once.
void ImageDestination::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporaryPath.empty()) {
        ::unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
}

// Nothing is checked or encoded yet. The pixels are shared, not copied, so a change made to them
// before finalize ends up in the file.
void ImageDestination::addImage(const Image& image, ImageProperties properties) {
    m_images.emplace_back(image.pixelBuffer(), std::move(properties));
}

Result<std::vector<uint8_t>> ImageDestination::encodeHeic() const {
    // Every picture is coded on its own thread; x265 spreads each one further.
    const HevcStillImageEncoder encoder(m_options.hevc);
    // Both vectors get their full size before the threads start, and each thread writes only its
    // own slot, so no lock is needed.
    std::vector<std::shared_ptr<const HevcStillImage>> coded(m_images.size());
    std::vector<std::optional<Error>> errors(m_images.size());
    {
        // The jthreads join when this block ends; the results may be read only after it.
        std::vector<std::jthread> threads;
        for (size_t index = 0; index < m_images.size(); ++index)
            threads.emplace_back([&, index] {
                // The dereference relies on finalize having turned away null buffers.
                auto result = encoder.encode(*m_images[index].first);
                if (result.ok())
                    coded[index] = std::make_shared<const HevcStillImage>(std::move(result.value()));
                else
                    errors[index] = result.error();
            });
    }

    HeifWriter writer;
    for (size_t index = 0; index < m_images.size(); ++index) {
        // When several pictures fail, the one with the lowest index is reported.
        if (errors[index])
            return *errors[index];
        const ImageProperties& properties = m_images[index].second;
        // The stereo pair this picture belongs to, if any, handed to the Exif encoder. If several
        // groups name it, the last one wins.
        const ImageContainerGroup* pair = nullptr;
        for (const ImageContainerGroup& group : m_container.groups)
            if (group.type == ImageGroupType::StereoPair &&
                (group.leftIndex == int64_t(index) || group.rightIndex == int64_t(index)))
                pair = &group;
        HeifWriter::ImageItem item;
        item.coded = coded[index];
        item.orientation = properties.effectiveOrientation();
        item.intrinsics = intrinsicsOf(properties);
        item.extrinsics = extrinsicsOf(properties);
        item.exif = ExifMetadata::encode(properties, pair);
        writer.addImage(std::move(item));
    }
    const int count = int(m_images.size());
    if (m_container.primaryImage) {
        if (*m_container.primaryImage < 0 || *m_container.primaryImage >= count)
            return Error::make(ErrorKind::InvalidInput, "image " + m_path + ": primary image out of range");
        // Container indices count from 0 and the writer's item numbers from 1: image 0 is item 1.
        writer.setPrimaryItem(uint32_t(*m_container.primaryImage + 1));
    }
    for (const ImageContainerGroup& group : m_container.groups) {
        if (group.type != ImageGroupType::StereoPair)
            continue;
        // Both sides must name different images that were added; with two images only 0 and 1 will
        // do.
        if (group.leftIndex < 0 || group.leftIndex >= count || group.rightIndex < 0 || group.rightIndex >= count ||
            group.leftIndex == group.rightIndex)
            return Error::make(ErrorKind::InvalidInput, "image " + m_path + ": stereo pair names images it lacks");
        writer.addStereoPair(uint32_t(group.leftIndex + 1), uint32_t(group.rightIndex + 1));
    }
    return writer.write();
}

Result<std::vector<uint8_t>> ImageDestination::encodeJpegOrPng() const {
    // One picture is certain here: create admits a count of 1 for these types and finalize has
    // compared it.
    const auto& [pixels, properties] = m_images.front();
    cv::Mat bgr;
    // Alpha is dropped, not blended, so a transparent pixel shows its stored colour.
    cv::cvtColor(view(*pixels), bgr, cv::COLOR_BGRA2BGR);  // PNG and JPEG outputs are opaque
    std::vector<uint8_t> encoded;
    const bool jpeg = m_type == ImageFileType::Jpeg;
    // OpenCV may signal failure by returning false or by throwing; both become a Codec error.
    try {
        const std::vector<int> parameters =
            jpeg ? std::vector<int>{cv::IMWRITE_JPEG_QUALITY, m_options.jpegQuality}
                 : std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 3};
        if (!cv::imencode(jpeg ? ".jpg" : ".png", bgr, encoded, parameters))
            return Error::make(ErrorKind::Codec, "image " + m_path + ": encoding failed");
    } catch (const cv::Exception& exception) {
        return Error::make(ErrorKind::Codec, "image " + m_path + ": " + exception.what());
    }
    // The pixels were encoded as stored, without being turned; the Exif is added to the finished
    // bytes.
    const std::vector<uint8_t> tiff = ExifMetadata::encode(properties);
    return jpeg ? withJpegExif(encoded, tiff) : withPngExif(encoded, tiff);
}

// Applies to every destination in the process; an empty function removes the hook.
void ImageDestination::setRenameHook(RenameHook hook) {
    std::lock_guard lock(renameHookMutex);
    renameHook = std::move(hook);
}

Status ImageDestination::finalize() {
    if (m_finalized)
        return Error::make(ErrorKind::InvalidInput, "image " + m_path + ": already finalized");
    // Removes the temporary file before passing the error on. A later finalize then finds no
    // descriptor and fails as not open.
    auto fail = [&](Error error) {
        discard();
        return Status(std::move(error));
    };
    if (m_fd < 0)
        return fail(Error::make(ErrorKind::Io, "image " + m_path + ": not open"));
    if (int(m_images.size()) != m_imageCount)
        return fail(Error::make(ErrorKind::InvalidInput, "image " + m_path + ": " + std::to_string(m_images.size()) +
                                                             " of " + std::to_string(m_imageCount) + " images added"));
    // The encoders dereference the buffers and read them as four-byte pixels, so this must come
    // before them.
    for (const auto& [pixels, properties] : m_images)
        if (!pixels || pixels->format() != PixelFormat::BGRA32 || pixels->width() <= 0 || pixels->height() <= 0)
            return fail(Error::make(ErrorKind::InvalidInput, "image " + m_path + ": a picture is missing"));

    auto bytes = m_type == ImageFileType::Heic ? encodeHeic() : encodeJpegOrPng();
    if (!bytes.ok())
        return fail(bytes.error());
    if (Status written = writeAll(m_fd, bytes.value(), m_path); !written.ok())
        return fail(written.error());
    // close can report a delayed write error, so it is checked before the rename. The descriptor
    // is given up even on failure, to keep discard from closing it again.
    if (::close(m_fd) != 0) {
        m_fd = -1;
        return fail(Error::make(ErrorKind::Io, "image " + m_path + ": " + std::strerror(errno)));
    }
    m_fd = -1;
    runRenameHook(m_temporaryPath, m_path);
    // rename replaces an existing file in one step: other programs see either the old file or the
    // complete new one.
    if (std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
        return fail(Error::make(ErrorKind::Io, "image " + m_path + ": " + std::strerror(errno)));
    m_temporaryPath.clear();
    m_finalized = true;
    return {};
}

}  // namespace lumo

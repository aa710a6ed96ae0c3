/*
 * Opens HEIC, JPEG and PNG files and hands out their properties, their stored pictures and reduced
 * upright thumbnails. Opening reads the file into memory, checks its headers and fills the
 * property lists without decoding pixels; later calls take an index into those lists and decode
 * afresh from the kept bytes. The HEIC decoder delivers pictures already turned, while the OpenCV
 * route delivers them as stored, so full pictures need the orientation undone on the first route
 * and thumbnails need it applied on the second. Exif is merged before the values taken from the
 * file structure, which therefore win.
 */
#include "image/ImageSource.h"

#include "image/ExifMetadata.h"
#include "image/ImageOperations.h"
#include "image/ImageOrientation.h"
#include "media/RegularFile.h"

#include <libheif/heif.h>
#include <libheif/heif_properties.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace lumo {

namespace {

constexpr uint32_t kStereoGroupType = heif_fourcc('s', 't', 'e', 'r');
// 1 MiB. A HEIF Exif block above this is passed over and the image still opens without it.
constexpr size_t kMaxExifBytes = 1 << 20;
// Serves twice: as libheif's own item limit while parsing, and as the bound on the top-level
// images that open() accepts.
constexpr int kMaxItems = 256;

// The deleters tie libheif objects to unique_ptr, so the many early error returns below release
// whatever was obtained so far.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct ExtrinsicsDeleter {
    void operator()(heif_camera_extrinsic_matrix* matrix) const { heif_camera_extrinsic_matrix_release(matrix); }
};
using ContextPointer = std::unique_ptr<heif_context, ContextDeleter>;

using HandlePointer = std::unique_ptr<heif_image_handle, HandleDeleter>;
using HeifImagePointer = std::unique_ptr<heif_image, ImageDeleter>;
using ExtrinsicsPointer = std::unique_ptr<heif_camera_extrinsic_matrix, ExtrinsicsDeleter>;

// For files whose content is refused; failures to read the bytes are reported as Io instead.
Error invalid(const std::string& path, const std::string& why) {
    return Error::make(ErrorKind::InvalidInput, "image " + path + ": " + why);
}

// Takes 64-bit sides so the product cannot wrap, and needs both tests: 32768x32768 passes the side
// limit but its 2^30 pixels exceed kMaxPixels, while 16384x8192 is exactly 2^27 and passes. A size
// accepted here also fits an int.
bool pixelCountAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= (1u << 15) && height <= (1u << 15) &&
           width * height <= ImageSource::kMaxPixels;
}

// One picture of a HEIF file decoded as interleaved RGBA, already turned as
// its properties say; its size is checked before decoding and after.
struct RgbaPicture {
    HeifImagePointer image;
    // Points into `image`, so it is valid only as long as this struct keeps the image.
    const uint8_t* rgba = nullptr;
    // Bytes from one row to the next, which may be more than width * 4; rows must be stepped by
    // this.
    int stride = 0;
    int width = 0;
    int height = 0;
};

// Both the handle's size and the decoded image's size are tested, since the first guards the
// decoder's allocation and the second guards the callers that size their buffers from the result.
Result<RgbaPicture> decodeRgba(heif_context* context, heif_item_id id) {
    heif_image_handle* raw = nullptr;
    if (heif_context_get_image_handle(context, id, &raw).code != heif_error_Ok)
        return Error::make(ErrorKind::Codec, "HEIF image " + std::to_string(id) + " cannot be opened");
    HandlePointer handle(raw);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    // A negative size becomes 0 here, which pixelCountAllowed refuses; cast directly it would turn
    // into a huge unsigned number.
    if (!pixelCountAllowed(uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0))))
        return Error::make(ErrorKind::InvalidInput, "HEIF image of " + std::to_string(width) + "x" +
                                                        std::to_string(height) + " pixels is too large");
    heif_image* decodedRaw = nullptr;
    const heif_error decoded =
        heif_decode_image(handle.get(), &decodedRaw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    RgbaPicture picture;
    // Ownership is taken before the error check, so an image returned along with an error is still
    // released.
    picture.image.reset(decodedRaw);
    if (decoded.code != heif_error_Ok || !picture.image)
        return Error::make(ErrorKind::Codec, std::string("HEIF decode: ") + decoded.message);
    picture.rgba = heif_image_get_plane_readonly(picture.image.get(), heif_channel_interleaved, &picture.stride);
    picture.width = heif_image_get_primary_width(picture.image.get());
    picture.height = heif_image_get_primary_height(picture.image.get());
    if (!picture.rgba || picture.width <= 0 || picture.height <= 0 ||
        !pixelCountAllowed(uint64_t(picture.width), uint64_t(picture.height)))
        return Error::make(ErrorKind::Codec, "HEIF decode gave no picture");
    return picture;
}

// The TIFF bytes of an Exif block (JPEG's "Exif\0\0" header or HEIF's
// 4-byte offset removed).
std::span<const uint8_t> tiffOf(std::span<const uint8_t> block, bool heifItem) {
    // HEIF puts a big-endian 4-byte offset before the Exif data, counted from the end of the
    // offset itself. With offset 6 and "Exif\0\0" in front of the TIFF bytes, 4 + 6 = 10 bytes are
    // dropped.
    if (heifItem) {
        if (block.size() < 4)
            return {};
        const uint32_t offset = uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
        // Compared with the size less 4, which cannot wrap after the check above, so the subspan
        // below stays inside the block.
        if (offset > block.size() - 4)
            return {};
        block = block.subspan(4 + offset);
    }
    // An offset of 0 may still leave the "Exif\0\0" header in front; it is removed here so that
    // the decoder starts at the TIFF header.
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0)
        block = block.subspan(6);
    return block;
}

// Replaces the Exif-derived fields outright, even with absent values, so it must run before the
// caller sets its own orientation or group. `pairDisparity` is written only when decoding
// succeeds.
void mergeExif(ImageProperties& properties, std::span<const uint8_t> tiff,
               std::optional<int64_t>* pairDisparity = nullptr) {
    if (tiff.empty())
        return;
    auto decoded = ExifMetadata::decode(tiff);
    if (!decoded.ok())
        return;  // a damaged Exif block only loses its metadata
    ImageProperties& exif = decoded.value().properties;
    properties.tiff = exif.tiff;
    properties.orientation = exif.orientation;
    properties.exif = exif.exif;
    properties.group = exif.group;
    properties.makerApple = exif.makerApple;
    if (pairDisparity)
        *pairDisparity = decoded.value().pairDisparityAdjustment;
}

// --- JPEG and PNG headers ------------------------------------------------

std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::vector<uint8_t>& bytes) {
    // A PNG has an 8-byte signature, then IHDR's length at 8, its type at 12, the width at 16 and
    // the height at 20, both big-endian; hence the minimum of 24 bytes.
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return std::make_pair(be32(16), be32(20));
}

// Walks the JPEG markers before the image data: the frame size and the Exif block.
struct JpegHeader {
    std::optional<std::pair<uint32_t, uint32_t>> size;
    // A view into the bytes given to jpegHeader, without the "Exif\0\0" header; those bytes must
    // outlive it and not be reallocated.
    std::span<const uint8_t> exif;
};
// Steps from segment to segment by their lengths, and stops at the first broken length with
// whatever was found until then. The caller treats a missing size as an invalid file, but missing
// Exif as normal.
JpegHeader jpegHeader(const std::vector<uint8_t>& bytes) {
    JpegHeader header;
    // Skips the two bytes of the start-of-image marker.
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        // Stray bytes between segments are stepped over one at a time until the next 0xFF.
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = bytes[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes; moving by one keeps the last 0xFF as
        // the start of the marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field; reading one would take the following
        // bytes for a length and lose the walk.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // At the end of the image or the start of scan data the headers are over; entropy-coded
        // bytes do not follow the segment layout.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        // The length counts its own two bytes but not the marker. A length of 17 leaves 15 bytes
        // of content and moves the walk on by 19.
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        const uint8_t* segment = bytes.data() + at + 4;
        const size_t segmentLength = length - 2;
        // 0xC4, 0xC8 and 0xCC lie within the range of frame markers but mean Huffman tables, a
        // reserved marker and arithmetic conditioning, so their content is no frame size.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                  marker != 0xCC;
        // A frame segment holds the precision in byte 0, the height in 1 and 2 and the width in 3
        // and 4; the pair is stored width first, as pngSize does. The first frame wins.
        if (startOfFrame && segmentLength >= 5 && !header.size)
            header.size = std::make_pair(uint32_t(segment[3]) << 8 | segment[4], uint32_t(segment[1]) << 8 | segment[2]);
        // APP1 also carries other data such as XMP, so the header text decides. The first matching
        // segment with content after its header is kept.
        if (marker == 0xE1 && header.exif.empty() && segmentLength >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            header.exif = std::span<const uint8_t>(segment + 6, segmentLength - 6);
        at += 2 + length;
    }
    return header;
}

// Returns a view into `bytes`, empty when no eXIf chunk comes before the image data; an empty view
// makes mergeExif do nothing.
std::span<const uint8_t> pngExif(const std::vector<uint8_t>& bytes) {
    size_t at = 8;
    // Each chunk has 12 bytes besides its data: length, type and checksum. An IHDR at 8 with 13
    // data bytes puts the next chunk at 8 + 12 + 13 = 33.
    while (at + 12 <= bytes.size()) {
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
                              bytes[at + 3];
        // The loop condition guarantees at + 12 <= size, so this subtraction cannot wrap, and a
        // false length cannot carry the view past the end.
        if (length > bytes.size() - at - 12)
            break;
        if (std::memcmp(bytes.data() + at + 4, "eXIf", 4) == 0)
            return std::span<const uint8_t>(bytes.data() + at + 8, length);
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0 || std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return {};
}

// Whether `bytes` hold at least the whole of their first box.
bool holdsFirstBox(const std::vector<uint8_t>& bytes) {
    // A box starts with a 4-byte size and a 4-byte type.
    if (bytes.size() < 8)
        return false;
    uint64_t size = 0;
    for (size_t i = 0; i < 4; ++i)
        size = size << 8 | bytes[i];
    uint64_t header = 8;
    // Size 1 means that the real size is a 64-bit number after the type, which makes the box
    // header 16 bytes long.
    if (size == 1) {
        if (bytes.size() < 16)
            return false;
        size = 0;
        for (size_t i = 8; i < 16; ++i)
            size = size << 8 | bytes[i];
        header = 16;
    } else if (size == 0) {
        return true;  // the box runs to the end of the file
    }
    // The size includes the header, so a value below it is malformed. A first size of 24 needs at
    // least 24 bytes in the file; 5 is refused.
    return size >= header && size <= bytes.size();
}

PixelBufferRef bufferFromMat(const cv::Mat& bgra) {
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, bgra.cols, bgra.rows);
    // Wraps the buffer's memory with its own row stride. Size and type must match the source
    // exactly, because copyTo would otherwise allocate new memory and leave the buffer unfilled.
    cv::Mat destination(bgra.rows, bgra.cols, CV_8UC4, buffer->data(0), buffer->bytesPerRow(0));
    bgra.copyTo(destination);
    return buffer;
}

}  // namespace

// What a HEIC source keeps for decoding on demand. Its presence in m_heif is also what selects the
// HEIF route over the OpenCV one.
struct ImageSource::Heif {
    std::vector<uint8_t> bytes;  // the whole file; the context reads from it, so it goes last
    ContextPointer context;
    // Position here is the public image index: `orientations` and the source's m_properties are
    // filled in the same order and must stay in step.
    std::vector<heif_item_id> imageIds;
    std::vector<int> orientations;  // of each image, from its transform properties
};

// Defined here because unique_ptr needs the complete Heif to delete it, and the header only
// declares that type.
ImageSource::~ImageSource() = default;

// Refusals go from cheap to costly: file size, type by leading bytes, then the structure. The
// source is returned only when complete; an error on the way drops it with what it holds.
Result<std::unique_ptr<ImageSource>> ImageSource::open(const std::string& path) {
    struct stat status {};
    Result<RegularFile> file = RegularFile::open(path, &status);
    if (!file.ok())
        return file.error().kind == ErrorKind::InvalidInput
                   ? file.error()
                   : Error::make(ErrorKind::Io, "image " + path + ": cannot be opened");
    const int descriptor = file.value().descriptor();
    const int64_t size = status.st_size;
    if (size <= 0)
        return invalid(path, "empty file");
    if (uint64_t(size) > kMaxFileBytes)
        return invalid(path, "file too large");
    std::vector<uint8_t> head(size_t(std::min<int64_t>(size, 12)), 0);
    // Cut to the bytes really read, so the type is never judged by the zero filling of a short
    // read.
    head.resize(readFileAt(descriptor, head.data(), head.size(), 0));

    // make_unique cannot reach the private constructor.
    std::unique_ptr<ImageSource> source(new ImageSource());
    source->m_type = sniffImageFileType(head);
    switch (source->m_type) {
    case ImageFileType::Heic: {
        // libheif reads from memory: its file reader aborts the process on a
        // file that ends inside its first box, where the memory reader gives
        // an error for the same bytes. Such a file is refused first all the same.
        auto heif = std::make_unique<Heif>();
        heif->bytes.resize(size_t(size));
        if (readFileAt(descriptor, heif->bytes.data(), heif->bytes.size(), 0) != heif->bytes.size())
            return Error::make(ErrorKind::Io, "image " + path + ": cannot be read");
        if (!holdsFirstBox(heif->bytes))
            return invalid(path, "the file ends inside its first box");
        heif->context.reset(heif_context_alloc());
        if (!heif->context)
            return Error::make(ErrorKind::Internal, "image " + path + ": no HEIF context");
        // Set before the file is read, so that the limits already hold while libheif parses it;
        // the last one is 256 MiB for a memory block.
        heif_security_limits* limits = heif_context_get_security_limits(heif->context.get());
        if (limits) {
            limits->max_image_size_pixels = kMaxPixels;
            limits->max_items = kMaxItems;
            limits->max_memory_block_size = 256ull << 20;
        }
        // The context keeps using these bytes without copying them, so the vector must not be
        // resized or replaced from here on.
        const heif_error opened = heif_context_read_from_memory_without_copy(heif->context.get(), heif->bytes.data(),
                                                                             heif->bytes.size(), nullptr);
        if (opened.code != heif_error_Ok)
            return invalid(path, std::string("HEIF: ") + opened.message);
        const int imageCount = heif_context_get_number_of_top_level_images(heif->context.get());
        if (imageCount <= 0 || imageCount > kMaxItems)
            return invalid(path, "no image");
        heif->imageIds.resize(size_t(imageCount));
        heif_context_get_list_of_top_level_image_IDs(heif->context.get(), heif->imageIds.data(), imageCount);
        // Moves only the owning pointer: the Heif object and its bytes stay at the same address,
        // as the context requires.
        source->m_heif = std::move(heif);
        Heif& h = *source->m_heif;
        // Turns an item ID into the public index, or -1 for an item that is not among the
        // top-level images. With IDs {10, 20, 30}, ID 20 gives 1.
        auto indexOf = [&](heif_item_id id) -> int64_t {
            const auto found = std::find(h.imageIds.begin(), h.imageIds.end(), id);
            return found == h.imageIds.end() ? -1 : int64_t(found - h.imageIds.begin());
        };

        // Kept aside by image index until the stereo groups are read, since the disparity is
        // stored with an image but belongs to its pair.
        std::vector<std::optional<int64_t>> pairDisparities;
        for (heif_item_id id : h.imageIds) {
            ImageProperties properties;
            heif_image_handle* raw = nullptr;
            if (heif_context_get_image_handle(h.context.get(), id, &raw).code != heif_error_Ok)
                return invalid(path, "image item " + std::to_string(id) + " cannot be opened");
            HandlePointer handle(raw);
            std::optional<int64_t> pairDisparity;
            // Exif first: what the HEIF structure says below takes precedence.
            heif_item_id exifIds[4];
            // Only the first Exif block is used. One that is missing, too large or unreadable
            // leaves the image without that metadata and does not fail the opening.
            const int exifCount = heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", exifIds, 4);
            if (exifCount > 0) {
                const size_t exifSize = heif_image_handle_get_metadata_size(handle.get(), exifIds[0]);
                if (exifSize > 0 && exifSize <= kMaxExifBytes) {
                    std::vector<uint8_t> block(exifSize);
                    if (heif_image_handle_get_metadata(handle.get(), exifIds[0], block.data()).code == heif_error_Ok)
                        mergeExif(properties, tiffOf(block, true), &pairDisparity);
                }
            }
            // Pushed for every image, even when absent, to keep the list aligned with imageIds.
            pairDisparities.push_back(pairDisparity);

            // Orientation: the item's rotation and mirror properties rule in HEIF.
            std::vector<ImageOrientation::Step> steps;
            heif_property_id transforms[8];
            const int transformCount = heif_item_get_transformation_properties(h.context.get(), id, transforms, 8);
            // The count is capped at the array's size so that no entry beyond it is read.
            for (int t = 0; t < std::min(transformCount, 8); ++t) {
                const auto type = heif_item_get_property_type(h.context.get(), id, transforms[t]);
                if (type == heif_item_property_type_transform_rotation) {
                    const int degrees = heif_item_get_property_transform_rotation_ccw(h.context.get(), id, transforms[t]);
                    // Leaves out a turn of 0 and a negative error result. The step holds quarter
                    // turns counterclockwise: 270 degrees becomes 3.
                    if (degrees > 0)
                        steps.push_back({degrees / 90, ImageOrientation::Mirror::Unset});
                } else if (type == heif_item_property_type_transform_mirror) {
                    const auto axis = heif_item_get_property_transform_mirror(h.context.get(), id, transforms[t]);
                    // libheif's "vertical" flips the picture vertically (top and bottom change places).
                    if (axis == heif_transform_mirror_direction_vertical)
                        steps.push_back({0, ImageOrientation::Mirror::TopBottom});
                    else if (axis == heif_transform_mirror_direction_horizontal)
                        steps.push_back({0, ImageOrientation::Mirror::LeftRight});
                }
            }
            const int orientation = ImageOrientation::fromSteps(steps);
            h.orientations.push_back(orientation);
            properties.orientation = orientation;
            // The TIFF orientation is overwritten too, so both places agree and an Exif
            // orientation cannot add a turn that libheif has already made.
            if (!properties.tiff)
                properties.tiff = TiffProperties{};
            properties.tiff->orientation = orientation;

            // The declared size only: nothing is allocated for it here.
            const int ispeWidth = heif_image_handle_get_ispe_width(handle.get());
            const int ispeHeight = heif_image_handle_get_ispe_height(handle.get());
            // Both sides are set together or left absent.
            if (ispeWidth > 0 && ispeHeight > 0) {
                properties.pixelWidth = ispeWidth;
                properties.pixelHeight = ispeHeight;
            }
            properties.depth = heif_image_handle_get_luma_bits_per_pixel(handle.get());
            // Stated for each image; the primary one is corrected after the loop, when all the
            // indices are known.
            properties.primaryImage = false;
            if (heif_image_handle_has_camera_intrinsic_matrix(handle.get())) {
                heif_camera_intrinsic_matrix m{};
                if (heif_image_handle_get_camera_intrinsic_matrix(handle.get(), &m).code == heif_error_Ok) {
                    CameraModel model;
                    // With focal lengths of 1000 and the principal point at (960, 540), no skew,
                    // this gives 1000, 0, 960, 0, 1000, 540, 0, 0, 1.
                    model.intrinsics = {m.focal_length_x, m.skew, m.principal_point_x, 0, m.focal_length_y,
                                        m.principal_point_y, 0, 0, 1};
                    properties.heif.emplace().model = model;
                }
            }
            if (heif_image_handle_has_camera_extrinsic_matrix(handle.get())) {
                heif_camera_extrinsic_matrix* rawMatrix = nullptr;
                if (heif_image_handle_get_camera_extrinsic_matrix(handle.get(), &rawMatrix).code == heif_error_Ok) {
                    ExtrinsicsPointer matrix(rawMatrix);
                    CameraExtrinsics extrinsics;
                    // When the rotation cannot be read the identity is put back, and the
                    // extrinsics are still reported.
                    if (heif_camera_extrinsic_matrix_get_rotation_matrix(matrix.get(), extrinsics.rotation.data())
                            .code != heif_error_Ok)
                        extrinsics.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                    // Created only if absent: a second emplace would discard the camera model
                    // stored just above.
                    if (!properties.heif)
                        properties.heif.emplace();
                    properties.heif->extrinsics = extrinsics;
                }
            }
            source->m_properties.push_back(std::move(properties));
        }

        heif_item_id primary = 0;
        if (heif_context_get_primary_image_ID(h.context.get(), &primary).code == heif_error_Ok) {
            // If the primary item is not a listed image, the container's primaryImage stays
            // absent.
            const int64_t index = indexOf(primary);
            if (index >= 0) {
                source->m_container.primaryImage = int(index);
                source->m_properties[size_t(index)].primaryImage = true;
            }
        }
        source->m_container.imageCount = imageCount;

        int groupCount = 0;
        // The zeros ask for groups of any type and any item; other types are passed over in the
        // loop.
        heif_entity_group* groups = heif_context_get_entity_groups(h.context.get(), 0, 0, &groupCount);
        for (int g = 0; g < groupCount; ++g) {
            const heif_entity_group& group = groups[g];
            if (group.entity_group_type != kStereoGroupType)
                continue;
            ImageContainerGroup pair;
            pair.type = ImageGroupType::StereoPair;
            // The first entity is the left eye and the second the right. Any other count leaves
            // both indices at -1, and the group is still listed. With IDs {10, 20, 30}, entities
            // {20, 30} give left 1 and right 2.
            if (group.num_entities == 2) {
                pair.leftIndex = indexOf(group.entities[0]);
                pair.rightIndex = indexOf(group.entities[1]);
            }
            pair.index = {pair.leftIndex, pair.rightIndex};
            // The pair takes its disparity from the left image's Exif; a note in the right one is
            // not consulted.
            if (pair.leftIndex >= 0)
                pair.disparityAdjustment = pairDisparities[size_t(pair.leftIndex)];
            // What the group says of each member overrides the member's own note.
            for (const auto& [index, eye] : {std::pair{pair.leftIndex, StereoView::Left},
                                            std::pair{pair.rightIndex, StereoView::Right}}) {
                if (index < 0)
                    continue;
                // Starts from the membership read from Exif, so its baseline, disparity and
                // orientation survive while type, eye and index are replaced below.
                ImageGroupMembership membership =
                    source->m_properties[size_t(index)].group.value_or(ImageGroupMembership{});
                membership.type = ImageGroupType::StereoPair;
                membership.eye = eye;
                membership.index = pair.index;
                source->m_properties[size_t(index)].group = membership;
            }
            source->m_container.groups.push_back(pair);
        }
        if (groups)
            heif_entity_groups_release(groups, groupCount);
        return source;
    }
    case ImageFileType::Jpeg:
    case ImageFileType::Png: {
        // The encoded file stays in memory for decodeWithOpenCv; the Exif views below point into
        // it, so it must not change before they are decoded.
        source->m_bytes.resize(size_t(size));
        if (readFileAt(descriptor, source->m_bytes.data(), source->m_bytes.size(), 0) != source->m_bytes.size())
            return Error::make(ErrorKind::Io, "image " + path + ": read failed");
        const bool jpeg = source->m_type == ImageFileType::Jpeg;
        const JpegHeader header = jpeg ? jpegHeader(source->m_bytes) : JpegHeader{};
        const auto pictureSize = jpeg ? header.size : pngSize(source->m_bytes);
        if (!pictureSize)
            return invalid(path, "no picture size in the header");
        // Tested on the declared size, before OpenCV is given the file, and it makes the int
        // conversions below lossless.
        if (!pixelCountAllowed(pictureSize->first, pictureSize->second))
            return invalid(path, "picture of " + std::to_string(pictureSize->first) + "x" +
                                     std::to_string(pictureSize->second) + " pixels is too large");
        ImageProperties properties;
        mergeExif(properties, jpeg ? header.exif : pngExif(source->m_bytes));
        properties.pixelWidth = int(pictureSize->first);
        properties.pixelHeight = int(pictureSize->second);
        // Matches the pixels handed out: decodeWithOpenCv reduces 16-bit samples to 8.
        properties.depth = 8;
        properties.primaryImage = true;
        source->m_properties.push_back(std::move(properties));
        source->m_container.imageCount = 1;
        source->m_container.primaryImage = 0;
        return source;
    }
    case ImageFileType::Unset:
        break;
    }
    return invalid(path, "not a HEIC, JPEG or PNG file");
}

Result<ImageProperties> ImageSource::propertiesAtIndex(int index) const {
    if (index < 0 || index >= count())
        return Error::make(ErrorKind::InvalidInput, "image index " + std::to_string(index) + " out of range");
    return m_properties[size_t(index)];
}

Result<Image> ImageSource::imageAtIndex(int index) const {
    if (index < 0 || index >= count())
        return Error::make(ErrorKind::InvalidInput, "image index " + std::to_string(index) + " out of range");
    // A JPEG or PNG source holds one image, so the checked index can only be 0 and is not passed
    // on.
    return m_heif ? decodeHeif(index) : decodeWithOpenCv();
}

namespace {

// `width` x `height` scaled to fit a square of `maxPixelSize`, keeping its shape; never larger.
cv::Size fittedSize(int width, int height, int maxPixelSize) {
    // Fitting 4000x3000 into 1000 gives a scale of 0.25 and 1000x750. Sides are rounded to nearest
    // and kept at 1 or more, so a 5000x1 strip at 100 becomes 100x1, not 100x0.
    const int longer = std::max(width, height);
    if (longer <= maxPixelSize)
        return cv::Size(width, height);
    const double scale = double(maxPixelSize) / double(longer);
    return cv::Size(std::max(1, int(width * scale + 0.5)), std::max(1, int(height * scale + 0.5)));
}

// `picture` (4 channels) reduced to fit, into a new BGRA buffer; `swapRedBlue` for RGBA input.
PixelBufferRef reducedBgra(const cv::Mat& picture, int maxPixelSize, bool swapRedBlue) {
    const cv::Size target = fittedSize(picture.cols, picture.rows, maxPixelSize);
    cv::Mat small;
    // Without reduction this only shares the pixels; the single copy is made into the buffer
    // below.
    if (target == picture.size())
        small = picture;
    else
        cv::resize(picture, small, target, 0, 0, cv::INTER_AREA);
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, small.cols, small.rows);
    // As in bufferFromMat, equal size and type make OpenCV write straight into the buffer.
    cv::Mat destination(small.rows, small.cols, CV_8UC4, buffer->data(0), buffer->bytesPerRow(0));
    if (swapRedBlue)
        cv::cvtColor(small, destination, cv::COLOR_RGBA2BGRA);
    else
        small.copyTo(destination);
    return buffer;
}

}  // namespace

Result<PixelBufferRef> ImageSource::uprightThumbnailAtIndex(int index, int maxPixelSize) const {
    if (index < 0 || index >= count())
        return Error::make(ErrorKind::InvalidInput, "image index " + std::to_string(index) + " out of range");
    if (maxPixelSize <= 0)
        return Error::make(ErrorKind::InvalidInput, "thumbnail size " + std::to_string(maxPixelSize));
    if (!m_heif) {
        auto image = decodeWithOpenCv();
        if (!image.ok())
            return image.error();
        const PixelBufferRef& pixels = image.value().pixelBuffer();
        const cv::Mat picture(pixels->height(), pixels->width(), CV_8UC4, pixels->data(0), pixels->bytesPerRow(0));
        // Reduced first and turned afterwards, so fewer pixels are moved. The limit is the same
        // for both sides, so a quarter turn cannot break it.
        return ImageOperations::applyOrientation(reducedBgra(picture, maxPixelSize, false),
                                                 image.value().orientation());
    }
    // libheif has already turned this picture, so no orientation is applied on this route; doing
    // so would turn it twice.
    auto decoded = decodeRgba(m_heif->context.get(), m_heif->imageIds[size_t(index)]);
    if (!decoded.ok())
        return decoded.error();
    const RgbaPicture& picture = decoded.value();
    // cv::Mat takes no const data, hence the cast; the pixels are only read, and `decoded` keeps
    // them alive until the reduction is done.
    const cv::Mat upright(picture.height, picture.width, CV_8UC4, const_cast<uint8_t*>(picture.rgba),
                          size_t(picture.stride));
    return reducedBgra(upright, maxPixelSize, true);
}

Result<Image> ImageSource::decodeHeif(int index) const {
    auto decoded = decodeRgba(m_heif->context.get(), m_heif->imageIds[size_t(index)]);
    if (!decoded.ok())
        return decoded.error();
    const RgbaPicture& picture = decoded.value();
    auto display = PixelBuffer::create(PixelFormat::BGRA32, picture.width, picture.height);
    const cv::Mat source(picture.height, picture.width, CV_8UC4, const_cast<uint8_t*>(picture.rgba),
                         size_t(picture.stride));
    cv::Mat destination(picture.height, picture.width, CV_8UC4, display->data(0), display->bytesPerRow(0));
    cv::cvtColor(source, destination, cv::COLOR_RGBA2BGRA);
    // libheif shows the picture turned as its properties say; we hand out
    // the stored picture and its orientation.
    const int orientation = m_heif->orientations[size_t(index)];
    // Undoing the turn brings the pixels back in line with the pixelWidth, pixelHeight and
    // orientation in the properties. For orientation 6, shown by a clockwise quarter turn, the
    // inverse is 8, a counterclockwise one.
    PixelBufferRef stored = ImageOperations::applyOrientation(display, ImageOrientation::inverse(orientation));
    return Image(stored, m_properties[size_t(index)]);
}

Result<Image> ImageSource::decodeWithOpenCv() const {
    // A one-row view of the encoded file, not a copy. The file limit of 2^30 bytes keeps the
    // length within an int.
    const cv::Mat encoded(1, int(m_bytes.size()), CV_8UC1, const_cast<uint8_t*>(m_bytes.data()));
    cv::Mat decoded;
    try {
        // IMREAD_UNCHANGED keeps alpha and 16-bit samples and, above all, ignores the Exif
        // orientation, so the pixels stay as stored and match the properties.
        decoded = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& exception) {
        return Error::make(ErrorKind::Codec, std::string("image decode: ") + exception.what());
    }
    if (decoded.empty())
        return Error::make(ErrorKind::Codec, "image decode failed");
    // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit one; 32896
    // becomes 128.
    if (decoded.depth() == CV_16U)
        decoded.convertTo(decoded, CV_8U, 1.0 / 257.0);
    else if (decoded.depth() != CV_8U)
        return Error::make(ErrorKind::Unsupported, "image sample format");
    cv::Mat bgra;
    // Grey and three-channel pictures get an opaque alpha from the conversion; four channels are
    // already in BGRA order.
    switch (decoded.channels()) {
    case 1:
        cv::cvtColor(decoded, bgra, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(decoded, bgra, cv::COLOR_BGR2BGRA);
        break;
    case 4:
        bgra = decoded;
        break;
    default:
        return Error::make(ErrorKind::Unsupported, "image channel count");
    }
    return Image(bufferFromMat(bgra), m_properties[0]);
}

}  // namespace lumo

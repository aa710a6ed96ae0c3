#include "photos/MediaInspector.h"

#include "image/ImageFileType.h"
#include "image/ImageSource.h"
#include "media/RegularFile.h"
#include "photos/MovieHeaderReader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace lumo {
namespace {

uint32_t bigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Width and height from a PNG's header chunk.
bool pngSize(std::span<const uint8_t> head, int& width, int& height) {
    if (head.size() < 24)
        return false;
    width = int(bigEndian32(head.data() + 16));
    height = int(bigEndian32(head.data() + 20));
    return width > 0 && height > 0;
}

// Width and height from the first start-of-frame marker of a JPEG.
bool jpegSize(std::span<const uint8_t> bytes, int& width, int& height) {
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        const uint32_t length = bigEndian16(bytes.data() + at + 2);
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > bytes.size())
                return false;
            height = int(bigEndian16(bytes.data() + at + 5));
            width = int(bigEndian16(bytes.data() + at + 7));
            return width > 0 && height > 0;
        }
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

bool heifSize(heif_context* context, int& width, int& height) {
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
        return false;
    width = heif_image_handle_get_width(handle);
    height = heif_image_handle_get_height(handle);
    heif_image_handle_release(handle);
    return width > 0 && height > 0;
}

struct HeifContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextDeleter>;

// An open photo handed to libheif through its reader interface: libheif
// takes the boxes it looks at (the file type and meta boxes, and what their
// items point to), never the media data whole, and never more than the
// budget, whatever the boxes claim.
struct HeifFileReader {
    static constexpr uint64_t kBudgetBytes = 64ull << 20;

    int fd = -1;
    uint64_t fileSize = 0;
    uint64_t position = 0;
    uint64_t budget = kBudgetBytes;

    static int64_t getPosition(void* self) { return int64_t(static_cast<HeifFileReader*>(self)->position); }
    static int read(void* data, size_t size, void* self) {
        auto& reader = *static_cast<HeifFileReader*>(self);
        if (size > reader.budget || reader.position > reader.fileSize || size > reader.fileSize - reader.position)
            return 1;
        if (readFileAt(reader.fd, data, size, reader.position) != size)
            return 1;
        reader.position += size;
        reader.budget -= size;
        return 0;
    }
    // A seek past the end succeeds (libheif asserts on a failed one); the
    // read that follows it fails.
    static int seek(int64_t position, void* self) {
        if (position < 0)
            return 1;
        static_cast<HeifFileReader*>(self)->position = uint64_t(position);
        return 0;
    }
    static heif_reader_grow_status waitForFileSize(int64_t target, void* self) {
        return target >= 0 && uint64_t(target) <= static_cast<HeifFileReader*>(self)->fileSize
                   ? heif_reader_grow_status_size_reached
                   : heif_reader_grow_status_size_beyond_eof;
    }
};

// Whether the file's first box lies whole inside it (libheif is not trusted
// with one that does not).
bool holdsFirstBox(std::span<const uint8_t> head, uint64_t fileSize) {
    if (head.size() < 8)
        return false;
    uint64_t size = bigEndian32(head.data());
    uint64_t header = 8;
    if (size == 1) {
        if (head.size() < 16)
            return false;
        size = uint64_t(bigEndian32(head.data() + 8)) << 32 | bigEndian32(head.data() + 12);
        header = 16;
    } else if (size == 0) {
        return false;  // a file type box that runs to the end holds no image
    }
    return size >= header && size <= fileSize;
}

// The displayed size of a HEIF photo's primary image, and whether it holds
// a stereo pair (its entity groups name one, the image source's own test).
bool describeHeif(int fd, uint64_t fileSize, std::span<const uint8_t> head, MediaDescription& description) {
    if (!holdsFirstBox(head, fileSize))
        return false;
    HeifContextPtr context(heif_context_alloc());
    if (!context)
        return false;
    if (heif_security_limits* limits = heif_context_get_security_limits(context.get())) {
        limits->max_image_size_pixels = ImageSource::kMaxPixels;
        limits->max_memory_block_size = HeifFileReader::kBudgetBytes;
    }
    HeifFileReader file;
    file.fd = fd;
    file.fileSize = fileSize;
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = &HeifFileReader::getPosition;
    reader.read = &HeifFileReader::read;
    reader.seek = &HeifFileReader::seek;
    reader.wait_for_file_size = &HeifFileReader::waitForFileSize;
    if (heif_context_read_from_reader(context.get(), &reader, &file, nullptr).code != heif_error_Ok)
        return false;
    if (!heifSize(context.get(), description.pixelWidth, description.pixelHeight))
        return false;
    int groupCount = 0;
    heif_entity_group* groups = heif_context_get_entity_groups(context.get(), 0, 0, &groupCount);
    for (int g = 0; g < groupCount; ++g)
        if (groups[g].entity_group_type == heif_fourcc('s', 't', 'e', 'r'))
            description.mediaSubtypes = kPhotoMediaSubtypeSpatial;
    if (groups)
        heif_entity_groups_release(groups, groupCount);
    return true;
}

// An ISO file is a still image when its brands name one ("heic", "mif1"...);
// every other ISO file is taken for a movie.
bool hasImageBrand(std::span<const uint8_t> head) {
    if (head.size() < 16)
        return false;
    const uint32_t boxSize = std::min<uint32_t>(bigEndian32(head.data()), uint32_t(head.size()));
    static const char* const kImageBrands[] = {"heic", "heix", "heim", "heis", "mif1", "mif2", "avif"};
    auto isImageBrand = [](const uint8_t* brand) {
        for (const char* image : kImageBrands)
            if (std::memcmp(brand, image, 4) == 0)
                return true;
        return false;
    };
    if (isImageBrand(head.data() + 8))
        return true;
    for (uint32_t at = 16; at + 4 <= boxSize; at += 4)
        if (isImageBrand(head.data() + at))
            return true;
    return false;
}

Error notMedia(const std::string& what) {
    return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, what + " is neither a photo nor a movie"};
}

Result<MediaDescription> describePhoto(ImageFileType type, std::span<const uint8_t> bytes, int fd, uint64_t fileSize) {
    MediaDescription description;
    description.mediaType = PhotoMediaType::image;
    bool sized = false;
    switch (type) {
    case ImageFileType::Png:
        description.fileExtension = "PNG";
        sized = pngSize(bytes, description.pixelWidth, description.pixelHeight);
        break;
    case ImageFileType::Jpeg:
        description.fileExtension = "JPG";
        sized = jpegSize(bytes, description.pixelWidth, description.pixelHeight);
        break;
    case ImageFileType::Heic:
        description.fileExtension = "HEIC";
        sized = describeHeif(fd, fileSize, bytes, description);
        break;
    case ImageFileType::Unset: break;
    }
    if (!sized)
        return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, "cannot read the picture size of the photo"};
    return description;
}

Result<MediaDescription> describeOpened(int fd, const struct stat& info, const std::string& path);

}  // namespace

Result<MediaDescription> MediaInspector::inspectFile(const std::string& path, struct stat* opened) {
    // Opened without waiting (a FIFO under a photo's name would block an
    // ordinary open for good) and refused unless it is a regular file.
    struct stat info {};
    Result<RegularFile> file = RegularFile::open(path, &info);
    if (opened)
        *opened = info;
    if (!file.ok())
        return file.error().kind == ErrorKind::InvalidInput
                   ? Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, path + " is not a regular file"}
                   : Error{ErrorKind::Io, "PhotoLibrary", file.error().code,
                           "cannot read " + path + ": " + std::strerror(file.error().code)};
    (void)takeReadFailure();
    auto described = describeOpened(file.value().descriptor(), info, path);
    // Nothing known in what could be read, because not everything could be:
    // the file is unreadable (an I/O error), which says nothing of what it holds.
    if (const int failure = takeReadFailure(); !described.ok() && failure != 0)
        return Error{ErrorKind::Io, "PhotoLibrary", failure, "cannot read " + path + ": " + std::strerror(failure)};
    return described;
}

namespace {

Result<MediaDescription> describeOpened(int fd, const struct stat& info, const std::string& path) {
    const uint64_t fileSize = uint64_t(std::max<off_t>(info.st_size, 0));
    auto readHead = [fd](std::vector<uint8_t>& head, size_t from) {
        head.resize(from + readFileAt(fd, head.data() + from, head.size() - from, from));
    };
    // Enough for every header but a JPEG's frame header behind a large Exif
    // block, for which the head grows below; never more than the file holds,
    // so a small file is read in one call.
    constexpr size_t kShortHead = 16 * 1024;
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(kShortHead, fileSize)));
    readHead(head, 0);
    if (head.size() == kShortHead && fileSize > kShortHead && head[0] == 0xFF && head[1] == 0xD8) {
        int width = 0;
        int height = 0;
        if (!jpegSize(head, width, height)) {
            head.resize(size_t(std::min<uint64_t>(256 * 1024, fileSize)));
            readHead(head, kShortHead);
        }
    }

    const bool isoFile = head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0;
    const ImageFileType imageType = isoFile && !hasImageBrand(head) ? ImageFileType::Unset : sniffImageFileType(head);
    if (imageType != ImageFileType::Unset)
        return describePhoto(imageType, head, fd, fileSize);

    if (isoFile) {
        auto movie = MovieHeaderReader::read(fd, fileSize, path);
        if (!movie.ok() || !movie.value().hasVideo)
            return notMedia(path);
        MediaDescription description;
        description.mediaType = PhotoMediaType::video;
        description.fileExtension = std::equal(head.begin() + 8, head.begin() + 12, "qt  ") ? "MOV" : "MP4";
        description.pixelWidth = movie.value().width;
        description.pixelHeight = movie.value().height;
        description.durationMs = movie.value().durationMs;
        if (movie.value().twoView)
            description.mediaSubtypes = kPhotoMediaSubtypeSpatial;
        return description;
    }
    return notMedia(path);
}

}  // namespace

}  // namespace lumo

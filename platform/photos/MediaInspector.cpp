#include "photos/MediaInspector.h"

#include "image/ImageFileType.h"
#include "image/ImageSource.h"
#include "photos/MovieHeaderReader.h"

#include <libheif/heif.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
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

// The whole file, or nothing when it cannot be read (the image source has
// already bounded its size).
std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    const std::streamoff size = file.tellg();
    if (size <= 0)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0, std::ios::beg);
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    if (file.gcount() != std::streamsize(size))
        return {};
    return bytes;
}

struct HeifContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextDeleter>;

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

Result<MediaDescription> describePhoto(ImageFileType type, std::span<const uint8_t> bytes, const std::string& path) {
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
    case ImageFileType::Heic: {
        description.fileExtension = "HEIC";
        // The image source refuses damaged and oversized files before libheif
        // sees them (libheif's own file reader aborts on some); its checked
        // bytes then give the displayed size.
        auto source = ImageSource::open(path);
        if (!source.ok())
            break;
        const std::vector<uint8_t> whole = readWholeFile(path);
        HeifContextPtr context(heif_context_alloc());
        const heif_error read =
            whole.empty() ? heif_error{heif_error_Input_does_not_exist, heif_suberror_Unspecified, "unreadable"}
                          : heif_context_read_from_memory_without_copy(context.get(), whole.data(), whole.size(), nullptr);
        sized = read.code == heif_error_Ok && heifSize(context.get(), description.pixelWidth, description.pixelHeight);
        if (sized) {
            const auto& groups = source.value()->containerProperties().groups;
            if (!groups.empty() && groups.front().type == ImageGroupType::StereoPair)
                description.mediaSubtypes = kPhotoMediaSubtypeSpatial;
        }
        break;
    }
    case ImageFileType::Unset: break;
    }
    if (!sized)
        return Error{ErrorKind::InvalidInput, "PhotoLibrary", 0, "cannot read the picture size of the photo"};
    return description;
}

}  // namespace

Result<MediaDescription> MediaInspector::inspectFile(const std::string& path, struct stat* opened) {
    // Enough for every header but a JPEG's frame header behind a large Exif
    // block, for which the head grows below; never more than the file holds,
    // so a small file is read in one call.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{ErrorKind::Io, "PhotoLibrary", errno, "cannot read " + path};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return Error{ErrorKind::Io, "PhotoLibrary", code, "cannot read " + path};
    }
    if (opened)
        *opened = info;
    const size_t fileSize = S_ISREG(info.st_mode) ? size_t(std::max<off_t>(info.st_size, 0)) : SIZE_MAX;
    auto readHead = [fd](std::vector<uint8_t>& head, size_t from) {
        size_t at = from;
        while (at < head.size()) {
            const ssize_t count = ::pread(fd, head.data() + at, head.size() - at, off_t(at));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            at += size_t(count);
        }
        head.resize(at);
    };
    constexpr size_t kShortHead = 16 * 1024;
    std::vector<uint8_t> head(std::min(kShortHead, fileSize));
    readHead(head, 0);
    if (head.size() == kShortHead && fileSize > kShortHead && head[0] == 0xFF && head[1] == 0xD8) {
        int width = 0;
        int height = 0;
        if (!jpegSize(head, width, height)) {
            head.resize(std::min<size_t>(256 * 1024, fileSize));
            readHead(head, kShortHead);
        }
    }
    ::close(fd);

    const bool isoFile = head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0;
    const ImageFileType imageType = isoFile && !hasImageBrand(head) ? ImageFileType::Unset : sniffImageFileType(head);
    if (imageType != ImageFileType::Unset) {
        return describePhoto(imageType, head, path);
    }

    if (isoFile) {
        auto movie = MovieHeaderReader::read(path);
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

}  // namespace lumo

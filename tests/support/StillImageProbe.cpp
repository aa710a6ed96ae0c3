/*
 * Reads still pictures back into plain structs that tests can compare. HEIF files go through
 * libheif: properties, Exif and, if asked, pixels for each top-level image, then the entity
 * groups. Other formats are decoded by OpenCV, and their Exif block is found by walking the file's
 * own segments or chunks. Both routes hand a bare TIFF block to the same Exif reader and give
 * pixels as tightly packed BGRA. Problems with opening or decoding are reported in the probe's
 * error text.
 */
#include "support/StillImageProbe.h"

#include <libheif/heif.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace lumo::test {

namespace {

// A file that can't be opened gives an empty vector, the same as an empty file; probePicture calls
// both "no file".
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The highest byte is the first letter: 0x73746572 gives "ster".
std::string fourcc(uint32_t type) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(type >> (24 - 8 * i));
    return text;
}

// libheif's box dump: the camera position of each cmex property and which
// properties each item has.
std::map<uint32_t, std::array<int32_t, 3>> positionsFromDump(heif_context* context) {
    std::map<uint32_t, std::array<int32_t, 3>> positions;
    // An unnamed temporary file, gone once closed, because libheif writes its dump to a file
    // descriptor rather than to memory.
    std::FILE* dump = std::tmpfile();
    if (!dump)
        return positions;
    heif_context_debug_dump_boxes_to_file(context, fileno(dump));
    std::fflush(dump);
    // The dump moved the file position to its end, so reading has to start over from the
    // beginning.
    std::rewind(dump);
    std::string text;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, dump)) > 0)
        text.append(buffer, read);
    std::fclose(dump);

    // Works in two steps, as the association box refers to properties by number only. A position
    // under index 5 is kept in byIndex[5]; when the ipma box later lists property index 5 for item
    // 2, positions[2] gets it. This relies on the properties being dumped before the associations.
    std::map<int, std::array<int32_t, 3>> byIndex;  // property index -> position
    std::istringstream lines(text);
    std::string line;
    int propertyIndex = 0;
    bool inIpma = false;
    uint32_t item = 0;
    auto after = [](const std::string& whole, const std::string& key) -> std::optional<std::string> {
        const size_t at = whole.find(key);
        if (at == std::string::npos)
            return std::nullopt;
        return whole.substr(at + key.size());
    };
    while (std::getline(lines, line)) {
        // Any other box header ends the ipma section, so the two kinds of index line are never
        // mixed up.
        if (line.find("Box: ipma") != std::string::npos)
            inIpma = true;
        else if (line.find("Box: ") != std::string::npos && line.find("Box: ipma") == std::string::npos)
            inIpma = false;
        if (!inIpma) {
            // Remembers the latest index, since the camera position comes on a later line of the
            // same property.
            if (auto rest = after(line, "index: "); rest && line.find("property") == std::string::npos)
                propertyIndex = std::atoi(rest->c_str());
            if (auto rest = after(line, "camera position (um): ")) {
                std::array<int32_t, 3> position{};
                std::sscanf(rest->c_str(), "%d ; %d ; %d", &position[0], &position[1], &position[2]);
                byIndex[propertyIndex] = position;
            }
        } else {
            if (auto rest = after(line, "associations for item ID: "))
                item = uint32_t(std::atoi(rest->c_str()));
            if (auto rest = after(line, "property index: ")) {
                const int index = std::atoi(rest->c_str());
                // Most properties aren't camera positions; the check also keeps operator[] from
                // adding zero positions for them.
                if (byIndex.count(index))
                    positions[item] = byIndex[index];
            }
        }
    }
    return positions;
}

// Looks at the first Exif block only. HEIF puts a 4-byte big-endian offset before the data,
// counted from the byte after it: 0 means the TIFF header is at byte 4, and 6 skips an "Exif"
// prefix to byte 10.
std::optional<ExifProbe> exifOf(heif_image_handle* handle) {
    heif_item_id ids[4];
    const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", ids, 4);
    if (count <= 0)
        return std::nullopt;
    std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, ids[0]));
    if (block.size() < 4 || heif_image_handle_get_metadata(handle, ids[0], block.data()).code != heif_error_Ok)
        return std::nullopt;
    const uint32_t offset = uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
    // The size was checked to be at least 4 above, so this subtraction can't wrap around.
    if (offset > block.size() - 4)
        return std::nullopt;
    return probeExif(std::vector<uint8_t>(block.begin() + 4 + long(offset), block.end()));
}

}  // namespace

// Reads the first directory of a TIFF block: its text tags, the orientation, and whether an Exif
// directory is pointed to. A block without an MM or II mark gives a probe with nothing filled in.
ExifProbe probeExif(const std::vector<uint8_t>& tiff) {
    ExifProbe probe;
    if (tiff.size() < 8 || !((tiff[0] == 'M' && tiff[1] == 'M') || (tiff[0] == 'I' && tiff[1] == 'I')))
        return probe;
    const bool big = tiff[0] == 'M';
    // Reads past the end give 0 instead of failing, so a directory offset outside the block leads
    // to a count of 0 and no entries.
    auto u16 = [&](size_t at) -> uint32_t {
        if (at + 2 > tiff.size())
            return 0;
        return big ? uint32_t(tiff[at] << 8 | tiff[at + 1]) : uint32_t(tiff[at + 1] << 8 | tiff[at]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        if (at + 4 > tiff.size())
            return 0;
        // Built from two 16-bit reads that already respect the byte order, so only the halves need
        // swapping: 00 00 00 08 in MM and 08 00 00 00 in II both give 8.
        return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    const uint32_t directory = u32(4);
    const uint32_t count = u16(directory);
    // Entries are 12 bytes each after a 2-byte count: with the directory at 8 they start at 10,
    // 22, 34. The loop stops at the first entry that doesn't fit, whatever the count says.
    for (uint32_t i = 0; i < count && directory + 2 + (i + 1) * 12 <= tiff.size(); ++i) {
        const size_t entry = directory + 2 + i * 12;
        const uint16_t tag = uint16_t(u16(entry));
        const uint16_t type = uint16_t(u16(entry + 2));
        const uint32_t length = u32(entry + 4);
        if (type == 2) {
            // Text of up to 4 bytes sits in the entry itself; longer text is stored elsewhere and
            // the entry holds its offset. "Lens" with its ending zero has 5 bytes, so it is stored
            // elsewhere.
            const size_t at = length <= 4 ? entry + 8 : u32(entry + 8);
            if (at + length <= tiff.size()) {
                std::string value(reinterpret_cast<const char*>(tiff.data() + at), length);
                // The stored length counts the ending zero, so the value is cut at the first one.
                probe.text[tag] = value.substr(0, value.find('\0'));
            }
        } else if (tag == 0x0112 && type == 3) {
            // A 16-bit value fills the first two bytes of the 4-byte field in either byte order.
            probe.orientation = int(u16(entry + 8));
        } else if (tag == 0x8769) {
            probe.hasExifDirectory = true;
        }
    }
    return probe;
}

// The pointer goes into `images`, so it stays good only while the probe lives and that vector
// isn't changed. An unknown id gives nullptr.
const HeifImageProbe* HeifProbe::image(uint32_t itemId) const {
    for (const HeifImageProbe& candidate : images)
        if (candidate.itemId == itemId)
            return &candidate;
    return nullptr;
}

HeifProbe probeHeif(const std::string& path, bool decode) {
    HeifProbe probe;
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    const heif_error opened = heif_context_read_from_file(context.get(), path.c_str(), nullptr);
    if (opened.code != heif_error_Ok) {
        probe.error = opened.message;
        return probe;
    }
    const std::vector<uint8_t> head = readFile(path);
    // The file starts with a 4-byte box size and the letters ftyp, so the main brand is bytes 8 to
    // 11.
    if (head.size() >= 12)
        probe.brand.assign(reinterpret_cast<const char*>(head.data() + 8), 4);
    heif_context_get_primary_image_ID(context.get(), &probe.primaryItemId);
    const auto positions = positionsFromDump(context.get());

    const int count = heif_context_get_number_of_top_level_images(context.get());
    // A negative count would turn into a huge size_t, hence the lower limit of 0.
    std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
    heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count);
    for (heif_item_id id : ids) {
        HeifImageProbe image;
        image.itemId = id;
        image.primary = id == probe.primaryItemId;
        heif_image_handle* raw = nullptr;
        if (heif_context_get_image_handle(context.get(), id, &raw).code != heif_error_Ok) {
            probe.error = "no handle for item " + std::to_string(id);
            return probe;
        }
        std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw, &heif_image_handle_release);
        image.width = heif_image_handle_get_width(handle.get());
        image.height = heif_image_handle_get_height(handle.get());
        image.hasAlpha = heif_image_handle_has_alpha_channel(handle.get());
        if (heif_image_handle_has_camera_intrinsic_matrix(handle.get())) {
            heif_camera_intrinsic_matrix m{};
            heif_image_handle_get_camera_intrinsic_matrix(handle.get(), &m);
            // Row by row: focal length x, skew, centre x; 0, focal length y, centre y; 0, 0, 1.
            image.intrinsics = std::array<double, 9>{m.focal_length_x, m.skew, m.principal_point_x, 0,
                                                     m.focal_length_y, m.principal_point_y, 0, 0, 1};
        }
        if (heif_image_handle_has_camera_extrinsic_matrix(handle.get())) {
            heif_camera_extrinsic_matrix* matrix = nullptr;
            if (heif_image_handle_get_camera_extrinsic_matrix(handle.get(), &matrix).code == heif_error_Ok) {
                std::array<double, 9> rotation{};
                heif_camera_extrinsic_matrix_get_rotation_matrix(matrix, rotation.data());
                image.rotation = rotation;
                heif_camera_extrinsic_matrix_release(matrix);
            }
        }
        // Only the rotation is taken from the matrix above; the position comes from the parsed
        // dump, and stays unset for items without one.
        if (auto found = positions.find(id); found != positions.end())
            image.positionMicrometers = found->second;
        image.exif = exifOf(handle.get());
        if (decode) {
            heif_image* decoded = nullptr;
            const heif_error error =
                heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
            if (error.code != heif_error_Ok) {
                // Stops at the first failure: images before this one stay in the probe, while this
                // one and the groups are left out.
                probe.error = std::string("decode: ") + error.message;
                return probe;
            }
            int stride = 0;
            const uint8_t* rgba = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
            // The decoded size replaces the one from the handle, so width and height match the
            // pixels.
            image.width = heif_image_get_primary_width(decoded);
            image.height = heif_image_get_primary_height(decoded);
            image.bgra.resize(size_t(image.width) * image.height * 4);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    // Source rows may be padded, so they advance by libheif's stride; the output
                    // has no padding. Red and blue then change places to make BGRA.
                    const uint8_t* p = rgba + size_t(y) * size_t(stride) + size_t(x) * 4;
                    uint8_t* q = image.bgra.data() + (size_t(y) * image.width + x) * 4;
                    q[0] = p[2];
                    q[1] = p[1];
                    q[2] = p[0];
                    q[3] = p[3];
                }
            heif_image_release(decoded);
        }
        probe.images.push_back(std::move(image));
    }

    int groupCount = 0;
    // The two zeros ask for groups of any type and with any item. The entities are copied below,
    // as the release frees the library's arrays.
    heif_entity_group* groups = heif_context_get_entity_groups(context.get(), 0, 0, &groupCount);
    for (int g = 0; g < groupCount; ++g) {
        HeifGroupProbe group;
        group.type = fourcc(groups[g].entity_group_type);
        group.entities.assign(groups[g].entities, groups[g].entities + groups[g].num_entities);
        probe.groups.push_back(std::move(group));
    }
    if (groups)
        heif_entity_groups_release(groups, groupCount);
    return probe;
}

PictureProbe probePicture(const std::string& path) {
    PictureProbe probe;
    const std::vector<uint8_t> bytes = readFile(path);
    if (bytes.empty()) {
        probe.error = "no file";
        return probe;
    }
    // The Mat only wraps the bytes, without a copy; it wants a non-const pointer, though decoding
    // just reads them. IMREAD_UNCHANGED keeps the alpha channel and doesn't apply the Exif
    // orientation, so the pixels are as stored.
    const cv::Mat decoded = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<uint8_t*>(bytes.data())),
                                         cv::IMREAD_UNCHANGED);
    if (decoded.empty()) {
        probe.error = "OpenCV could not decode it";
        return probe;
    }
    probe.width = decoded.cols;
    probe.height = decoded.rows;
    probe.channels = decoded.channels();
    cv::Mat bgra;
    if (decoded.channels() == 4)
        bgra = decoded;
    else if (decoded.channels() == 3)
        cv::cvtColor(decoded, bgra, cv::COLOR_BGR2BGRA);
    else
        cv::cvtColor(decoded, bgra, cv::COLOR_GRAY2BGRA);
    // total() counts pixels, and each now has four channels of one byte. `channels` above still
    // tells how many the file had.
    probe.bgra.assign(bgra.data, bgra.data + bgra.total() * 4);

    // Exif: JPEG APP1 or PNG eXIf.
    if (bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        size_t at = 2;
        while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
            // A JPEG segment's length counts its own two bytes but not the marker's: one at 2 with
            // length 16 is followed by the next at 20. The walk ends at the scan marker 0xDA,
            // after which compressed data follows. In APP1 the TIFF block starts at + 10, after
            // marker, length and the six-byte prefix.
            const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
            if (bytes[at + 1] == 0xE1 && length > 8 && std::memcmp(bytes.data() + at + 4, "Exif\0\0", 6) == 0) {
                probe.exif = probeExif(std::vector<uint8_t>(bytes.begin() + long(at) + 10,
                                                            bytes.begin() + long(at) + 2 + long(length)));
                break;
            }
            at += 2 + length;
        }
    } else if (bytes.size() > 8) {
        // Chunks follow the 8-byte signature, each with 4 bytes of length, 4 of type, the data and
        // a 4-byte checksum. The header chunk at 8 has 13 data bytes, so the next is at 33. An
        // eXIf chunk holds the TIFF block with no prefix.
        size_t at = 8;
        while (at + 12 <= bytes.size()) {
            const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
                                  bytes[at + 3];
            if (std::memcmp(bytes.data() + at + 4, "eXIf", 4) == 0 && at + 8 + length <= bytes.size()) {
                probe.exif = probeExif(std::vector<uint8_t>(bytes.begin() + long(at) + 8,
                                                            bytes.begin() + long(at) + 8 + long(length)));
                break;
            }
            at += 12 + length;
        }
    }
    return probe;
}

// The rectangle must lie inside the picture; its height isn't passed, so the caller has to see to
// that. In a picture 100 wide, x 10 and y 2 start at pixel 210, byte 840.
std::vector<uint8_t> cropBgra(const std::vector<uint8_t>& bgra, int width, int x, int y, int cropWidth,
                              int cropHeight) {
    std::vector<uint8_t> out(size_t(cropWidth) * cropHeight * 4);
    for (int row = 0; row < cropHeight; ++row)
        std::memcpy(out.data() + size_t(row) * cropWidth * 4, bgra.data() + (size_t(y + row) * width + x) * 4,
                    size_t(cropWidth) * 4);
    return out;
}

}  // namespace lumo::test

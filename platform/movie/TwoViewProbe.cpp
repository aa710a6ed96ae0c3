#include "movie/TwoViewProbe.h"
#include "media/RegularFile.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lumo {

namespace {

constexpr uint64_t kMaxMoovBytes = 64ull * 1024 * 1024;
constexpr int kMaxDepth = 12;

constexpr uint32_t fourCC(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t be64(const uint8_t* p) {
    return (uint64_t(be32(p)) << 32) | be32(p + 4);
}

struct BoxHeader {
    uint32_t type = 0;
    uint64_t headerSize = 0;
    uint64_t size = 0;  // header included
};

// The header of the box at the start of `bytes`; nothing when it does not fit.
std::optional<BoxHeader> headerAt(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8)
        return std::nullopt;
    BoxHeader header{be32(bytes.data() + 4), 8, be32(bytes.data())};
    if (header.size == 1) {
        if (bytes.size() < 16)
            return std::nullopt;
        header.size = be64(bytes.data() + 8);
        header.headerSize = 16;
    } else if (header.size == 0) {
        header.size = bytes.size();
    }
    if (header.size < header.headerSize || header.size > bytes.size())
        return std::nullopt;
    return header;
}

// Offset of a sample entry's child boxes inside its payload, by the entry's kind.
constexpr uint64_t kVisualSampleEntryBytes = 78;

bool containsVexu(std::span<const uint8_t> boxes, int depth);

bool sampleEntriesHaveVexu(std::span<const uint8_t> stsdPayload) {
    if (stsdPayload.size() < 8)
        return false;
    std::span<const uint8_t> entries = stsdPayload.subspan(8);  // version, flags, entry count
    while (auto header = headerAt(entries)) {
        const auto payload = entries.subspan(header->headerSize, header->size - header->headerSize);
        if (payload.size() > kVisualSampleEntryBytes && containsVexu(payload.subspan(kVisualSampleEntryBytes), kMaxDepth - 1))
            return true;
        entries = entries.subspan(header->size);
    }
    return false;
}

// Walks moov/trak/mdia/minf/stbl/stsd down to the sample entries.
bool containsVexu(std::span<const uint8_t> boxes, int depth) {
    if (depth <= 0)
        return false;
    while (auto header = headerAt(boxes)) {
        const auto payload = boxes.subspan(header->headerSize, header->size - header->headerSize);
        switch (header->type) {
        case fourCC("vexu"):
            return true;
        case fourCC("trak"):
        case fourCC("mdia"):
        case fourCC("minf"):
        case fourCC("stbl"):
            if (containsVexu(payload, depth - 1))
                return true;
            break;
        case fourCC("stsd"):
            if (sampleEntriesHaveVexu(payload))
                return true;
            break;
        default:
            break;
        }
        boxes = boxes.subspan(header->size);
    }
    return false;
}

// The layer count an HEVC video parameter set declares
// (vps_max_layers_minus1 + 1), or 0 when `nal` is not a VPS.
int vpsLayerCount(const uint8_t* nal, size_t size) {
    if (size < 4 || ((nal[0] >> 1) & 0x3f) != 32)
        return 0;
    return (((nal[2] & 0x03) << 4) | (nal[3] >> 4)) + 1;
}

// The most layers any VPS in the stream's configuration declares: the
// extradata is either an 'hvcC' record (with an 'lhvC' appended by the
// demuxer) or Annex-B parameter sets.
int hevcLayerCount(const uint8_t* data, size_t size) {
    int layers = 0;
    if (size >= 23 && data[0] == 1) {
        size_t at = 22;
        const int arrays = data[at++];
        for (int array = 0; array < arrays && at + 3 <= size; ++array) {
            at += 1;
            const int count = (data[at] << 8) | data[at + 1];
            at += 2;
            for (int i = 0; i < count && at + 2 <= size; ++i) {
                const size_t length = size_t((data[at] << 8) | data[at + 1]);
                at += 2;
                if (at + length > size)
                    return layers;
                layers = std::max(layers, vpsLayerCount(data + at, length));
                at += length;
            }
        }
        return layers;
    }
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            layers = std::max(layers, vpsLayerCount(data + i + 3, size - i - 3));
    }
    return layers;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

int TwoViewProbe::decoderViewCount(const AVCodecParameters& parameters) {
    if (parameters.codec_id != AV_CODEC_ID_HEVC || !parameters.extradata || parameters.extradata_size <= 0)
        return 0;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec)
        return 0;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0)
        return 0;
    decoder->thread_count = 1;
    // The decoder reads the parameter sets of the configuration when it opens.
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return 0;
    unsigned count = 0;
    if (av_opt_get_array_size(decoder.get(), "view_ids_available", AV_OPT_SEARCH_CHILDREN, &count) < 0)
        return 0;
    return int(count);
}

bool TwoViewProbe::hasViewExtensionBox(const std::string& path) {
    Result<RegularFile> opened = RegularFile::open(path);
    if (!opened.ok())
        return false;
    std::unique_ptr<FILE, FileCloser> file(opened.value().releaseAsStream());
    if (!file)
        return false;
    uint8_t bytes[16];
    int64_t offset = 0;
    while (std::fseek(file.get(), long(offset), SEEK_SET) == 0) {
        const size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
        if (got < 8)
            return false;
        uint64_t size = be32(bytes);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (got < 16)
                return false;
            size = be64(bytes + 8);
            headerSize = 16;
        }
        if (size == 0 || size < headerSize)
            return false;  // runs to the end of the file: never the index of a movie we know
        if (be32(bytes + 4) == fourCC("moov")) {
            if (size - headerSize > kMaxMoovBytes)
                return false;
            std::vector<uint8_t> payload(size_t(size - headerSize));
            if (std::fseek(file.get(), long(offset + int64_t(headerSize)), SEEK_SET) != 0 ||
                std::fread(payload.data(), 1, payload.size(), file.get()) != payload.size())
                return false;
            return containsVexu(payload, kMaxDepth);
        }
        if (size > uint64_t(INT64_MAX - offset))
            return false;
        offset += int64_t(size);
    }
    return false;
}

bool TwoViewProbe::isTwoView(AVFormatContext& input, int streamIndex, const std::string& path) {
    if (streamIndex < 0 || unsigned(streamIndex) >= input.nb_streams)
        return false;
    const AVCodecParameters& parameters = *input.streams[streamIndex]->codecpar;
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    if (input.streams[streamIndex]->disposition & AV_DISPOSITION_MULTILAYER)
        return true;
    if (parameters.codec_id == AV_CODEC_ID_HEVC) {
        // The decoder counts the views its configuration's VPS declares; when
        // that VPS is at hand, it answers the same without a decoder.
        const int layers = hevcLayerCount(parameters.extradata, size_t(std::max(0, parameters.extradata_size)));
        if (layers >= 2 || (layers == 0 && decoderViewCount(parameters) >= 2))
            return true;
    }
    // The demuxer turns a 'vexu' (and the packed layouts' boxes) into stereo
    // side data: only then is there a box to look for.
    if (!av_packet_side_data_get(parameters.coded_side_data, parameters.nb_coded_side_data, AV_PKT_DATA_STEREO3D))
        return false;
    return hasViewExtensionBox(path);
}

}  // namespace lumo

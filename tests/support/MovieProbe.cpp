/*
 * Examines a movie in three separate ways: FFmpeg's demuxer gives stream facts and packet timing,
 * a small box parser gives the container's raw structure, and FFmpeg's decoders give pixels and
 * samples. Each entry point opens the path anew and keeps nothing between calls, so they can be
 * used in any order. The box parser does not go through FFmpeg, so it also shows bytes that FFmpeg
 * interprets or leaves out. Helpers at the end measure decoded sound and pictures and make sine
 * audio as input.
 */
#include "support/MovieProbe.h"

#include "movie/FFmpegHandles.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/stereo3d.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>

namespace lumo::test {

namespace {

std::string fourccText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xff);  // FFmpeg keeps codec tags little-endian
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

// FFmpeg's name lookups return null for values they do not know, and a std::string must not be
// built from null.
std::string orEmpty(const char* text) { return text ? text : ""; }

// Passing the previous entry moves the iteration on, and null starts it. If a key occurs more than
// once, its last value is kept.
std::map<std::string, std::string> toMap(const AVDictionary* dictionary) {
    std::map<std::string, std::string> map;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_iterate(dictionary, entry)))
        map[entry->key] = entry->value;
    return map;
}

// Turns a fraction into whole units of 1/scale: 65/1 at scale 1000 gives 65000. A zero
// denominator, FFmpeg's usual mark for an unset fraction, gives 0 instead of a division by zero.
int32_t rescaled(AVRational value, int scale) {
    return value.den ? int32_t(av_rescale(value.num, scale, value.den)) : 0;
}

}  // namespace

// Searches for the earliest start and the latest end because packets are stored in decoding order:
// pts 0, 3, 1, 2 with durations of 1 span 0 to 4. The starting values leave last below first when
// no packet counts, which gives 0.
double StreamProbe::packetSpanSeconds() const {
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t last = std::numeric_limits<int64_t>::min();
    for (size_t i = 0; i < pts.size(); ++i) {
        if (discarded[i])
            continue;
        first = std::min(first, pts[i]);
        last = std::max(last, pts[i] + durations[i]);
    }
    return last < first ? 0 : seconds(last - first);
}

// The pointer leads into `streams`, so it is good only while the probe lives and that vector is
// unchanged.
const StreamProbe* MovieProbe::firstStream(const std::string& mediaType) const {
    for (const StreamProbe& stream : streams)
        if (stream.mediaType == mediaType)
            return &stream;
    return nullptr;
}

int MovieProbe::count(const std::string& mediaType) const {
    return int(std::count_if(streams.begin(), streams.end(),
                             [&](const StreamProbe& stream) { return stream.mediaType == mediaType; }));
}

MovieProbe probeMovie(const std::string& path) {
    MovieProbe probe;
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input frees the context itself, so the owning handle takes the
    // pointer only after the check.
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        probe.error = "avformat_open_input(" + path + ") failed: " + std::to_string(result);
        return probe;
    }
    InputFormatContextPtr input(raw);
    // Colour as the container says; reading the stream info lets the decoder
    // overwrite it with the bitstream's (often unspecified) values.
    struct ContainerColour {
        AVColorPrimaries primaries;
        AVColorTransferCharacteristic transfer;
        AVColorSpace space;
    };
    std::vector<ContainerColour> containerColours;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        containerColours.push_back({parameters->color_primaries, parameters->color_trc, parameters->color_space});
    }
    result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0) {
        probe.error = "avformat_find_stream_info(" + path + ") failed: " + std::to_string(result);
        return probe;
    }
    probe.formatName = input->iformat->name;
    // AV_TIME_BASE is a million units a second, so 2500000 becomes 2.5. An unknown duration is a
    // negative value and becomes 0.
    probe.durationSeconds = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    probe.metadata = toMap(input->metadata);

    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        StreamProbe info;
        info.index = int(i);
        info.mediaType = orEmpty(av_get_media_type_string(parameters->codec_type));
        info.codecName = avcodec_get_name(parameters->codec_id);
        info.codecTag = fourccText(parameters->codec_tag);
        info.width = parameters->width;
        info.height = parameters->height;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
            info.pixelFormat = orEmpty(av_get_pix_fmt_name(AVPixelFormat(parameters->format)));
        info.timeBaseNumerator = stream->time_base.num;
        info.timeBaseDenominator = stream->time_base.den;
        if (stream->duration != AV_NOPTS_VALUE)
            info.durationSeconds = double(stream->duration) * av_q2d(stream->time_base);
        info.multilayer = (stream->disposition & AV_DISPOSITION_MULTILAYER) != 0;
        // One specified field is enough to take all three from the container, so values from the
        // two sources are not mixed. The index check is there because reading the stream info can
        // add streams that were not yet known when the colours were saved.
        const bool containerHasColour = i < containerColours.size() &&
                                        (containerColours[i].primaries != AVCOL_PRI_UNSPECIFIED ||
                                         containerColours[i].transfer != AVCOL_TRC_UNSPECIFIED ||
                                         containerColours[i].space != AVCOL_SPC_UNSPECIFIED);
        const ContainerColour colour = containerHasColour ? containerColours[i]
                                                          : ContainerColour{parameters->color_primaries,
                                                                            parameters->color_trc, parameters->color_space};
        info.colorPrimaries = orEmpty(av_color_primaries_name(colour.primaries));
        info.colorTransfer = orEmpty(av_color_transfer_name(colour.transfer));
        info.colorSpace = orEmpty(av_color_space_name(colour.space));
        info.sampleRate = parameters->sample_rate;
        info.channels = parameters->ch_layout.nb_channels;
        info.metadata = toMap(stream->metadata);

        if (const AVPacketSideData* side = av_packet_side_data_get(parameters->coded_side_data,
                                                                   parameters->nb_coded_side_data, AV_PKT_DATA_STEREO3D)) {
            // The disparity adjustment is kept in ten-thousandths and the field of view in
            // thousandths of a degree, so tests can compare integers.
            const auto* stereo = reinterpret_cast<const AVStereo3D*>(side->data);
            StereoProbe stereoInfo;
            stereoInfo.type = orEmpty(av_stereo3d_type_name(stereo->type));
            stereoInfo.view = orEmpty(av_stereo3d_view_name(stereo->view));
            stereoInfo.primaryEye = orEmpty(av_stereo3d_primary_eye_name(stereo->primary_eye));
            stereoInfo.inverted = (stereo->flags & AV_STEREO3D_FLAG_INVERT) != 0;
            stereoInfo.baselineMicrometers = stereo->baseline;
            stereoInfo.horizontalDisparityAdjustment = rescaled(stereo->horizontal_disparity_adjustment, 10000);
            stereoInfo.horizontalFieldOfViewMillidegrees = uint32_t(rescaled(stereo->horizontal_field_of_view, 1000));
            info.stereo = stereoInfo;
        }
        if (const AVPacketSideData* side = av_packet_side_data_get(
                parameters->coded_side_data, parameters->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
            side && side->size >= 9 * sizeof(int32_t)) {
            // FFmpeg reports counterclockwise degrees.
            const double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(side->data));
            // A matrix that cannot be inverted gives NaN; the rotation then keeps its default.
            if (std::isfinite(counterclockwise)) {
                // Brings the angle into 0 up to, but not including, 360: 90 counterclockwise
                // becomes -90 and then 270.
                double clockwise = std::fmod(-counterclockwise, 360.0);
                if (clockwise < 0)
                    clockwise += 360.0;
                // A tiny negative angle such as -1e-12 lands at practically 360 after the
                // addition, so it is folded back to 0.
                if (std::abs(clockwise - 360.0) < 1e-9)
                    clockwise = 0;
                info.rotationDegrees = clockwise;
            }
        }
        probe.streams.push_back(std::move(info));
    }

    PacketPtr packet = makePacket();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // A packet of a stream that appeared after the loop above has no entry and is passed over.
        // The four vectors grow together, so one index means the same packet in each;
        // packetSpanSeconds relies on that. Packets marked for discard are counted in frameCount
        // as well.
        if (packet->stream_index >= 0 && size_t(packet->stream_index) < probe.streams.size()) {
            StreamProbe& info = probe.streams[size_t(packet->stream_index)];
            info.pts.push_back(packet->pts);
            info.durations.push_back(packet->duration);
            info.keyFrames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            info.discarded.push_back((packet->flags & AV_PKT_FLAG_DISCARD) != 0);
            ++info.frameCount;
        }
        av_packet_unref(packet.get());
    }
    return probe;
}

// --- Boxes -----------------------------------------------------------------

namespace {

// The payload leaves out the box's header. A container keeps its whole payload besides its parsed
// children, so readBox can return the raw bytes of a container as well as of a leaf.
struct BoxNode {
    std::string type;
    std::vector<uint8_t> payload;
    std::vector<BoxNode> children;
};

// The casts come before the shifts because a byte would otherwise be promoted to a signed int,
// which cannot hold 0x80 shifted by 24.
uint32_t u32At(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Sample entries carry fixed fields before their child boxes, so a format has to be listed here
// for its children to be found; an unlisted one is treated as a leaf.
bool isVisualSampleEntry(const std::string& type) {
    static const char* const kTypes[] = {"hvc1", "hev1", "avc1", "avc3", "mp4v", "encv", "dvh1", "dvhe"};
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* name) { return type == name; });
}

bool isAudioSampleEntry(const std::string& type) {
    static const char* const kTypes[] = {"mp4a", "lpcm", "sowt", "twos", "enca", "alac"};
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* name) { return type == name; });
}

// The parent matters because items in an 'ilst' are named after the metadata they hold, or
// numbered, so their types cannot be listed.
bool isPlainContainer(const std::string& type, const std::string& parent) {
    static const char* const kTypes[] = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "udta", "edts", "mvex",
                                         "moof", "traf", "vexu", "eyes", "cams", "cmfy", "proj", "wave", "sinf",
                                         "ilst", "tref", "schi"};
    if (parent == "ilst")
        return true;  // metadata items, each holding 'data' boxes
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* name) { return type == name; });
}

// Where the child boxes of a box start in its payload, or -1 for a leaf.
long childOffset(const std::string& type, const std::string& parent, const std::vector<uint8_t>& payload) {
    if (isPlainContainer(type, parent))
        return 0;
    // A version and flags word and an entry count, four bytes each, come before the entries.
    if (type == "stsd" || type == "dref" || type == "keys")
        return 8;
    // In ISO files 'meta' begins with a version word, in QuickTime files it does not. If the bytes
    // at 4 spell "hdlr", the payload starts directly with a child's size and type, so there is
    // nothing to skip.
    if (type == "meta")
        return (payload.size() >= 8 && std::memcmp(payload.data() + 4, "hdlr", 4) == 0) ? 0 : 4;
    // Eight bytes common to all sample entries, then 70 bytes of picture fields.
    if (isVisualSampleEntry(type))
        return 78;
    if (isAudioSampleEntry(type)) {
        if (payload.size() < 10)
            return -1;
        // The version sits right after the eight common bytes. QuickTime's version 1 adds 16 bytes
        // to the 28 and version 2 adds 36, so children start at 28, 44 or 64.
        const int version = payload[8] << 8 | payload[9];
        return 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    }
    return -1;
}

// Parses the boxes lying side by side in a range and goes down into those with children. A size
// that does not fit ends the walk at this level, but the boxes before it are kept, so a damaged
// file still gives a partial tree.
std::vector<BoxNode> parseBoxes(const uint8_t* bytes, size_t size, const std::string& parent, int depth) {
    std::vector<BoxNode> boxes;
    size_t offset = 0;
    while (offset + 8 <= size) {
        uint64_t boxSize = u32At(bytes + offset);
        std::string type(reinterpret_cast<const char*>(bytes + offset + 4), 4);
        size_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits; a size of 0 means that
        // the box runs to the end of the range.
        if (boxSize == 1) {
            if (offset + 16 > size)
                break;
            boxSize = uint64_t(u32At(bytes + offset + 8)) << 32 | u32At(bytes + offset + 12);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - offset;
        }
        // Comparing with the remaining bytes avoids adding a hostile size to the offset: at offset
        // 16, a size of 2^64 - 16 would bring the sum back to 0. The lower limit makes each round
        // move forward by at least the header.
        if (boxSize < header || boxSize > size - offset)
            break;
        BoxNode node;
        node.type = type;
        node.payload.assign(bytes + offset + header, bytes + offset + boxSize);
        const long children = childOffset(type, parent, node.payload);
        // A payload shorter than its fixed fields, or a box nested 32 levels deep, stays a leaf
        // with its payload kept; the depth limit bounds the recursion on crafted files.
        if (children >= 0 && size_t(children) <= node.payload.size() && depth < 32)
            node.children = parseBoxes(node.payload.data() + children, node.payload.size() - size_t(children), type,
                                       depth + 1);
        boxes.push_back(std::move(node));
        offset += size_t(boxSize);
    }
    return boxes;
}

// Walks the top level itself so that 'mdat' can be left out, and hands each other box to
// parseBoxes. The whole file is still read into memory first. An 'mdat' appears in the tree with
// an empty payload, so its presence and place can be tested but not its bytes.
std::vector<BoxNode> parseFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<BoxNode> boxes;
    // The sample data is skipped rather than kept.
    size_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        uint64_t boxSize = u32At(bytes.data() + offset);
        size_t header = 8;
        // If the 64-bit size is cut off by the end of the file, the size stays 1 and the check
        // below stops the walk.
        if (boxSize == 1 && offset + 16 <= bytes.size()) {
            boxSize = uint64_t(u32At(bytes.data() + offset + 8)) << 32 | u32At(bytes.data() + offset + 12);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = bytes.size() - offset;
        }
        if (boxSize < header || boxSize > bytes.size() - offset)
            break;
        const std::string type(reinterpret_cast<const char*>(bytes.data() + offset + 4), 4);
        if (type == "mdat") {
            boxes.push_back(BoxNode{type, {}, {}});
        } else {
            // The range covers exactly this box, so at most one node comes back.
            auto parsed = parseBoxes(bytes.data() + offset, size_t(boxSize), "", 0);
            if (!parsed.empty())
                boxes.push_back(std::move(parsed.front()));
        }
        offset += size_t(boxSize);
    }
    return boxes;
}

// One part of a box path: a type, and which of the siblings of that type is meant, counted from 0.
struct Step {
    std::string type;
    int index = 0;
    bool all = false;
};

// Splits "moov/trak[1]/mdia" into moov 0, trak 1 and mdia 0; a missing index means the first. An
// empty path or a trailing slash produces a step with an empty type, which matches no box.
// std::stoi throws if no number follows the bracket.
std::vector<Step> parsePath(const std::string& boxPath) {
    std::vector<Step> steps;
    size_t start = 0;
    while (start <= boxPath.size()) {
        size_t end = boxPath.find('/', start);
        if (end == std::string::npos)
            end = boxPath.size();
        std::string part = boxPath.substr(start, end - start);
        Step step;
        if (const size_t bracket = part.find('['); bracket != std::string::npos) {
            step.index = std::stoi(part.substr(bracket + 1));
            part = part.substr(0, bracket);
        }
        step.type = part;
        steps.push_back(step);
        start = end + 1;
    }
    return steps;
}

// Follows one box at each step down. With allAtEnd the last step collects every sibling of its
// type and ignores its index, while the earlier steps still pick one: "moov/trak" gives all
// tracks, "moov/trak/mdia" only the first track's. The pointers lead into `top`, which must
// outlive them.
std::vector<const BoxNode*> resolve(const std::vector<BoxNode>& top, std::vector<Step> steps, bool allAtEnd) {
    const std::vector<BoxNode>* level = &top;
    std::vector<const BoxNode*> found;
    for (size_t s = 0; s < steps.size(); ++s) {
        const bool last = s + 1 == steps.size();
        int seen = 0;
        const BoxNode* match = nullptr;
        for (const BoxNode& node : *level) {
            if (node.type != steps[s].type)
                continue;
            if (last && allAtEnd) {
                found.push_back(&node);
                continue;
            }
            // Only boxes of the wanted type are counted, so trak[1] is the second track whatever
            // stands between the two.
            if (seen++ == steps[s].index) {
                match = &node;
                break;
            }
        }
        if (last)
            return allAtEnd ? found : (match ? std::vector<const BoxNode*>{match} : std::vector<const BoxNode*>{});
        if (!match)
            return {};
        level = &match->children;
    }
    return {};
}

// Lists each box before its children, in the notation parsePath reads. Index 0 is left out, so two
// tracks appear as "moov/trak" and "moov/trak[1]".
void listPaths(const std::vector<BoxNode>& nodes, const std::string& prefix, std::vector<std::string>& out) {
    std::map<std::string, int> seen;
    for (const BoxNode& node : nodes) {
        const int index = seen[node.type]++;
        std::string path = prefix + node.type + (index > 0 ? "[" + std::to_string(index) + "]" : "");
        out.push_back(path);
        listPaths(node.children, path + "/", out);
    }
}

}  // namespace

std::vector<std::string> findBoxPaths(const std::string& path) {
    std::vector<std::string> paths;
    listPaths(parseFile(path), "", paths);
    return paths;
}

// No value means that the box was not found, while an empty vector means that it is there without
// a payload. The bytes are copied because the tree goes when the call returns.
std::optional<std::vector<uint8_t>> readBox(const std::string& path, const std::string& boxPath) {
    const auto boxes = parseFile(path);
    const auto found = resolve(boxes, parsePath(boxPath), false);
    if (found.empty())
        return std::nullopt;
    return found.front()->payload;
}

std::vector<std::vector<uint8_t>> readBoxes(const std::string& path, const std::string& boxPath) {
    const auto boxes = parseFile(path);
    std::vector<std::vector<uint8_t>> payloads;
    for (const BoxNode* node : resolve(boxes, parsePath(boxPath), true))
        payloads.push_back(node->payload);
    return payloads;
}

// Gives 0 both for a stored zero and for an offset too near the end, so a test that expects 0
// should check the payload's size as well.
uint32_t readU32(const std::vector<uint8_t>& payload, size_t offset) {
    return offset + 4 <= payload.size() ? u32At(payload.data() + offset) : 0;
}

// --- Decoding --------------------------------------------------------------

namespace {

// The file's best stream of one type and a decoder for it, the stream's
// parameters copied in but not opened yet (options may still be set).
struct StreamDecoder {
    // `stream` points into what `input` owns. Members are destroyed in reverse order, so the codec
    // context goes before the input. Moving the struct keeps the pointer good, since only the
    // handle moves and not the context it owns.
    InputFormatContextPtr input;
    int streamIndex = -1;
    const AVStream* stream = nullptr;
    const AVCodec* codec = nullptr;
    CodecContextPtr context;

    // Nothing when the file, such a stream or a decoder for it is missing.
    static std::optional<StreamDecoder> prepare(const std::string& path, AVMediaType type) {
        StreamDecoder decoder;
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
            return std::nullopt;
        decoder.input.reset(raw);
        if (avformat_find_stream_info(decoder.input.get(), nullptr) < 0)
            return std::nullopt;
        decoder.streamIndex = av_find_best_stream(decoder.input.get(), type, -1, -1, nullptr, 0);
        if (decoder.streamIndex < 0)
            return std::nullopt;
        decoder.stream = decoder.input->streams[decoder.streamIndex];
        decoder.codec = avcodec_find_decoder(decoder.stream->codecpar->codec_id);
        if (!decoder.codec)
            return std::nullopt;
        decoder.context.reset(avcodec_alloc_context3(decoder.codec));
        if (!decoder.context || avcodec_parameters_to_context(decoder.context.get(), decoder.stream->codecpar) < 0)
            return std::nullopt;
        return decoder;
    }

    // Sends every packet of the stream, then the end; `receive` takes out
    // what was decoded after each.
    template <typename Receive>
    void decodeAll(Receive receive) {
        PacketPtr packet = makePacket();
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            // `receive` has to take out every frame that is ready, or the decoder may refuse the
            // next packet, which is not sent again. A refused packet is skipped and decoding goes
            // on.
            if (packet->stream_index == streamIndex && avcodec_send_packet(context.get(), packet.get()) >= 0)
                receive();
            av_packet_unref(packet.get());
        }
        // A null packet tells the decoder that the input has ended, so it gives out the frames it
        // still holds back for reordering.
        avcodec_send_packet(context.get(), nullptr);
        receive();
    }
};

}  // namespace

std::map<int, std::vector<DecodedFrame>> decodeAllViews(const std::string& path) {
    std::map<int, std::vector<DecodedFrame>> views;
    std::optional<StreamDecoder> decoder = StreamDecoder::prepare(path, AVMEDIA_TYPE_VIDEO);
    if (!decoder)
        return views;
    const CodecContextPtr& context = decoder->context;
    // The value -1 asks for all views. It has to be set before the decoder is opened.
    const int allViews[] = {-1};
    // Only the HEVC decoder knows the option; others decode their one view.
    av_opt_set_array(context.get(), "view_ids", AV_OPT_SEARCH_CHILDREN, 0, 1, AV_OPT_TYPE_INT, allViews);
    if (avcodec_open2(context.get(), decoder->codec, nullptr) < 0)
        return views;

    ScalerPtr scaler;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    FramePtr frame = makeFrame();
    // Drains the decoder and files each picture under its view id, in output order. Frames without
    // a view id go under 0, so an ordinary movie gives one entry.
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            int viewId = 0;
            if (const AVFrameSideData* side = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_VIEW_ID))
                viewId = *reinterpret_cast<const int*>(side->data);
            DecodedFrame decoded;
            decoded.width = frame->width;
            decoded.height = frame->height;
            decoded.pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            if (const AVFrameSideData* side = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_STEREO3D)) {
                const auto* stereo = reinterpret_cast<const AVStereo3D*>(side->data);
                decoded.eye = stereo->view == AV_STEREO3D_VIEW_LEFT    ? StereoView::Left
                              : stereo->view == AV_STEREO3D_VIEW_RIGHT ? StereoView::Right
                                                                       : StereoView::Unset;
            }
            // Kept from frame to frame and rebuilt only when the size or pixel format changes.
            // Source and target sizes are equal, so only the format is converted.
            if (!scaler || scalerWidth != frame->width || scalerHeight != frame->height || scalerFormat != frame->format) {
                scaler.reset(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                            frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
                scalerWidth = frame->width;
                scalerHeight = frame->height;
                scalerFormat = frame->format;
            }
            // Without a scaler the frame is still recorded, with empty pixels, so frame counts and
            // times stay right.
            if (scaler) {
                // swscale's vector code writes a little past the last row
                // when the width is not a multiple of 16: give it room, then trim.
                const size_t bytes = size_t(frame->width) * frame->height * 4;
                decoded.bgra.resize(bytes + 64);
                uint8_t* planes[] = {decoded.bgra.data()};
                // Rows are packed without padding, as psnr expects.
                const int strides[] = {frame->width * 4};
                sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
                decoded.bgra.resize(bytes);
            }
            views[viewId].push_back(std::move(decoded));
            av_frame_unref(frame.get());
        }
    };
    decoder->decodeAll(receive);
    return views;
}

DecodedAudio decodeAudio(const std::string& path) {
    DecodedAudio audio;
    std::optional<StreamDecoder> decoder = StreamDecoder::prepare(path, AVMEDIA_TYPE_AUDIO);
    if (!decoder || avcodec_open2(decoder->context.get(), decoder->codec, nullptr) < 0)
        return audio;
    const CodecContextPtr& context = decoder->context;
    const AVStream* stream = decoder->stream;
    // With the packets' time base the decoder can shift a frame's pts when it drops priming
    // samples from its front.
    context->pkt_timebase = stream->time_base;

    ResamplerPtr converter;
    bool first = true;
    FramePtr frame = makeFrame();
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            // Built from the first decoded frame, whose format is certain by then. It only changes
            // the sample format to interleaved float; rate and layout stay, so frames in equal
            // frames out.
            if (!converter) {
                SwrContext* swr = nullptr;
                if (swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                    swr_init(swr) < 0) {
                    swr_free(&swr);
                    return;
                }
                converter.reset(swr);
                audio.sampleRate = frame->sample_rate;
                audio.channels = frame->ch_layout.nb_channels;
            }
            // Records where sample 0 lies on the stream's timeline; rms uses it to turn times into
            // indices.
            if (first) {
                const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
                audio.firstSampleSeconds = pts == AV_NOPTS_VALUE ? 0 : double(pts) * av_q2d(stream->time_base);
                first = false;
            }
            const size_t offset = audio.samples.size();
            // Makes room for the whole frame, 2048 floats for 1024 stereo frames, and takes the
            // write pointer only afterwards because growing can move the buffer. The second resize
            // trims to what was converted, and to nothing on an error.
            audio.samples.resize(offset + size_t(frame->nb_samples) * size_t(audio.channels));
            uint8_t* out[] = {reinterpret_cast<uint8_t*>(audio.samples.data() + offset)};
            const int converted = swr_convert(converter.get(), out, frame->nb_samples,
                                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            audio.samples.resize(offset + size_t(std::max(converted, 0)) * size_t(audio.channels));
            av_frame_unref(frame.get());
        }
    };
    decoder->decodeAll(receive);
    return audio;
}

// Takes times on the stream's timeline: with the first sample at 0.5 s and 48000 Hz, a start of
// 1.0 s is frame 24000. The range is cut to the samples there are, and an empty one gives 0, just
// like silence. `channel` must be below `channels`; it is not checked.
double DecodedAudio::rms(double fromSeconds, double toSeconds, int channel) const {
    if (channels == 0 || sampleRate == 0)
        return 0;
    const int64_t first = std::max<int64_t>(0, int64_t(std::llround((fromSeconds - firstSampleSeconds) * sampleRate)));
    const int64_t last = std::min(frameCount(), int64_t(std::llround((toSeconds - firstSampleSeconds) * sampleRate)));
    if (last <= first)
        return 0;
    double sum = 0;
    for (int64_t i = first; i < last; ++i) {
        const double value = samples[size_t(i) * size_t(channels) + size_t(channel)];
        sum += value * value;
    }
    return std::sqrt(sum / double(last - first));
}

// Compares blue, green and red and leaves alpha out. A difference of 10 everywhere gives a mean
// squared error of 100, about 28.1 dB. Equal pictures give 100, which is also the upper limit, and
// buffers too small for the size give 0.
double psnr(const std::vector<uint8_t>& bgraA, const std::vector<uint8_t>& bgraB, int width, int height) {
    const size_t pixels = size_t(width) * size_t(height);
    if (bgraA.size() < pixels * 4 || bgraB.size() < pixels * 4 || pixels == 0)
        return 0;
    double squaredError = 0;
    for (size_t i = 0; i < pixels; ++i) {
        for (size_t channel = 0; channel < 3; ++channel) {
            const double difference = double(bgraA[i * 4 + channel]) - double(bgraB[i * 4 + channel]);
            squaredError += difference * difference;
        }
    }
    if (squaredError == 0)
        return 100;
    const double meanSquaredError = squaredError / double(pixels * 3);
    return std::min(100.0, 10.0 * std::log10(255.0 * 255.0 / meanSquaredError));
}

// Cuts the tone into buffers of 1024 frames, the last one shorter: one second at 48000 Hz makes 47
// buffers, with 896 frames in the last.
std::vector<SampleBufferRef> makeSineAudio(double seconds, int sampleRate, int channels, double frequency,
                                           MediaTime startTime, AudioData::SampleFormat format) {
    std::vector<SampleBufferRef> buffers;
    const int64_t totalFrames = int64_t(std::llround(seconds * sampleRate));
    constexpr int64_t kFramesPerBuffer = 1024;
    for (int64_t first = 0; first < totalFrames; first += kFramesPerBuffer) {
        const int64_t count = std::min(kFramesPerBuffer, totalFrames - first);
        auto audio = std::make_shared<AudioData>();
        audio->sampleFormat = format;
        audio->channelCount = channels;
        audio->sampleRate = sampleRate;
        audio->frameCount = count;
        audio->bytes.resize(size_t(count) * audio->bytesPerFrame());
        for (int64_t i = 0; i < count; ++i) {
            // The phase comes from the frame's place in the whole tone, so the wave runs on across
            // buffers without a click. The peak is 0.5, which makes the RMS over whole periods
            // about 0.354.
            const double value = 0.5 * std::sin(2 * std::numbers::pi * frequency * double(first + i) / sampleRate);
            for (int channel = 0; channel < channels; ++channel) {
                const size_t index = size_t(i) * size_t(channels) + size_t(channel);
                if (format == AudioData::SampleFormat::Float32) {
                    const float sample = float(value);
                    std::memcpy(audio->bytes.data() + index * 4, &sample, 4);
                } else {
                    // Formats other than Float32 are written as 16-bit integers, two bytes a
                    // sample; the peak of 0.5 becomes 16384.
                    const int16_t sample = int16_t(std::lround(value * 32767));
                    std::memcpy(audio->bytes.data() + index * 2, &sample, 2);
                }
            }
        }
        SampleTiming timing;
        // Computed from the frame index instead of adding up durations, so rounding cannot build
        // up: the second buffer starts exactly 1024/48000 s after startTime at 48000 Hz.
        timing.presentationTimeStamp = startTime + MediaTime::make(first, sampleRate);
        timing.duration = MediaTime::make(count, sampleRate);
        buffers.push_back(SampleBuffer::makeWithAudio(std::move(audio), timing));
    }
    return buffers;
}

}  // namespace lumo::test

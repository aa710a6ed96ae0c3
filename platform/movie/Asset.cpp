/*
 * Opens a movie with FFmpeg, turns its streams into track records, and does the arithmetic of
 * display transforms and time ranges. The static helpers translate FFmpeg's codec tags, tick
 * counts, side data and dictionaries into the program's own types. Asset::description() is the
 * hub: the public questions go through it, the first of them reads the file under the mutex, and
 * the result, good or bad, is kept for the object's life. A question about an unreadable file
 * therefore gets an empty or invalid answer, while load() gives the status behind it.
 */
#include "movie/Asset.h"

#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "movie/LocalMovieInput.h"
#include "movie/TwoViewProbe.h"

extern "C" {
#include <libavutil/display.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace lumo {

namespace {

// Four-character codes of the codecs a movie is likely to hold, for tracks
// whose container gave no tag of its own.
struct CodecTypeName {
    AVCodecID codec;
    const char* codecType;
};

// Consulted after the container's own tag, first match wins. A codec that is not listed gives an
// empty codecType, so callers must cope with that.
constexpr CodecTypeName kCodecTypeNames[] = {
    {AV_CODEC_ID_HEVC, "hvc1"}, {AV_CODEC_ID_H264, "avc1"}, {AV_CODEC_ID_AAC, "mp4a"},
    {AV_CODEC_ID_PCM_S16LE, "sowt"}, {AV_CODEC_ID_PCM_S16BE, "twos"}, {AV_CODEC_ID_PCM_F32LE, "fl32"},
    {AV_CODEC_ID_MJPEG, "jpeg"}, {AV_CODEC_ID_PNG, "png "},
};

std::string codecTypeOf(const AVCodecParameters& parameters) {
    if (parameters.codec_tag != 0) {
        // The tag holds its first character in the lowest byte, so shifting by 0, 8, 16 and 24
        // reads it in order: 0x31637668 gives 68 76 63 31, "hvc1". Bytes outside printable ASCII
        // become '?', which keeps the text at four characters.
        std::string text(4, ' ');
        for (int i = 0; i < 4; ++i) {
            const char c = char((parameters.codec_tag >> (8 * i)) & 0xff);
            text[size_t(i)] = (c >= 0x20 && c < 0x7f) ? c : '?';
        }
        return text;
    }
    for (const CodecTypeName& entry : kCodecTypeNames)
        if (entry.codec == parameters.codec_id)
            return entry.codecType;
    return {};
}

// Multiplies by the numerator and keeps the denominator as the timescale, so nothing is rounded: 2
// ticks of 1001/30000 become 2002/30000 s. An unset tick count or a denominator of zero or less
// gives an invalid time, which callers must test for.
MediaTime streamTime(int64_t ticks, AVRational timeBase) {
    if (ticks == AV_NOPTS_VALUE || timeBase.den <= 0)
        return MediaTime::invalid();
    return MediaTime::make(ticks * timeBase.num, timeBase.den);
}

AffineTransform transformOf(const AVCodecParameters& parameters) {
    const AVPacketSideData* side = av_packet_side_data_get(parameters.coded_side_data, parameters.nb_coded_side_data,
                                                           AV_PKT_DATA_DISPLAYMATRIX);
    // A track without a complete nine-entry matrix keeps the identity transform; the size test
    // also keeps the reads below inside the side data.
    if (!side || side->size < 9 * sizeof(int32_t))
        return AffineTransform{};
    const auto* matrix = reinterpret_cast<const int32_t*>(side->data);
    // The track matrix {a b u; c d v; tx ty w}, 16.16 fixed point.
    auto fixed = [](int32_t value) { return double(value) / 65536.0; };
    // Entries 2, 5 and 8 (u, v, w) are left out because AffineTransform has no place for them.
    // With 65536 as 1.0, the entries 0, 65536, 0, -65536, 0 at the start of the matrix give a=0,
    // b=1, c=-1, d=0, a quarter turn clockwise.
    return AffineTransform{fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]),
                           fixed(matrix[4]), fixed(matrix[6]), fixed(matrix[7])};
}

MediaType mediaTypeOf(AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaType::Audio;
    default:
        return MediaType::Other;
    }
}

// A null dictionary gives an empty map. If a key occurs more than once, the value met last stays.
std::map<std::string, std::string> toMap(const AVDictionary* dictionary) {
    std::map<std::string, std::string> map;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_iterate(dictionary, entry)))
        map[entry->key] = entry->value;
    return map;
}

}  // namespace

AffineTransform AffineTransform::makeRotation(double radians) {
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // Exact quarter turns, so that rotated pictures land on whole pixels.
    auto snap = [](double value) { return std::fabs(value) < 1e-12 ? 0.0 : value; };
    return AffineTransform{snap(cosine), snap(sine), snap(-sine), snap(cosine), 0, 0};
}

AffineTransform AffineTransform::makeTranslation(double x, double y) {
    return AffineTransform{1, 0, 0, 1, x, y};
}

AffineTransform AffineTransform::makeScale(double x, double y) {
    return AffineTransform{x, 0, 0, y, 0, 0};
}

// Order matters, because this translation passes through the matrix of `next`. Scaling by 2 and
// then moving by 3 gives x' = 2x + 3; moving first and then scaling gives x' = 2x + 6.
AffineTransform AffineTransform::concatenating(const AffineTransform& next) const {
    return AffineTransform{a * next.a + b * next.c,       a * next.b + b * next.d,
                           c * next.a + d * next.c,       c * next.b + d * next.d,
                           tx * next.a + ty * next.c + next.tx, tx * next.b + ty * next.d + next.ty};
}

std::optional<AffineTransform> AffineTransform::inverted() const {
    // A determinant near zero means the plane collapses to a line or point and the divisions below
    // would blow up; NaN and infinity are turned away too. For scale 2 with tx = 6 the determinant
    // is 4, ia is 0.5 and the new tx is -(6 * 0.5) = -3.
    const double determinant = a * d - b * c;
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12)
        return std::nullopt;
    const double ia = d / determinant;
    const double ib = -b / determinant;
    const double ic = -c / determinant;
    const double id = a / determinant;
    return AffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

MediaTime TimeRange::end() const {
    if (isOpenEnded())
        return MediaTime::positiveInfinity();
    return start + duration;
}

bool AssetTrack::hasMediaCharacteristic(MediaCharacteristic characteristic) const {
    return std::find(characteristics.begin(), characteristics.end(), characteristic) != characteristics.end();
}

// Filled in by one thread and then published as const, so readers need no lock once they hold the
// pointer. A status left untouched means success.
struct Asset::Description {
    lumo::Status status;
    MediaTime duration = MediaTime::invalid();
    std::vector<AssetTrack> tracks;
    std::map<std::string, std::string> metadata;
};

std::shared_ptr<Asset> Asset::assetWithPath(std::string path) {
    return std::shared_ptr<Asset>(new Asset(std::move(path)));
}

Asset::Asset(std::string path) : m_path(std::move(path)) {}

Asset::~Asset() = default;

std::shared_ptr<const Asset::Description> Asset::description() const {
    // Held during the whole read, so threads that ask at the same time wait for the first one and
    // share its result instead of opening the file again.
    std::lock_guard lock(m_mutex);
    if (!m_description) {
        auto description = std::make_shared<Description>();
        struct stat info {};
        if (m_path.empty()) {
            description->status = Error::make(ErrorKind::InvalidInput, "No movie path given");
        } else if (stat(m_path.c_str(), &info) != 0) {
            // Copied at once, since building the message may call functions that change errno.
            const int error = errno;
            description->status = Error{ErrorKind::Io, "posix", error, "Cannot read the movie " + m_path + ": " + std::strerror(error)};
        } else if (S_ISDIR(info.st_mode)) {
            description->status = Error::make(ErrorKind::InvalidInput, "Cannot read the movie " + m_path + ": it is a folder");
        } else {
            auto opened = LocalMovieInput::open(m_path);
            if (!opened.ok()) {
                description->status = opened.error();
            } else {
                InputFormatContextPtr input = std::move(opened.value());
                {
                    for (unsigned i = 0; i < input->nb_streams; ++i) {
                        const AVStream* stream = input->streams[i];
                        const AVCodecParameters& parameters = *stream->codecpar;
                        AssetTrack track;
                        // Streams without a positive id are numbered from 1 by position, so stream
                        // 0 becomes track 1. AssetReader::canAddOutput compares this number
                        // together with streamIndex.
                        track.trackID = stream->id > 0 ? stream->id : int(i) + 1;
                        track.streamIndex = int(i);
                        track.mediaType = mediaTypeOf(parameters.codec_type);
                        track.codecType = codecTypeOf(parameters);
                        const MediaTime start = stream->start_time != AV_NOPTS_VALUE
                                                    ? streamTime(stream->start_time, stream->time_base)
                                                    : MediaTime::zero();
                        const MediaTime length = streamTime(stream->duration, stream->time_base);
                        // Unknown starts and lengths become zero, which keeps the range numeric
                        // for the arithmetic below.
                        track.timeRange = TimeRange{start.isValid() ? start : MediaTime::zero(),
                                                    length.isValid() ? length : MediaTime::zero()};
                        track.estimatedDataRate = parameters.bit_rate;
                        track.sampleCount = stream->nb_frames;
                        // "und" is what a file says when it names no language.
                        if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0);
                            language && std::strcmp(language->value, "und") != 0)
                            track.languageCode = language->value;
                        if (track.mediaType == MediaType::Video) {
                            // The average rate is preferred and r_frame_rate stands in when it is
                            // missing. 30000/1001 becomes about 29.97; a zero denominator gives 0
                            // instead of a division by zero.
                            const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate
                                                                                   : stream->r_frame_rate;
                            track.nominalFrameRate = rate.den > 0 ? float(av_q2d(rate)) : 0.0f;
                            track.naturalSize = Size{double(parameters.width), double(parameters.height)};
                            track.preferredTransform = transformOf(parameters);
                            if (TwoViewProbe::isTwoView(*input, int(i), m_path))
                                track.characteristics.push_back(MediaCharacteristic::ContainsStereoMultiviewVideo);
                            if (parameters.color_trc == AVCOL_TRC_ARIB_STD_B67 ||
                                parameters.color_trc == AVCOL_TRC_SMPTE2084)
                                track.characteristics.push_back(MediaCharacteristic::ContainsHDRVideo);
                        } else if (track.mediaType == MediaType::Audio) {
                            track.sampleRate = parameters.sample_rate;
                            track.channelCount = parameters.ch_layout.nb_channels;
                        }
                        // The duration is the latest end, not the longest length: tracks covering
                        // 0 to 10 s and 2 to 11 s give 11 s.
                        const MediaTime end = track.timeRange.end();
                        if (end.isNumeric() && (!description->duration.isValid() || end > description->duration))
                            description->duration = end;
                        description->tracks.push_back(std::move(track));
                    }
                    if (!description->duration.isValid() && input->duration != AV_NOPTS_VALUE)
                        description->duration = MediaTime::make(input->duration, AV_TIME_BASE);
                    description->metadata = toMap(input->metadata);
                }
            }
        }
        // Reached on failure as well, so an error is remembered: this object will not notice a
        // file that appears or is repaired later. A new Asset is needed for that.
        m_description = std::move(description);
    }
    return m_description;
}

lumo::Status Asset::load() const {
    return description()->status;
}

MediaTime Asset::duration() const {
    return description()->duration;
}

std::vector<AssetTrack> Asset::tracks() const {
    return description()->tracks;
}

std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType mediaType) const {
    std::vector<AssetTrack> found;
    // The pointer returned by description() may be gone before the loop body runs. The tracks stay
    // alive because m_description also holds them and is not replaced once set.
    for (const AssetTrack& track : description()->tracks)
        if (track.mediaType == mediaType)
            found.push_back(track);
    return found;
}

std::optional<AssetTrack> Asset::trackWithTrackID(int trackID) const {
    // The first track with the number wins. An unreadable file has no tracks, so it gives the same
    // empty answer as an unknown number.
    for (const AssetTrack& track : description()->tracks)
        if (track.trackID == trackID)
            return track;
    return std::nullopt;
}

std::map<std::string, std::string> Asset::metadata() const {
    return description()->metadata;
}

}  // namespace lumo

/*
 * Turns a recording's description into a flat run of bytes and back with QDataStream, so that a
 * spool's file can carry it. Both directions walk the same field order: a common head (version,
 * kind, name, time lapse flag, frame bound), then the branch the kind selects, either the stereo
 * settings or the 2D video, audio and transform. Fields carry no tags, so toBytes() and
 * fromBytes() must change together. The reader looks at the stream's status after the common head
 * and again at the end; an error at either point gives nothing instead of a half-filled
 * description.
 */
#include "recording/RecordingDescription.h"

#include <QDataStream>
#include <QIODevice>

namespace lumo {

namespace {

// Written first and compared for equality on reading. A change to the order or the type of a field
// needs a new number, or bytes kept under the old layout would be read into the wrong fields.
constexpr quint32 kVersion = 1;

void writeString(QDataStream& out, const std::string& text) { out << QByteArray::fromStdString(text); }

// On bytes cut short this gives an empty string and leaves the error in the stream's status, which
// fromBytes() looks at once at its end.
std::string readString(QDataStream& in) {
    QByteArray bytes;
    in >> bytes;
    return bytes.toStdString();
}

}  // namespace

QByteArray RecordingDescription::toBytes() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins how Qt encodes its own types, whatever Qt the program is built with. fromBytes() must
    // set the same version.
    out.setVersion(QDataStream::Qt_6_4);
    out << kVersion << qint32(kind) << captureName << isTimeLapse << qint32(maxFramesInFlight);
    if (kind == Kind::Stereo) {
        // A stereo description without settings still writes every field, from default values,
        // because the reader expects them all. It comes back with a setting that is no longer
        // null.
        const VideoSetting empty;
        const VideoSetting& s = setting ? *setting : empty;
        // Fields streamed without a cast take their width from their declaration in VideoSetting,
        // so changing a type there changes these bytes too.
        out << isAwkward << s.width << s.height << s.frameRate << s.audioFormatID << s.numberOfChannels
            << s.audioSampleRate << s.audioBitRate << s.horizontalDisparityAdjustment << s.stereoCameraBaseline
            << qint64(s.handleCode) << qint64(s.hsbsCode);
        writeString(out, s.videoCodec);
        out << s.isHeroEyeLeft << s.bitRate << s.isTimeLapseEnabled;
        writeString(out, s.appleMake);
        writeString(out, s.appleModel);
        out << s.isVideoHDR << s.isVideoStabilization << s.isInjectMetadata << s.isReversed << s.rotateAngle
            << s.cropSize.width << s.cropSize.height << s.cropRect.x << s.cropRect.y << s.cropRect.width
            << s.cropRect.height << s.scaleFactor << qint64(s.algorithm);
    } else {
        out << qint32(video.width) << qint32(video.height) << qint32(video.framesPerSecond)
            << qint64(video.averageBitRate);
        writeString(out, video.preset);
        // The flag tells the reader whether the audio fields follow; without sound the transform
        // comes next.
        out << video.keyFramesOnly << audio.has_value();
        if (audio)
            out << quint32(audio->formatID) << qint32(audio->numberOfChannels) << audio->sampleRate
                << qint32(audio->bitRate);
        out << transform.a << transform.b << transform.c << transform.d << transform.tx << transform.ty;
    }
    return bytes;
}

std::optional<RecordingDescription> RecordingDescription::fromBytes(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    RecordingDescription description;
    quint32 version = 0;
    qint32 kind = 0;
    qint32 maxFrames = 0;
    in >> version >> kind >> description.captureName >> description.isTimeLapse >> maxFrames;
    // The kind is checked as a number before it becomes an enum: a value such as 3 would otherwise
    // pass for Flat in the branch below.
    if (in.status() != QDataStream::Ok || version != kVersion ||
        (kind != qint32(Kind::Stereo) && kind != qint32(Kind::Flat)))
        return std::nullopt;
    description.kind = Kind(kind);
    description.maxFramesInFlight = maxFrames;
    if (description.kind == Kind::Stereo) {
        auto s = std::make_shared<VideoSetting>();
        qint64 handleCode = 0;
        qint64 hsbsCode = 0;
        qint64 algorithm = 0;
        in >> description.isAwkward >> s->width >> s->height >> s->frameRate >> s->audioFormatID >>
            s->numberOfChannels >> s->audioSampleRate >> s->audioBitRate >> s->horizontalDisparityAdjustment >>
            s->stereoCameraBaseline >> handleCode >> hsbsCode;
        s->videoCodec = readString(in);
        in >> s->isHeroEyeLeft >> s->bitRate >> s->isTimeLapseEnabled;
        s->appleMake = readString(in);
        s->appleModel = readString(in);
        in >> s->isVideoHDR >> s->isVideoStabilization >> s->isInjectMetadata >> s->isReversed >> s->rotateAngle >>
            s->cropSize.width >> s->cropSize.height >> s->cropRect.x >> s->cropRect.y >> s->cropRect.width >>
            s->cropRect.height >> s->scaleFactor >> algorithm;
        // Read through 64-bit locals to match the casts in toBytes().
        s->handleCode = handleCode;
        s->hsbsCode = hsbsCode;
        s->algorithm = algorithm;
        description.setting = std::move(s);
    } else {
        qint32 width = 0;
        qint32 height = 0;
        qint32 framesPerSecond = 0;
        qint64 bitRate = 0;
        bool hasAudio = false;
        in >> width >> height >> framesPerSecond >> bitRate;
        description.video.preset = readString(in);
        in >> description.video.keyFramesOnly >> hasAudio;
        description.video.width = width;
        description.video.height = height;
        description.video.framesPerSecond = framesPerSecond;
        description.video.averageBitRate = bitRate;
        if (hasAudio) {
            MovieAudioInputSettings audio;
            quint32 format = 0;
            qint32 channels = 0;
            qint32 audioBitRate = 0;
            in >> format >> channels >> audio.sampleRate >> audioBitRate;
            audio.formatID = format;
            audio.numberOfChannels = channels;
            audio.bitRate = audioBitRate;
            description.audio = audio;
        }
        AffineTransform& t = description.transform;
        in >> t.a >> t.b >> t.c >> t.d >> t.tx >> t.ty;
    }
    // The stream holds on to its first error, so one check covers all the reads of the branch:
    // bytes that end inside the transform are refused here.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return description;
}

}  // namespace lumo

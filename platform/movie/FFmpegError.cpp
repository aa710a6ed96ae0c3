/*
 * Turns FFmpeg's integer error codes into the program's own Error values. makeFFmpegError builds
 * the whole error, taking its kind from a table lookup and the end of its message from FFmpeg's
 * own text.
 */
#include "movie/FFmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace lumo {

namespace {

// Pairs one FFmpeg code, in the negative AVERROR form its functions return, with a kind. A plain
// errno value would not match.
struct AVErrorKind {
    int averror;
    ErrorKind kind;
};

// Codes with a kind of their own; everything else is a codec or muxer failure.
constexpr AVErrorKind kAVErrorKinds[] = {
    {AVERROR(ENOSPC), ErrorKind::NoSpace},
    {AVERROR(EDQUOT), ErrorKind::NoSpace},
    {AVERROR(EFBIG), ErrorKind::NoSpace},
    {AVERROR(EACCES), ErrorKind::Io},
    {AVERROR(EPERM), ErrorKind::Io},
    {AVERROR(ENOENT), ErrorKind::Io},
    {AVERROR(ENOTDIR), ErrorKind::Io},
    {AVERROR(EISDIR), ErrorKind::Io},
    {AVERROR(EROFS), ErrorKind::Io},
    {AVERROR(EIO), ErrorKind::Io},
    {AVERROR(EBADF), ErrorKind::Io},
    {AVERROR(ESPIPE), ErrorKind::Io},
    {AVERROR_EOF, ErrorKind::Io},
    {AVERROR(EINVAL), ErrorKind::InvalidInput},
    {AVERROR_INVALIDDATA, ErrorKind::InvalidInput},
    {AVERROR(ENOMEM), ErrorKind::Internal},
    {AVERROR_BUG, ErrorKind::Internal},
    {AVERROR_BUG2, ErrorKind::Internal},
    {AVERROR_EXIT, ErrorKind::Cancelled},
    {AVERROR(ENOSYS), ErrorKind::Unsupported},
    {AVERROR_PATCHWELCOME, ErrorKind::Unsupported},
    {AVERROR_BSF_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_DECODER_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_DEMUXER_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_ENCODER_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_FILTER_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_MUXER_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_OPTION_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_PROTOCOL_NOT_FOUND, ErrorKind::Unsupported},
    {AVERROR_STREAM_NOT_FOUND, ErrorKind::Unsupported},
};

}  // namespace

// A linear search that stops at the first match: AVERROR(ENOSPC) gives NoSpace, while a code not
// in the table gives Codec.
ErrorKind errorKindForAVError(int averror) {
    for (const AVErrorKind& entry : kAVErrorKinds)
        if (entry.averror == averror)
            return entry.kind;
    return ErrorKind::Codec;
}

std::string avErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no description for the code, so the bare number is
    // reported instead.
    if (av_strerror(averror, text, sizeof text) < 0)
        return "FFmpeg error " + std::to_string(averror);
    return text;
}

// With function "avio_open" and subject "a.mov" the text starts "avio_open failed for a.mov: "; an
// empty subject leaves out the "for" part. The raw code is stored beside the kind, so codes that
// share a kind can still be told apart.
Error makeFFmpegError(int averror, std::string_view function, std::string_view subject) {
    std::string description(function);
    description += " failed";
    if (!subject.empty()) {
        description += " for ";
        description += subject;
    }
    description += ": ";
    description += avErrorText(averror);
    return Error{errorKindForAVError(averror), "FFmpeg", averror, std::move(description)};
}

}  // namespace lumo

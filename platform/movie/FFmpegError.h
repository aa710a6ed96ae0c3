#pragma once

#include "media/Error.h"

#include <string>
#include <string_view>

namespace lumo {

// FFmpeg's negative AVERROR codes as our errors. Every FFmpeg call in the
// platform layer converts its failure here, once, so callers see an ErrorKind
// and a text naming the function that failed and FFmpeg's own explanation.

// The kind of failure an AVERROR code stands for: AVERROR(ENOSPC) is NoSpace,
// file-system refusals (EACCES, ENOENT, EROFS...) are Io, missing codecs or
// formats are Unsupported, anything else from a codec or muxer is Codec.
ErrorKind errorKindForAVError(int averror);

// av_strerror's text for the code ("No space left on device").
std::string avErrorText(int averror);

// "<function> failed[ for <subject>]: <av_strerror text>", domain "FFmpeg",
// code the AVERROR value.
Error makeFFmpegError(int averror, std::string_view function, std::string_view subject = {});

}  // namespace lumo

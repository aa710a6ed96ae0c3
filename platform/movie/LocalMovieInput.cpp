/*
 * Checks that the path names a regular file, then opens it with FFmpeg's demuxer under options
 * that allow just the file protocol and limit probing, and hands back an owning handle.
 */
#include "movie/LocalMovieInput.h"

#include "media/RegularFile.h"
#include "movie/FFmpegError.h"

namespace lumo {

Result<InputFormatContextPtr> LocalMovieInput::open(const std::string& path, bool findStreamInfo) {
    if (path.empty())
        return Error::make(ErrorKind::InvalidInput, "No movie path given");
    if (Status regular = requireRegularFile(path); !regular.ok())
        return regular.error();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set_int(&options, "probesize", kProbeSizeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", kAnalyzeDurationMicroseconds, 0);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        av_dict_free(&options);
        return Error::make(ErrorKind::Internal, "Out of memory opening " + path);
    }
    // The file protocol takes its name after "file:" as it stands.
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // On failure avformat_open_input has already freed the context and set `raw` to null, so there
    // is nothing to release here.
    if (opened < 0) {
        Error error = makeFFmpegError(opened, "avformat_open_input", path);
        // While opening, a codec or format error means the file is no movie FFmpeg can read, so it
        // is reported as bad input; Io errors keep their kind.
        if (error.kind == ErrorKind::Codec || error.kind == ErrorKind::Unsupported)
            error.kind = ErrorKind::InvalidInput;
        return error;
    }
    InputFormatContextPtr input(raw);
    if (findStreamInfo) {
        const int found = avformat_find_stream_info(input.get(), nullptr);
        if (found < 0)
            return makeFFmpegError(found, "avformat_find_stream_info", path);
    }
    return input;
}

}  // namespace lumo

/*
 * Supplies the lists behind the movie menus; their order is part of the contract, since the form
 * uses positions in them as menu indexes.
 */
#include "params/VideoParamChoices.h"

namespace lumo {
namespace {

// Copies a fixed array into the vector type the form's menu helpers take, keeping the order of the
// cases.
template <typename T, size_t N>
std::vector<T> listOf(const std::array<T, N>& cases) {
    return std::vector<T>(cases.begin(), cases.end());
}

}  // namespace

std::vector<Video3DFormat> VideoParamChoices::inputVideo3DFormats() {
    return {Video3DFormat::hsbs, Video3DFormat::fsbs, Video3DFormat::hou, Video3DFormat::fou};
}

std::vector<Video3DFormat> VideoParamChoices::outputVideo3DFormats(Video3DFormat input) {
    if (input == Video3DFormat::mvhevc) {
        return {Video3DFormat::mvhevc, Video3DFormat::hsbs, Video3DFormat::fsbs, Video3DFormat::fou,
                Video3DFormat::hou};
    }
    // A packed or 2D source gets two entries: hsbs gives {mvhevc, hsbs}, so index 1 keeps the
    // source's layout.
    return {Video3DFormat::mvhevc, input};
}

std::vector<ResolutionType> VideoParamChoices::resolutionTypes() { return listOf(resolutionType::allCases()); }

std::vector<VideoBitrateType> VideoParamChoices::bitrateTypes() { return listOf(videoBitrateType::allCases()); }

std::vector<VideoCodec> VideoParamChoices::videoCodecs() { return {VideoCodec::h265, VideoCodec::h264}; }

std::vector<VideoFileType> VideoParamChoices::videoFileTypes() { return {VideoFileType::MOV, VideoFileType::MP4}; }

}  // namespace lumo

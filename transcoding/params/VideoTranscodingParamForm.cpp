/*
 * Connects the movie parameter list to an input and an output model, with VideoParamChoices
 * deciding what is offered. The input model supplies the source layout, which also shapes the
 * output layout menu; the other settings are read from and written to the output model. Entries,
 * index and choose method of a menu work on the same list, so a change to one list call must be
 * made in all three. Values are computed on request, and the followed signals tell QML when to ask
 * again.
 */
#include "params/VideoTranscodingParamForm.h"

#include "params/VideoParamChoices.h"

#include <array>

namespace lumo {
namespace {

// What a change to either model can move on the form.
constexpr std::array followedSignals = {&VideoInfoModel::formatChanged,      &VideoInfoModel::resolutionTypeChanged,
                                        &VideoInfoModel::bitrateTypeChanged, &VideoInfoModel::codecChanged,
                                        &VideoInfoModel::videoFileTypeChanged,
                                        &VideoInfoModel::swapLeftRightEyesChanged};

}  // namespace

// Both setters share one signal list, so an edit to either model emits the same changed signal and
// refreshes the whole form, not just one row.
void VideoTranscodingParamForm::setInputVideoTranscodingModel(VideoInfoModel* model) {
    replaceModel(m_input, m_inputConnections, model, followedSignals);
}

void VideoTranscodingParamForm::setOutputVideoTranscodingModel(VideoInfoModel* model) {
    replaceModel(m_output, m_outputConnections, model, followedSignals);
}

// With no model, or one already destroyed, the source counts as two-view: the input section is
// hidden and the output menu offers its full five layouts.
Video3DFormat VideoTranscodingParamForm::inputFormat() const {
    return m_input ? m_input->format() : Video3DFormat::mvhevc;
}

Video3DFormat VideoTranscodingParamForm::outputFormat() const {
    return m_output ? m_output->format() : Video3DFormat::mvhevc;
}

bool VideoTranscodingParamForm::showsInputSection() const {
    return VideoParamChoices::showsInputSection(inputFormat());
}

// Follows the output layout alone; choosing mvhevc there hides both rows, whatever the source is.
bool VideoTranscodingParamForm::showsCodecAndFileType() const {
    return VideoParamChoices::showsCodecAndFileType(outputFormat());
}

// Static, so it can be handed to menuEntries as a plain function and serve both layout menus.
QVariantMap VideoTranscodingParamForm::formatEntry(Video3DFormat format) {
    return menuEntry(video3DFormat::rawValue(format), video3DFormat::shortName(format),
                     video3DFormat::longName(format));
}

QVariantList VideoTranscodingParamForm::inputFormatEntries() const {
    return menuEntries(VideoParamChoices::inputVideo3DFormats(), formatEntry);
}

// Varies with the input layout, hence a changed notification where the other entry lists are
// CONSTANT.
QVariantList VideoTranscodingParamForm::outputFormatEntries() const {
    return menuEntries(VideoParamChoices::outputVideo3DFormats(inputFormat()), formatEntry);
}

QVariantList VideoTranscodingParamForm::resolutionEntries() const {
    return menuEntries(VideoParamChoices::resolutionTypes(), [](ResolutionType type) {
        return menuEntry(resolutionType::rawValue(type), resolutionType::displayName(type));
    });
}

// The detail text fills the subtitle, which the resolution, codec and file type entries leave
// empty.
QVariantList VideoTranscodingParamForm::bitrateEntries() const {
    return menuEntries(VideoParamChoices::bitrateTypes(), [](VideoBitrateType type) {
        return menuEntry(videoBitrateType::rawValue(type), videoBitrateType::displayName(type),
                         videoBitrateType::detailText(type));
    });
}

QVariantList VideoTranscodingParamForm::codecEntries() const {
    return menuEntries(VideoParamChoices::videoCodecs(), [](VideoCodec codec) {
        return menuEntry(videoCodec::rawValue(codec), videoCodec::displayName(codec));
    });
}

// The raw value serves as the title too, so changing it would also change the text shown.
QVariantList VideoTranscodingParamForm::fileTypeEntries() const {
    return menuEntries(VideoParamChoices::videoFileTypes(), [](VideoFileType type) {
        return menuEntry(videoFileType::rawValue(type), videoFileType::rawValue(type));
    });
}

// A two-view source is not among the four packings and gives -1, but showsInputSection is false
// for it as well.
int VideoTranscodingParamForm::inputFormatIndex() const {
    return menuIndex(m_input.data(), VideoParamChoices::inputVideo3DFormats(), &VideoInfoModel::format);
}

// The position depends on both models: an output of fou is index 3 for an mvhevc input, but -1 for
// an hsbs input, whose list is {mvhevc, hsbs}.
int VideoTranscodingParamForm::outputFormatIndex() const {
    return menuIndex(m_output.data(), VideoParamChoices::outputVideo3DFormats(inputFormat()),
                     &VideoInfoModel::format);
}

int VideoTranscodingParamForm::resolutionIndex() const {
    return menuIndex(m_output.data(), VideoParamChoices::resolutionTypes(), &VideoInfoModel::resolutionType);
}

int VideoTranscodingParamForm::bitrateIndex() const {
    return menuIndex(m_output.data(), VideoParamChoices::bitrateTypes(), &VideoInfoModel::bitrateType);
}

// An h265 output gives 0 and h264 gives 1; a codec missing from the list gives -1.
int VideoTranscodingParamForm::codecIndex() const {
    return menuIndex(m_output.data(), VideoParamChoices::videoCodecs(), &VideoInfoModel::codec);
}

int VideoTranscodingParamForm::fileTypeIndex() const {
    return menuIndex(m_output.data(), VideoParamChoices::videoFileTypes(), &VideoInfoModel::videoFileType);
}

bool VideoTranscodingParamForm::swapLeftRightEyes() const { return m_output && m_output->swapLeftRightEyes(); }

// Writes only the input model, yet the output menu changes with it, because its list is built from
// this layout.
void VideoTranscodingParamForm::chooseInputFormat(int index) {
    chooseFrom(m_input.data(), VideoParamChoices::inputVideo3DFormats(), index, &VideoInfoModel::setFormat);
}

// A function replaces the plain setter because one choice may have to write three properties;
// chooseFrom calls it only with a model and a valid index.
void VideoTranscodingParamForm::chooseOutputFormat(int index) {
    chooseFrom(m_output.data(), VideoParamChoices::outputVideo3DFormats(inputFormat()), index,
               [](VideoInfoModel* output, Video3DFormat format) {
                   // Index 0 is mvhevc for every input: choosing it on an hsbs, h264, MP4 output
                   // sets h265, then MOV, then the layout. Other layouts leave codec and file type
                   // alone.
                   if (format == Video3DFormat::mvhevc) {
                       output->setCodec(VideoCodec::h265);
                       output->setVideoFileType(VideoFileType::MOV);
                   }
                   // Written last, so that the output does not pass through a two-view layout
                   // still paired with its earlier codec or file type.
                   output->setFormat(format);
               });
}

void VideoTranscodingParamForm::chooseResolution(int index) {
    chooseFrom(m_output.data(), VideoParamChoices::resolutionTypes(), index, &VideoInfoModel::setResolutionType);
}

void VideoTranscodingParamForm::chooseBitrate(int index) {
    chooseFrom(m_output.data(), VideoParamChoices::bitrateTypes(), index, &VideoInfoModel::setBitrateType);
}

void VideoTranscodingParamForm::chooseCodec(int index) {
    chooseFrom(m_output.data(), VideoParamChoices::videoCodecs(), index, &VideoInfoModel::setCodec);
}

void VideoTranscodingParamForm::chooseFileType(int index) {
    chooseFrom(m_output.data(), VideoParamChoices::videoFileTypes(), index, &VideoInfoModel::setVideoFileType);
}

// The check also covers an output model destroyed since it was set, as the QPointer is null by
// then.
void VideoTranscodingParamForm::setSwapLeftRightEyes(bool swap) {
    if (m_output)
        m_output->setSwapLeftRightEyes(swap);
}

}  // namespace lumo

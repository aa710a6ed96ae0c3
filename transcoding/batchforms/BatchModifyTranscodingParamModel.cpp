/*
 * Holds the parameter sets of the batch sheet and writes the chosen values into the tasks.
 * present() replaces both sets, and applyBatchModify() takes the one that fits the list's kind and
 * hands it with the tasks to the matching static overload. Within a task the input is corrected
 * first, because the output layout rule reads the input's format afterwards. The list and the sets
 * are held in QPointers, so a destroyed list reads as null and ends the work early.
 */
#include "batchforms/BatchModifyTranscodingParamModel.h"
#include "batch/TranscodingListViewModel.h"
#include "task/TranscodingTaskModel.h"

namespace lumo {

// Presenting at once makes the sets exist from the start; applyBatchModify() dereferences them
// without a check.
BatchModifyTranscodingParamModel::BatchModifyTranscodingParamModel(QObject* parent) : QObject(parent) { present(); }

void BatchModifyTranscodingParamModel::setTranscodingListViewModel(TranscodingListViewModel* model) {
    if (model == m_listModel)
        return;
    if (m_listModel)
        disconnect(m_listModel, nullptr, this, nullptr);
    m_listModel = model;
    // Adding or removing a task can change the answer of isAllTwoView, so it is announced again
    // with each new count.
    if (m_listModel)
        connect(m_listModel, &TranscodingListViewModel::countChanged, this,
                &BatchModifyTranscodingParamModel::isAllTwoViewChanged);
    emit transcodingListViewModelChanged();
    emit isAllTwoViewChanged();
}

QObject* BatchModifyTranscodingParamModel::listModelObject() const { return m_listModel; }

// An object of another type casts to null and so clears the list.
void BatchModifyTranscodingParamModel::setListModelObject(QObject* model) {
    setTranscodingListViewModel(qobject_cast<TranscodingListViewModel*>(model));
}

bool BatchModifyTranscodingParamModel::isVideo() const {
    return m_listModel && m_listModel->kind() == TranscodingInfoProtocol::Kind::Video;
}

bool BatchModifyTranscodingParamModel::isAllTwoView() const {
    return m_listModel && isAllTwoView(m_listModel->transcodingTaskModels());
}

void BatchModifyTranscodingParamModel::present() {
    // The previous sets may still be bound by the closing sheet's form.
    if (m_imageParams)
        m_imageParams->deleteLater();
    if (m_videoParams)
        m_videoParams->deleteLater();
    // Both sets are made whatever the kind, as no list is set yet when the constructor calls this.
    // They are children of this object and go with it if no later presentation replaces them.
    m_imageParams = new ImageParamModel(std::nullopt, std::nullopt, std::nullopt, std::nullopt, this);
    m_videoParams = new VideoParamModel(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, this);
    emit paramModelsChanged();
    emit isAllTwoViewChanged();
}

void BatchModifyTranscodingParamModel::applyBatchModify() {
    if (!m_listModel)
        return;
    if (isVideo())
        applyBatchModify(m_listModel->transcodingTaskModels(), *m_videoParams);
    else
        applyBatchModify(m_listModel->transcodingTaskModels(), *m_imageParams);
}

void BatchModifyTranscodingParamModel::applyBatchModify(const QList<TranscodingTaskModel*>& tasks,
                                                        const VideoParamModel& parameters) {
    for (TranscodingTaskModel* task : tasks) {
        const auto input = task ? task->videoInput() : nullptr;
        const auto output = task ? task->videoOutput() : nullptr;
        // A null task, or one without both a video input and a video output, is left untouched.
        if (!input || !output)
            continue;
        // An MV-HEVC source keeps its format. For others the correction has to land before the
        // output step: with a source read as hsbs, a chosen input of hou and a chosen output of
        // fsbs, the input becomes hou and the output then follows it to hou.
        if (const auto format = parameters.inputVideo3DFormat(); format && input->format() != Video3DFormat::mvhevc)
            input->setFormat(*format);
        if (const auto format = parameters.outputVideo3DFormat()) {
            // Either end being MV-HEVC lets the choice through: an MV-HEVC source with hsbs chosen
            // gives hsbs, and an hsbs source with MV-HEVC chosen gives MV-HEVC. An hsbs source
            // with fou chosen stays hsbs.
            const bool twoView = input->format() == Video3DFormat::mvhevc || *format == Video3DFormat::mvhevc;
            output->setFormat(twoView ? *format : input->format());
        }
        if (const auto resolution = parameters.outputResolutionType())
            output->setResolutionType(*resolution);
        if (const auto bitrate = parameters.outputBitrateType())
            output->setBitrateType(*bitrate);
        // Codec and file type are written as they stand in the set; the pairing of MV-HEVC with
        // H.265 and MOV is made in BatchVideoTranscodingParamForm, not here.
        if (const auto codec = parameters.outputVideoCodec())
            output->setCodec(*codec);
        if (const auto fileType = parameters.outputVideoFileType())
            output->setVideoFileType(*fileType);
        // The condition tests presence, not the value, so a chosen "false" is written too and can
        // turn an earlier swap off.
        if (const auto swap = parameters.outputSwapLeftRightEyes())
            output->setSwapLeftRightEyes(*swap);
    }
}

// Follows the same order as the movie overload, with Spatial Photo in the place of MV-HEVC. A mono
// source with fsbs chosen as output therefore stays mono, while its file type and swap are still
// written as chosen.
void BatchModifyTranscodingParamModel::applyBatchModify(const QList<TranscodingTaskModel*>& tasks,
                                                        const ImageParamModel& parameters) {
    for (TranscodingTaskModel* task : tasks) {
        const auto input = task ? task->imageInput() : nullptr;
        const auto output = task ? task->imageOutput() : nullptr;
        if (!input || !output)
            continue;
        if (const auto format = parameters.inputImage3DFormat();
            format && input->image3DFormat() != Image3DFormat::SpatialPhoto)
            input->setImage3DFormat(*format);
        if (const auto format = parameters.outputImage3DFormat()) {
            const bool twoView =
                input->image3DFormat() == Image3DFormat::SpatialPhoto || *format == Image3DFormat::SpatialPhoto;
            output->setImage3DFormat(twoView ? *format : input->image3DFormat());
        }
        if (const auto compress = parameters.outputImageCompressFormat())
            output->setImageCompressFormat(*compress);
        if (const auto swap = parameters.outputImageSwapLeftRightEyes())
            output->setSwapLeftRightEyes(*swap);
    }
}

// Counts both groups and wants at least one two-view task and no other. Two MV-HEVC tasks and one
// hsbs task give 2 and 1, hence false; an empty list, or one of null entries only, gives 0 and 0,
// also false. A task with neither a video nor an image input counts among the others.
bool BatchModifyTranscodingParamModel::isAllTwoView(const QList<TranscodingTaskModel*>& tasks) {
    int twoView = 0;
    int others = 0;
    for (TranscodingTaskModel* task : tasks) {
        if (!task)
            continue;
        bool isTwoView = false;
        if (const auto video = task->videoInput())
            isTwoView = video->format() == Video3DFormat::mvhevc;
        else if (const auto image = task->imageInput())
            isTwoView = image->image3DFormat() == Image3DFormat::SpatialPhoto;
        (isTwoView ? twoView : others) += 1;
    }
    return twoView >= 1 && others == 0;
}

}  // namespace lumo

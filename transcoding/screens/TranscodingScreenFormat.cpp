/*
 * Thin adapter that lets QML call the C++ rules for rings, badges, check boxes and the export
 * card. It holds no state: each call converts its arguments, delegates to the class that owns the
 * rule and returns a plain value or map.
 */
#include "screens/TranscodingScreenFormat.h"

#include "screens/CircleProgressState.h"
#include "screens/ExportCardState.h"
#include "screens/TaskRowDuration.h"
#include "screens/TranscodingListScreenModel.h"
#include "task/TranscodingStatus.h"

namespace lumo {

QString TranscodingScreenFormat::ringContent(const QString& statusName) const {
    // Finds the status by comparing names, as QML passes text and not the enum. A status left out
    // of this list would be drawn like none.
    for (TranscodingStatus status : {TranscodingStatus::none, TranscodingStatus::notSupported, TranscodingStatus::ready,
                                     TranscodingStatus::transcoding, TranscodingStatus::failed,
                                     TranscodingStatus::success}) {
        if (transcodingStatus::name(status) == statusName)
            return CircleProgressState::contentName(status);
    }
    return CircleProgressState::contentName(TranscodingStatus::none);
}

double TranscodingScreenFormat::arcFraction(float progress) const {
    return CircleProgressState::arcFraction(progress);
}

QString TranscodingScreenFormat::durationText(double seconds) const {
    return TaskRowDuration::fromSeconds(seconds);
}

double TranscodingScreenFormat::checkboxHeight(double labelHeight) const {
    return TranscodingListScreenModel::checkboxHeight(labelHeight);
}

QVariantMap TranscodingScreenFormat::exportCard(bool downloadingModel, bool loadingModel, bool videoBatch,
                                                float progress, int index, int count) const {
    ExportCardState::Inputs inputs;
    inputs.downloadingModel = downloadingModel;
    inputs.loadingModel = loadingModel;
    inputs.videoBatch = videoBatch;
    inputs.progress = progress;
    inputs.index = index;
    inputs.count = count;
    const ExportCardState card = ExportCardState::forBatch(inputs);
    // The keys match those of TranscodingListScreenModel::card, so a layout can read either map; a
    // key renamed in one place must be renamed in the other.
    return {{QStringLiteral("title"), card.title()},
            {QStringLiteral("counter"), card.counterText()},
            {QStringLiteral("showTips"), card.showTips()},
            {QStringLiteral("progress"), static_cast<double>(card.progress())},
            {QStringLiteral("percent"), card.percentText()}};
}

}  // namespace lumo

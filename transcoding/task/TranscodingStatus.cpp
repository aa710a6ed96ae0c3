/*
 * Turns a conversion status into the fixed, untranslated text that the task model's status
 * property hands to QML.
 */
#include "task/TranscodingStatus.h"

namespace lumo::transcodingStatus {

QString name(TranscodingStatus status) {
    switch (status) {
    case TranscodingStatus::none: return QStringLiteral("none");
    case TranscodingStatus::notSupported: return QStringLiteral("notSupported");
    case TranscodingStatus::ready: return QStringLiteral("ready");
    case TranscodingStatus::transcoding: return QStringLiteral("transcoding");
    case TranscodingStatus::failed: return QStringLiteral("failed");
    case TranscodingStatus::success: return QStringLiteral("success");
    }
    // Reached only by a value outside the enumerators, which then reads as none.
    return QStringLiteral("none");
}

}  // namespace lumo::transcodingStatus

/*
 * Maps a task's status and progress to what its ring draws; contentName() goes through content(),
 * so the name and the drawing cannot disagree.
 */
#include "screens/CircleProgressState.h"

#include <algorithm>
#include <cmath>

namespace lumo {

CircleProgressState::Content CircleProgressState::content(TranscodingStatus status) {
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added status.
    switch (status) {
    case TranscodingStatus::success:
        return Content::tick;
    case TranscodingStatus::failed:
        return Content::cross;
    case TranscodingStatus::transcoding:
        return Content::arc;
    case TranscodingStatus::none:
    case TranscodingStatus::notSupported:
    case TranscodingStatus::ready:
        break;
    }
    return Content::nothing;
}

QString CircleProgressState::contentName(TranscodingStatus status) {
    switch (content(status)) {
    case Content::tick:
        return QStringLiteral("tick");
    case Content::cross:
        return QStringLiteral("cross");
    case Content::arc:
        return QStringLiteral("arc");
    case Content::nothing:
        break;
    }
    return QStringLiteral("nothing");
}

double CircleProgressState::arcFraction(float progress) {
    // Tested apart because clamping compares, and comparisons with NaN are false, so NaN would
    // pass through.
    if (std::isnan(progress))
        return 0.0;
    return std::clamp(static_cast<double>(progress), 0.0, 1.0);
}

}  // namespace lumo

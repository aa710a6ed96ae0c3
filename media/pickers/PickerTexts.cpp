/*
 * Composes the picking grid's texts: the words go through localized(), while counts and durations
 * are formatted here with fixed patterns.
 */
#include "pickers/PickerTexts.h"

#include "vocabulary/Localized.h"

#include <cmath>

namespace lumo {

QString PickerTexts::addText(int count) {
    return localized("Add") + QStringLiteral("(%1)").arg(count);
}

QString PickerTexts::durationText(double seconds) {
    // The upper bound keeps the value within long long, as the cast below is undefined for one out
    // of its range.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15)
        return {};
    const auto t = static_cast<long long>(seconds);
    // 59.9 gives 0:59, 3599 gives 59:59 and 3661 gives 1:01:01.
    if (t < 3600)
        return QString::asprintf("%lld:%02lld", t / 60, t % 60);
    return QString::asprintf("%lld:%02lld:%02lld", t / 3600, (t % 3600) / 60, t % 60);
}

QString PickerTexts::emptyStateText(std::optional<PickerFilter> matching) {
    if (matching == PickerFilter::images)
        return localized("No Spatial Photos");
    if (matching == PickerFilter::videos)
        return localized("No Spatial Videos");
    return localized("No Spatial Photos or Videos");
}

QString PickerTexts::selectAllText(bool allSelected) {
    return localized(allSelected ? "Deselect All" : "Select All");
}

QString PickerTexts::openingText() { return localized("Opening the photo library\u2026"); }

QString PickerTexts::openingFailedText(const QString& reason) {
    // The reason is put in after the lookup, so the looked-up text stays constant.
    return localized("The photo library cannot be opened: %1").arg(reason);
}

}  // namespace lumo

/*
 * Chooses the heading, counter and tip for the export card from a batch's state, and formats the
 * counter and percentage as text.
 */
#include "screens/ExportCardState.h"

#include "format/NumberFormatting.h"

#include <utility>

namespace lumo {

ExportCardState::ExportCardState(float progress, QString title, bool showTips, std::optional<int> index,
                                 std::optional<int> count)
    : m_progress(progress), m_title(std::move(title)), m_showTips(showTips), m_index(index), m_count(count) {}

// The order of the tests sets the precedence when both model flags are on. Leaving out index and
// count is what empties the counter.
ExportCardState ExportCardState::forBatch(const Inputs& inputs) {
    if (inputs.downloadingModel)
        return ExportCardState(inputs.progress, downloadingTitle(), inputs.videoBatch, std::nullopt, std::nullopt);
    if (inputs.loadingModel)
        return ExportCardState(inputs.progress, loadingTitle(), inputs.videoBatch, std::nullopt, std::nullopt);
    return ExportCardState(inputs.progress, exportingTitle(), inputs.videoBatch, inputs.index, inputs.count);
}

QString ExportCardState::counterText() const {
    if (!m_index || !m_count)
        return QString();
    // Widened before adding 1, so the largest int index cannot overflow.
    return QStringLiteral("%1/%2").arg(static_cast<qlonglong>(*m_index) + 1).arg(static_cast<qlonglong>(*m_count));
}

QString ExportCardState::percentText(const QLocale& locale) const {
    return lumo::percentText(m_progress, 1, locale);
}

}  // namespace lumo

/*
 * Derives the button's symbols from one stored mode number, so a single signal covers all its
 * properties.
 */
#include "player/PreviewModeView.h"

#include "player/PreviewMode.h"

namespace lumo {

void PreviewModeView::setPreviewMode(int previewMode) {
    // Normalised before the comparison: writing 7 while the mode is 0 becomes 0 and emits nothing.
    previewMode = int(previewModeFromInt(previewMode));
    if (m_previewMode == previewMode)
        return;
    m_previewMode = previewMode;
    emit previewModeChanged();
}

QString PreviewModeView::symbolName() const {
    return showsEyes() ? QStringLiteral("rectangle.split.2x1.fill") : QStringLiteral("rectangle");
}

bool PreviewModeView::showsEyes() const {
    return previewModeFromInt(m_previewMode) != PreviewMode::normal;
}

// In normal mode both eye symbols read "right", so the pair has meaning only while showsEyes is
// true.
QString PreviewModeView::firstEyeSymbol() const {
    return previewModeFromInt(m_previewMode) == PreviewMode::crossEyed ? QStringLiteral("left") : QStringLiteral("right");
}

QString PreviewModeView::secondEyeSymbol() const {
    return previewModeFromInt(m_previewMode) == PreviewMode::parallelEyed ? QStringLiteral("left")
                                                                          : QStringLiteral("right");
}

}  // namespace lumo

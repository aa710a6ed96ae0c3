/*
 * Looks up a scroll view by its track id after the modifier appears and hands it out in a WeakRef
 * through scrollRef. componentComplete() and itemChange() notice the appearance, appeared() starts
 * a one-shot timer, and lookUp() searches the application's first window. m_shown remembers the
 * last state, so that one appearance starts one lookup.
 */
#include "scroll/ScrollTrackModifier.h"

#include "system/ApplicationWindows.h"
#include "scroll/ScrollViewSearch.h"

#include <QQuickWindow>
#include <QTimer>

namespace lumo {

ScrollTrackModifier::ScrollTrackModifier(QQuickItem* parent) : QQuickItem(parent) {}

void ScrollTrackModifier::setTrackId(const QString& id) {
    if (id == m_trackId)
        return;
    m_trackId = id;
    emit trackIdChanged();
}

void ScrollTrackModifier::setScrollRef(WeakRef* box) {
    m_scrollRef = box;
    emit scrollRefChanged();
}

QQuickItem* ScrollTrackModifier::searchRoot(QQuickWindow* window) {
    if (!window || !window->contentItem())
        return nullptr;
    const QList<QQuickItem*> children = window->contentItem()->childItems();
    // Goes from the last child to the first, because later siblings are drawn above earlier ones
    // at equal z.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QQuickItem* child = *it;
        if (child->isVisible() && !child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

QQuickItem* ScrollTrackModifier::lookUp() {
    QQuickItem* root = searchRoot(ApplicationWindows::firstWindow());
    QQuickItem* found = root ? ScrollViewSearch::findScrollView(root, m_trackId, QString::fromLatin1(ScrollViewSearch::kScrollViewClass))
                             : nullptr;
    WeakRef* box = m_scrollRef;
    if (found) {
        // Only a box whose parent is this modifier is deleted; one supplied from elsewhere stays
        // with its owner.
        if (box && box->parent() == this)
            box->deleteLater();  // a box this modifier made earlier
        box = new WeakRef(found, this);
    }
    // The box is written back whether or not the lookup found anything.
    setScrollRef(box);
    emit lookupFinished(found != nullptr);
    return found;
}

void ScrollTrackModifier::componentComplete() {
    QQuickItem::componentComplete();
    if (isVisible() && window())
        appeared();
}

void ScrollTrackModifier::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Changes during creation are skipped; componentComplete() makes the check once the properties
    // are set.
    if (!isComponentComplete())
        return;
    const bool shown = isVisible() && window();
    // Visibility and window can arrive in either order, so both changes are tested against the
    // combined state. Hiding clears m_shown below, and showing again starts a new lookup.
    if ((change == ItemVisibleHasChanged || change == ItemSceneChange) && shown && !m_shown)
        appeared();
    m_shown = shown;
}

void ScrollTrackModifier::appeared() {
    // Also needed for the call from componentComplete(), which does not pass through the
    // assignment in itemChange().
    m_shown = true;
    QPointer<ScrollTrackModifier> guard(this);
    QTimer::singleShot(kLookupDelayMs, this, [guard] {
        if (guard)
            guard->lookUp();
    });
}

}  // namespace lumo

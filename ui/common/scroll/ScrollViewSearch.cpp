/*
 * Walks a Qt Quick item tree to find, list or tag scroll views. The finders share search(), giving
 * it a test whose verdict says whether to return the item, descend into its children or drop its
 * subtree; the listing functions use collect(), which prunes nothing. claimScrollView() builds on
 * findScrollView() and writes the tag that later searches match, so its result depends on earlier
 * claims.
 */
#include "scroll/ScrollViewSearch.h"

#include "system/ApplicationWindows.h"
#include "scroll/ScrollTag.h"

#include "media/Log.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <functional>

namespace lumo {
namespace {

enum class Verdict {
    Unset = 0,
    Search,  // not it: go on with the children
    Found,   // the result
    Stop,    // passes the test but has the wrong type: nothing in this subtree
};

// A Stop ends just this subtree: the null goes back to the parent's loop, which continues with the
// next sibling.
QQuickItem* search(QQuickItem* item, const std::function<Verdict(QQuickItem*)>& test) {
    if (!item)
        return nullptr;
    switch (test(item)) {
    case Verdict::Found: return item;
    case Verdict::Stop: return nullptr;
    case Verdict::Search:
    case Verdict::Unset: break;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = search(child, test))
            return found;
    }
    return nullptr;
}

// Descends into items that passed as well, so a scroll view nested in another is listed after its
// container.
void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& passes, QList<QQuickItem*>& into) {
    if (!item)
        return;
    if (passes(item))
        into << item;
    for (QQuickItem* child : item->childItems())
        collect(child, passes, into);
}

// The text holds the whole class chain, so a ListView also passes when className is
// QQuickFlickable.
bool descriptionTest(const QQuickItem* item, const QString& className) {
    const QString text = ScrollViewSearch::description(item);
    return text.contains(QLatin1String(ScrollViewSearch::kFrameworkName)) && text.contains(className);
}

}  // namespace

QString ScrollViewSearch::description(const QQuickItem* item) {
    if (!item)
        return {};
    QStringList classes;
    for (const QMetaObject* meta = item->metaObject(); meta && meta != &QObject::staticMetaObject; meta = meta->superClass())
        classes << QString::fromLatin1(meta->className());
    QString text = classes.join(QStringLiteral(" : "));
    if (!item->objectName().isEmpty())
        text += QStringLiteral(" \"") + item->objectName() + QLatin1Char('"');
    return text;
}

bool ScrollViewSearch::isScrollView(const QQuickItem* item) {
    return item && item->inherits(kScrollViewClass);
}

bool ScrollViewSearch::isCollectionView(const QQuickItem* item) {
    return item && item->inherits(kCollectionViewClass);
}

bool ScrollViewSearch::hasVisibleThirdAncestor(const QQuickItem* item) {
    const QQuickItem* ancestor = item;
    // Three steps up from the item; with fewer than three ancestors the pointer turns null and the
    // answer is false.
    for (int level = 0; level < 3 && ancestor; ++level)
        ancestor = ancestor->parentItem();
    return ancestor && ancestor->isVisible();
}

QList<QQuickItem*> ScrollViewSearch::allScrollViews(QQuickItem* root) {
    QList<QQuickItem*> found;
    collect(
        root,
        [](QQuickItem* item) { return isScrollView(item) && description(item).contains(QLatin1String(kScrollViewClass)); },
        found);
    return found;
}

QList<QQuickItem*> ScrollViewSearch::allCollectionViews(QQuickItem* root) {
    QList<QQuickItem*> found;
    collect(root, [](QQuickItem* item) { return isCollectionView(item); }, found);
    return found;
}

QQuickItem* ScrollViewSearch::findScrollView(QQuickItem* root, int viewTag, const QString& className) {
    return search(root, [&](QQuickItem* item) {
        if (!descriptionTest(item, className))
            return Verdict::Search;
        const ScrollTag* tags = ScrollTag::of(item);
        // An item without a ScrollTag counts as tag 0, which is how claimScrollView() finds
        // unclaimed views.
        if ((tags ? tags->tag() : 0) != viewTag)
            return Verdict::Search;
        return isScrollView(item) ? Verdict::Found : Verdict::Stop;
    });
}

QQuickItem* ScrollViewSearch::findScrollView(QQuickItem* root, const QString& activityTag, const QString& className) {
    return search(root, [&](QQuickItem* item) {
        if (!descriptionTest(item, className))
            return Verdict::Search;
        const ScrollTag* tags = ScrollTag::of(item);
        // An empty tag on the item is rejected first, so searching for an empty activityTag finds
        // nothing.
        if (!tags || tags->activityTag().isEmpty() || tags->activityTag() != activityTag)
            return Verdict::Search;
        if (!hasVisibleThirdAncestor(item))
            return Verdict::Search;
        return isScrollView(item) ? Verdict::Found : Verdict::Stop;
    });
}

QQuickItem* ScrollViewSearch::findCollectionView(QQuickItem* root, double width, const QString& className) {
    return search(root, [&](QQuickItem* item) {
        // Width is compared without tolerance, and a mismatch still lets the children be searched.
        if (!descriptionTest(item, className) || item->width() != width || !hasVisibleThirdAncestor(item))
            return Verdict::Search;
        return isCollectionView(item) ? Verdict::Found : Verdict::Stop;
    });
}

// Untagged views go first, so repeated calls with one tag spread it: given two untagged views,
// claiming 5 three times returns the first, then the second, then the first again.
QQuickItem* ScrollViewSearch::claimScrollView(QQuickItem* root, int tag) {
    const QString className = QString::fromLatin1(kScrollViewClass);
    if (QQuickItem* untagged = findScrollView(root, 0, className)) {
        logLine("index:%s", qPrintable(description(untagged)));
        ScrollTag::of(untagged, true)->setTag(tag);
        return untagged;
    }
    return findScrollView(root, tag, className);
}

QQuickItem* ScrollViewSearch::claimScrollView(int tag) {
    QQuickWindow* window = nullptr;
    // focusWindow() needs a QGuiApplication; a focus window that is not a QQuickWindow casts to
    // null and leads to the first window as well.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    if (!window)
        window = ApplicationWindows::firstWindow();
    if (!window)
        return nullptr;
    return claimScrollView(window->contentItem(), tag);
}

}  // namespace lumo

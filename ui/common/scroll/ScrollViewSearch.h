#pragma once

#include <QList>
#include <QString>

class QQuickItem;

namespace lumo {

// Searches of a Qt Quick item tree for the scroll views (Flickables) and
// collection views (ListView, GridView) behind a screen. Every search is
// pre-order and depth-first: an item is tested before its children, children
// in childItems() order, each subtree completely before the next.
//
// The description test: an item belongs to Qt Quick when its description()
// contains "QQuick" and the class-name argument (both case-sensitive).
// A finder returns the first item that passes; an item that passes the test
// but is not of the finder's result type yields nothing for its subtree,
// whose children are then not searched.
class ScrollViewSearch {
public:
    static constexpr const char* kFrameworkName = "QQuick";
    static constexpr const char* kScrollViewClass = "QQuickFlickable";
    static constexpr const char* kCollectionViewClass = "QQuickItemView";

    // The item's class and the classes it derives from (QObject left out),
    // then its object name when it has one, e.g.
    // "QQuickListView : QQuickItemView : QQuickFlickable : QQuickItem \"grid\"".
    static QString description(const QQuickItem* item);
    static bool isScrollView(const QQuickItem* item);
    static bool isCollectionView(const QQuickItem* item);

    // Every scroll view (Flickable, ListView, GridView ...), receiver first.
    static QList<QQuickItem*> allScrollViews(QQuickItem* root);
    // Every collection view, receiver first.
    static QList<QQuickItem*> allCollectionViews(QQuickItem* root);

    // The first item passing the description test whose ScrollTag.tag is
    // `viewTag` (untagged items have tag 0), as a scroll view.
    static QQuickItem* findScrollView(QQuickItem* root, int viewTag, const QString& className);
    // The first item passing the description test whose
    // ScrollTag.activityTag is `activityTag` and whose third ancestor exists
    // and is visible, as a scroll view.
    static QQuickItem* findScrollView(QQuickItem* root, const QString& activityTag, const QString& className);
    // The first item passing the description test whose width equals `width`
    // exactly and whose third ancestor exists and is visible, as a collection
    // view.
    static QQuickItem* findCollectionView(QQuickItem* root, double width, const QString& className);

    // Claims the first untagged scroll view of the active window (else the
    // first window) by giving it `tag`, writing "index:" and its description
    // to the console; when none is untagged, the first view carrying `tag`.
    // nullptr without a window or a match.
    static QQuickItem* claimScrollView(int tag);
    // As claimScrollView(), under `root`.
    static QQuickItem* claimScrollView(QQuickItem* root, int tag);

    // The third ancestor (parent of parent of parent) exists and is visible.
    static bool hasVisibleThirdAncestor(const QQuickItem* item);
};

}  // namespace lumo

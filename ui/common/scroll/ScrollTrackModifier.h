#pragma once

#include "system/WeakRef.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Gives a screen a weak handle on a scroll view it tagged
// (ScrollTag.activityTag) without owning it. A tenth of a second after the
// modifier appears, it searches the topmost root item of the application's
// first window (ScrollViewSearch, class "QQuickFlickable") for the scroll view
// carrying `trackId`, and on success puts a new WeakRef holding it into
// `scrollRef`; otherwise `scrollRef` keeps the box it had. Each appearance
// runs one lookup.
//
//   Flickable { id: grid; ScrollTag.activityTag: "photoGrid" }
//   ScrollTrackModifier { trackId: "photoGrid"; onScrollRefChanged: ... }
class ScrollTrackModifier : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(lumo::WeakRef* scrollRef READ scrollRef WRITE setScrollRef NOTIFY scrollRefChanged)
public:
    static constexpr int kLookupDelayMs = 100;

    explicit ScrollTrackModifier(QQuickItem* parent = nullptr);

    QString trackId() const { return m_trackId; }
    void setTrackId(const QString& id);
    WeakRef* scrollRef() const { return m_scrollRef; }
    void setScrollRef(WeakRef* box);

    // The lookup, at once: returns the scroll view found, or nullptr.
    Q_INVOKABLE QQuickItem* lookUp();
    // The root item searched: the last visible child of the window's content
    // item, leaving out the Controls overlay (popups); nullptr without one.
    static QQuickItem* searchRoot(QQuickWindow* window);

signals:
    void trackIdChanged();
    void scrollRefChanged();
    // After each lookup: whether a scroll view was found.
    void lookupFinished(bool found);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void appeared();

    QString m_trackId;
    QPointer<WeakRef> m_scrollRef;
    bool m_shown = false;
};

}  // namespace lumo

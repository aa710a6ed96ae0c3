import QtQuick
import Lumo.UI
import QtQuick.Controls

// A scroll view that reports where its content is: scrollOffsetChanged(offset)
// carries the content's top-left corner relative to the view, (0, 0) at rest
// and negative as the content moves up or left. It declares the coordinate
// space "ScrollViewOrigin", so a ScrollOffsetTracker inside can measure
// against it too.
Flickable {
    id: view

    // Qt.Vertical, Qt.Horizontal, or both.
    property int axes: Qt.Vertical
    property bool showsIndicators: true
    default property alias content: holder.data
    readonly property point offset: tracker.offset

    signal scrollOffsetChanged(point offset)

    ScrollTag.coordinateSpace: "ScrollViewOrigin"
    clip: true
    contentWidth: (axes & Qt.Horizontal) ? holder.childrenRect.width : width
    contentHeight: (axes & Qt.Vertical) ? holder.childrenRect.height : height
    flickableDirection: (axes & Qt.Horizontal) && (axes & Qt.Vertical) ? Flickable.HorizontalAndVerticalFlick
                        : (axes & Qt.Horizontal) ? Flickable.HorizontalFlick : Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds

    readonly property scrollViewConfig config: ScrollViewConfigFactory.forAxes(axes, showsIndicators)
    ScrollBar.vertical: ScrollBar {
        policy: view.config.showsVerticalIndicator ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }
    ScrollBar.horizontal: ScrollBar {
        policy: view.config.showsHorizontalIndicator ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    Item {
        id: holder
        objectName: "trackScrollContent"
        width: view.contentWidth
        height: view.contentHeight
    }

    ScrollOffsetTracker {
        id: tracker
        content: holder
        onOffsetChanged: offset => view.scrollOffsetChanged(offset)
    }
}

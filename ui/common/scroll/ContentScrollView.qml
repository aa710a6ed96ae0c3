import QtQuick
import QtQuick.Controls
import Lumo.UI

// A scroll view made directly from its content and a configuration: either
// from its directions (`axes`, `showsIndicators`, the indicator rule of
// ScrollViewConfig.forAxes) or from a whole `config`, used unchanged. The
// content is centred horizontally and vertically while it is smaller than the
// view. Declare a TrackableScrollView inside the content to follow which
// scroll view contains it.
Flickable {
    id: view

    // Qt.Vertical, Qt.Horizontal, or both.
    property int axes: Qt.Vertical
    property bool showsIndicators: true
    property scrollViewConfig config: ScrollViewConfigFactory.forAxes(axes, showsIndicators)
    default property alias content: holder.data

    clip: true
    contentWidth: Math.max(width, holder.childrenRect.width)
    contentHeight: Math.max(height, holder.childrenRect.height)
    flickableDirection: (axes & Qt.Horizontal) && (axes & Qt.Vertical) ? Flickable.HorizontalAndVerticalFlick
                        : (axes & Qt.Horizontal) ? Flickable.HorizontalFlick : Flickable.VerticalFlick

    ScrollBar.vertical: ScrollBar {
        objectName: "contentScrollVerticalIndicator"
        policy: view.config.showsVerticalIndicator ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }
    ScrollBar.horizontal: ScrollBar {
        objectName: "contentScrollHorizontalIndicator"
        policy: view.config.showsHorizontalIndicator ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    Item {
        id: holder
        objectName: "contentScrollContent"
        width: childrenRect.width
        height: childrenRect.height
        x: Math.max(0, (view.width - width) / 2)
        y: Math.max(0, (view.height - height) / 2)
    }
}

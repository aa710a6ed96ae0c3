import QtQuick
import Lumo.App

// A picture a little wider than its place, shifted by the attitude of the
// device (ParallaxImageModel): at rest the overflow is shared on both sides.
Item {
    id: view
    property alias source: picture.source
    readonly property bool loaded: picture.status === Image.Ready
    property ParallaxImageModel motion: ParallaxImageModel {}

    implicitHeight: picture.height

    Image {
        id: picture
        objectName: "parallaxPicture"
        x: view.motion.offsetX
        y: view.motion.offsetY
        width: view.width + view.motion.overflow
        height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
        fillMode: Image.PreserveAspectFit
        asynchronous: false
        cache: true

        // The picture's lower part fades into the black below it, so the
        // banner has no hard lower edge.
        Rectangle {
            objectName: "bannerFade"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.height * 0.4
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "black" }
            }
        }
    }
}

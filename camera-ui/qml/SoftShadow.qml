import QtQuick
import Qt5Compat.GraphicalEffects
import Lumo.Camera

// Black at 33 % (unless given another colour) around an item's drawing, `blurRadius` points soft (the
// Gaussian's deviation), not moved. Used as a layer effect.
DropShadow {
    property real blurRadius: 1
    readonly property var kernel: ShadowKernel.gaussianKernel(blurRadius)
    radius: kernel.radius
    samples: kernel.samples
    color: Qt.rgba(0, 0, 0, 0.33)
    horizontalOffset: 0
    verticalOffset: 0
    transparentBorder: true
}

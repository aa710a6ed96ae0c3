import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    objectName: "rootWindow"
    width: 390
    height: 844
    visible: true
    title: "Lumo Stereo Shooter"
    color: "#000000"
}

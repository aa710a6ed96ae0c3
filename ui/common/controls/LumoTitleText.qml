import QtQuick
import Lumo.UI

// A title: the semibold preset 24 (scaled for the window's height) in the
// theme's first fill colour.
Text {
    font: FontDefine.semibold(24, Window.height > 0 ? Window.height : ScreenMetrics.mainScreenHeight())
    color: ThemeColor.themeFill1
}

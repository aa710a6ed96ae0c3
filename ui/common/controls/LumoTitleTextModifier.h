#pragma once

#include <QColor>
#include <QFont>

namespace lumo {

// The title text style: a font and a colour a title label takes
// (FontDefine::titleTextStyle(); LumoTitleText.qml in QML).
struct LumoTitleTextModifier {
    QFont font;
    QColor color;
};

}  // namespace lumo

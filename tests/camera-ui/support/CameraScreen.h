#pragma once

#include "ui/support/QmlScreen.h"

namespace lumo::test {

// A QmlScreen that also imports Lumo.Camera.
class CameraScreen : public QmlScreen {
public:
    explicit CameraScreen(const QByteArray& qml, QSize size = QSize(390, 844), const QVariantMap& properties = {})
        : QmlScreen(qml, size, properties, "import Lumo.Camera") {}
};

}  // namespace lumo::test

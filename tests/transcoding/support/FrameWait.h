#pragma once

#include "transcoding/support/Patience.h"

#include <QObject>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace lumo::test {

// Waits until `window` has drawn `frames` frames after this call, so that
// whatever the last change set going (bindings, layouts, queued calls, the
// first steps of an animation) has reached the screen. Two by default: a
// frame already under way when the call came may not hold the change yet.
inline bool waitForFrames(QQuickWindow* window, int frames = 2) {
    auto drawn = std::make_shared<int>(0);
    const QMetaObject::Connection connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [drawn] { ++*drawn; }, Qt::QueuedConnection);
    bool reached = true;
    for (int frame = 1; frame <= frames && reached; ++frame) {
        window->update();
        reached = QTest::qWaitFor([&] { return *drawn >= frame; }, kHangMs);
    }
    QObject::disconnect(connection);
    return reached;
}

}  // namespace lumo::test

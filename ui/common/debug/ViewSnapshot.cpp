#include "debug/ViewSnapshot.h"

#include "system/MainThread.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <cmath>
#include <memory>

namespace lumo {

void ViewSnapshot::snapshot(QQuickItem* item, Completion completion) {
    if (!completion)
        return;
    QSharedPointer<QQuickItemGrabResult> result;
    double scale = 1.0;
    if (item && item->window() && item->width() > 0 && item->height() > 0) {
        scale = item->window()->effectiveDevicePixelRatio();
        const QSize pixels(static_cast<int>(std::ceil(item->width() * scale)), static_cast<int>(std::ceil(item->height() * scale)));
        result = item->grabToImage(pixels);
    }
    if (!result) {
        MainThread::post([completion = std::move(completion)] { completion(QImage()); });
        return;
    }
    // The grab result must live until ready() is delivered: the connection
    // holds it, lets go of it once called, and the event loop drops the last
    // reference after the signal has returned.
    QQuickItemGrabResult* grab = result.data();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(grab, &QQuickItemGrabResult::ready, grab,
                                   [result, scale, connection, completion = std::move(completion)]() {
                                       QImage image = result->image();
                                       if (!image.isNull())
                                           image.setDevicePixelRatio(scale);
                                       MainThread::post([result] {});
                                       QObject::disconnect(*connection);
                                       completion(image);
                                   });
}

}  // namespace lumo

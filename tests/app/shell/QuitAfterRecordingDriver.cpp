// The application as its main starts it, walked the way a user quits right
// after a recording: it opens in the camera, the record button is pressed,
// pressed again once two seconds of movie are in, and the window is closed
// at once. Exit code 3 when the camera never became ready to record.

#include "screen/CameraView.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_CameraPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

namespace {

using lumo::CameraView;

QQuickItem* visibleItem(QQuickWindow* window, const char* objectName) {
    for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>(QLatin1String(objectName)))
        if (item->isVisible() && item->isEnabled() && item->width() > 0)
            return item;
    return nullptr;
}

void pressAtCentre(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

void say(const char* line) {
    std::printf("driver: %s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    return lumo::LumoStereoShooterApp::main(argc, argv, [](QQuickWindow* window) {
        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, window, [window, timer, clock, stage = 0]() mutable {
            const QList<CameraView*> views = window->findChildren<CameraView*>();
            CameraView* view = views.isEmpty() ? nullptr : views.front();
            QQuickItem* record = visibleItem(window, "recordButton");
            if (stage == 0) {
                if (view && record && view->session().isSessionRunning() && view->isAppeared() &&
                    !view->cameraInfo()->isUpdatingSettings() && !view->cameraInfo()->isBusy()) {
                    pressAtCentre(window, record);
                    say("record pressed");
                    stage = 1;
                } else if (clock->elapsed() > 90000) {
                    say("the camera never became ready to record");
                    timer->stop();
                    QCoreApplication::exit(3);
                }
                return;
            }
            if (view && record && view->cameraInfo()->isRecording() && view->cameraInfo()->duration() >= 2000) {
                pressAtCentre(window, record);
                window->close();
                say("stop pressed and the window closed");
                timer->stop();
            } else if (clock->elapsed() > 180000) {
                say("the recording never ran");
                timer->stop();
                QCoreApplication::exit(4);
            }
        });
        timer->start();
    });
}

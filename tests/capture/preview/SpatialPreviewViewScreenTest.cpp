// The camera preview on screen: a window with the preview item fed by a
// session on the synthetic stereo camera in real time; the window shows the
// narrower camera, and its frame counter moves on.

#include "camera/SyntheticScene.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "capture/support/CaptureTestSupport.h"
#include "preview/CaptureVideoPreviewLayer.h"
#include "preview/PreviewTypes.h"
#include "preview/PreviewView.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "session/CameraSessionManager.h"
#include "settings/SettingsModel.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace lumo {
namespace {

// Grabs the pixels a window painted and reads back which camera, eye and frame number the
// synthetic scene drew there. The first test uses this at the far end of the chain: frames go from
// the synthetic backend through the session manager into the view's display layer, and the grab
// shows what arrived. The other two need no camera: one checks the layers behind both views and
// their readiness, the other creates both items from QML. Grabs are converted to 32-bit RGB first,
// because the scene reader gets raw bytes and a row stride.
SyntheticScene::Identity identify(const QImage& grab) {
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    return SyntheticScene::identify(image.constBits(), image.width(), image.height(), size_t(image.bytesPerLine()));
}

TEST(SpatialPreviewViewScreen, ShowsTheNarrowerCameraWithAnAdvancingCounter) {
    // Declared first and so destroyed last: the override covers the life of the view, the backend
    // and the manager.
    test::ScopedMachineIdentifier machine("iPhone16,2");
    QQuickWindow window;
    window.resize(640, 360);
    auto* view = new SpatialPreviewView(window.contentItem());
    view->setSize(QSizeF(640, 360));
    // The window is 16:9, so a 1920 by 1080 picture fills it at a third of its size with nothing
    // cut off.
    view->displayLayer()->setVideoGravity(SampleBufferDisplayLayer::VideoGravity::resizeAspectFill);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangMs));

    auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
    model->setIs2D(false);
    model->setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    model->setMode(CameraMode::video);
    model->setPreviewResolution(CameraResolution::res_1080);
    model->setFps(CameraFPS::fps_30);
    model->setVideoStabilization(false);
    model->setVideoHDR(false);
    auto backend = std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
    // The model is moved away here, so its settings have to be made above this line.
    CameraSessionManager manager(backend, std::move(model));
    manager.setAuthorization([] { return true; });
    manager.setPreviewLayer(view->displayLayer());
    bool ready = false;
    // An ASSERT inside a lambda leaves just the lambda. A failed setup therefore never sets ready,
    // and the wait below runs out.
    manager.setupCamera([&](Status status) {
        ASSERT_TRUE(status.ok());
        manager.startRunning([&] { ready = true; });
    });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ready && view->displayLayer()->shownFrameCount() >= 3; }, test::kHangMs));

    const auto first = identify(window.grabWindow());
    EXPECT_EQ(first.camera, CaptureDeviceType::builtInWideAngleCamera);
    EXPECT_EQ(first.eye, StereoView::Right) << "the narrower camera's blue stripes";
    // A negative number here would let the later "greater than" check pass without any progress.
    ASSERT_GE(first.frame, 0);
    const int64_t shown = view->displayLayer()->shownFrameCount();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->displayLayer()->shownFrameCount() >= shown + 5; }, test::kHangMs));
    const auto later = identify(window.grabWindow());
    EXPECT_EQ(later.camera, CaptureDeviceType::builtInWideAngleCamera);
    EXPECT_GT(later.frame, first.frame);

    // A flush empties the view.
    bool stopped = false;
    // The camera stops before the flush; a frame still arriving afterwards would fill the view
    // again.
    manager.stopRunning([&] { stopped = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, test::kHangMs));
    view->flush();
    // There is no condition to poll for an emptied view, so the event loop gets a fixed time to
    // redraw.
    QTest::qWait(50);
    EXPECT_FALSE(identify(window.grabWindow()).camera.has_value());
}

TEST(SpatialPreviewViewScreen, ThePreviewViewsLayersAndTheirHdrFlag) {
    SpatialPreviewView spatial;
    EXPECT_TRUE(spatial.displayLayer());
    EXPECT_EQ(spatial.displayLayer(), spatial.layer());
    EXPECT_TRUE(spatial.isReadyForMoreMediaData());
    spatial.setWantsExtendedDynamicRangeContent(true);
    EXPECT_TRUE(spatial.displayLayer()->wantsExtendedDynamicRangeContent());
    PreviewView preview;
    // The view draws a capture preview layer (not a plain display layer).
    ASSERT_NE(std::dynamic_pointer_cast<CaptureVideoPreviewLayer>(preview.layer()), nullptr);
    const std::shared_ptr<CaptureVideoPreviewLayer> videoLayer = preview.videoPreviewLayer();
    ASSERT_TRUE(videoLayer);
    // A layer nobody draws fills up and then says so; frames given to the
    // preview layer are the view's own.
    for (int i = 0; i < SampleBufferDisplayLayer::kMaxQueuedFrames; ++i)
        videoLayer->enqueue(SampleBuffer::makeWithImage(
            SyntheticScene::paint(64, 36, SyntheticScene::Role::narrower, CaptureDeviceType::builtInWideAngleCamera, i),
            {}));
    // Exactly kMaxQueuedFrames went in, so readiness must end at the limit itself, not one frame
    // past it.
    EXPECT_FALSE(preview.isReadyForMoreMediaData());
    preview.flush();
    EXPECT_TRUE(preview.isReadyForMoreMediaData());
}

TEST(SpatialPreviewViewScreen, TheItemsLoadFromQml) {
    // Registration comes before the component is compiled, or the Lumo.Capture import would not
    // resolve.
    PreviewTypes::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Lumo.Capture 1.0\nItem { SpatialPreviewView { objectName: \"spatial\" }"
                      " PreviewView { objectName: \"plain\" } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* spatial = root->findChild<SpatialPreviewView*>("spatial");
    ASSERT_NE(spatial, nullptr);
    // Read by name through the meta-object, which checks the property QML sees and not just the
    // C++ getter.
    EXPECT_TRUE(spatial->property("readyForMoreMediaData").toBool());
    EXPECT_NE(root->findChild<PreviewView*>("plain"), nullptr);
}

}  // namespace
}  // namespace lumo

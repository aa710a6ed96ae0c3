#pragma once

#include "screen/CameraView.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class SettingsViewModel;

// What the camera screen's QML reads: the arrangement decisions, the
// readout's parts and the capture buttons' shapes, each recomputed from the
// camera state, the screen controller and the grid and level settings.
class CameraScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::CameraView* screen READ screen WRITE setScreen NOTIFY screenChanged)
    // Arrangement.
    Q_PROPERTY(bool iPad READ iPad NOTIFY changed)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(double blurRadius READ blurRadius NOTIFY changed)
    Q_PROPERTY(double hdrContrast READ hdrContrast NOTIFY changed)
    Q_PROPERTY(double rotateHintOpacity READ rotateHintOpacity NOTIFY changed)
    Q_PROPERTY(double previewAspect READ previewAspect NOTIFY changed)
    Q_PROPERTY(double previewRatio READ previewRatio NOTIFY changed)
    Q_PROPERTY(bool previewAspectIsRatio READ previewAspectIsRatio NOTIFY changed)
    Q_PROPERTY(double placeholderOpacity READ placeholderOpacity NOTIFY changed)
    Q_PROPERTY(bool showsGrid READ showsGrid NOTIFY changed)
    Q_PROPERTY(double gridOpacity READ gridOpacity NOTIFY changed)
    Q_PROPERTY(bool showsLevelLine READ showsLevelLine NOTIFY changed)
    Q_PROPERTY(double levelLineOpacity READ levelLineOpacity NOTIFY changed)
    Q_PROPERTY(bool showsMask READ showsMask NOTIFY changed)
    Q_PROPERTY(double lensAngle READ lensAngle NOTIFY changed)
    Q_PROPERTY(bool isAwkwardMode READ isAwkwardMode NOTIFY changed)
    Q_PROPERTY(bool isCountingDown READ isCountingDown NOTIFY changed)
    Q_PROPERTY(double countdownRotation READ countdownRotation NOTIFY changed)
    Q_PROPERTY(int countdownInitialCount READ countdownInitialCount NOTIFY changed)
    Q_PROPERTY(double orientationAngle READ orientationAngle NOTIFY changed)
    Q_PROPERTY(bool isLandscapeLeft READ isLandscapeLeft NOTIFY changed)
    Q_PROPERTY(bool showsPortraitReadout READ showsPortraitReadout NOTIFY changed)
    Q_PROPERTY(bool showsSideReadout READ showsSideReadout NOTIFY changed)
    Q_PROPERTY(bool showsPadReadout READ showsPadReadout NOTIFY changed)
    Q_PROPERTY(double sideReadoutOffset READ sideReadoutOffset NOTIFY changed)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY changed)
    Q_PROPERTY(bool showCaptureAnimation READ showCaptureAnimation NOTIFY changed)
    // Capture bar and buttons.
    Q_PROPERTY(bool isPhotoMode READ isPhotoMode NOTIFY changed)
    Q_PROPERTY(bool isTimeLapse READ isTimeLapse NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    // A press of the shutter or the record button waits for the camera.
    Q_PROPERTY(bool isPressWaiting READ isPressWaiting NOTIFY changed)
    Q_PROPERTY(double innerSide READ innerSide NOTIFY changed)
    Q_PROPERTY(double innerRadius READ innerRadius NOTIFY changed)
    Q_PROPERTY(double ringTrim READ ringTrim NOTIFY changed)
    Q_PROPERTY(QList<qreal> ringDash READ ringDash NOTIFY changed)
    Q_PROPERTY(QList<qreal> dialDash READ dialDash CONSTANT)
    Q_PROPERTY(double ringRadius READ ringRadius CONSTANT)
    Q_PROPERTY(QImage thumbnail READ thumbnail NOTIFY changed)
    Q_PROPERTY(bool hasThumbnail READ hasThumbnail NOTIFY changed)
    // Readout.
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString hundredthsText READ hundredthsText NOTIFY changed)
    Q_PROPERTY(double readoutRowOpacity READ readoutRowOpacity NOTIFY changed)
    Q_PROPERTY(double indicatorOpacity READ indicatorOpacity NOTIFY changed)
    Q_PROPERTY(bool showsCompatibilityBadge READ showsCompatibilityBadge NOTIFY changed)
    Q_PROPERTY(QString droppedPairText READ droppedPairText NOTIFY changed)
public:
    explicit CameraScreenModel(QObject* parent = nullptr);

    CameraView* screen() const { return m_screen; }
    void setScreen(CameraView* screen);

    bool iPad() const;
    bool isEnabled() const;
    double blurRadius() const;
    double hdrContrast() const;
    double rotateHintOpacity() const;
    double previewAspect() const;
    double previewRatio() const;
    bool previewAspectIsRatio() const;
    // The preview's frame on a screen of `width` x `height` points while the
    // ratio shown is `ratio` (the preview ratio, or a step of its animation),
    // the aspect is that ratio or its inverse and the diagonal-lens mode is
    // on or off (given, so a binding follows them); on a phone it ends above
    // `controlsTop`, the top of the capture bar.
    Q_INVOKABLE QRectF previewFrame(double ratio, double width, double height, bool aspectIsRatio,
                                    bool isAwkwardMode, double controlsTop) const;
    // Kernel of a blur or shadow of `radius` points: {radius, samples, deviation}.
    Q_INVOKABLE QVariantMap gaussianKernel(double radius) const;
    // The two passes of the preview's blur of `radius` points, as two such kernels.
    Q_INVOKABLE QVariantList blurPasses(double radius) const;
    double placeholderOpacity() const;
    bool showsGrid() const;
    double gridOpacity() const;
    bool showsLevelLine() const;
    double levelLineOpacity() const;
    bool showsMask() const;
    double lensAngle() const { return m_lensAngle; }
    bool isAwkwardMode() const;
    bool isCountingDown() const;
    double countdownRotation() const;
    int countdownInitialCount() const;
    double orientationAngle() const;
    bool isLandscapeLeft() const;
    bool showsPortraitReadout() const;
    bool showsSideReadout() const;
    bool showsPadReadout() const;
    double sideReadoutOffset() const;
    bool controlsShown() const;
    bool showCaptureAnimation() const;
    bool isPhotoMode() const;
    bool isTimeLapse() const;
    bool isRecording() const;
    bool isBusy() const;
    bool isPressWaiting() const;
    double innerSide() const;
    double innerRadius() const;
    double ringTrim() const;
    QList<qreal> ringDash() const;
    QList<qreal> dialDash() const;
    double ringRadius() const;
    QImage thumbnail() const;
    bool hasThumbnail() const { return !thumbnail().isNull(); }
    QString timeText() const;
    QString hundredthsText() const;
    double readoutRowOpacity() const;
    double indicatorOpacity() const;
    bool showsCompatibilityBadge() const;
    QString droppedPairText() const;

    // Whether this device can capture in stereo at all (tests may force it).
    void setCanCaptureStereo(bool value);

signals:
    void screenChanged();
    void changed();

private:
    struct Derived;
    Derived derived() const;

    QPointer<CameraView> m_screen;
    QList<QMetaObject::Connection> m_connections;
    double m_lensAngle = 0;
    bool m_isDiagonalPreviewModel = false;
    bool m_canCaptureStereo = true;
};

}  // namespace lumo

/*
 * Gives QML one object to bind to for the camera screen. Signals from the screen, its camera info
 * and the shared settings are all funnelled into changed(), upon which QML reads the getters
 * again. Most getters call derived(), which takes a fresh snapshot of the camera state and
 * settings, and pass it to the rules in CameraScreenLayout or DurationReadout; the rest ask the
 * screen directly. Results are not cached, so a new input needs only a connection to changed() to
 * stay current. Without a screen the getters fall back to defaults.
 */
#include "screen/CameraScreenModel.h"

#include "capturebar/CaptureButtonShape.h"
#include "compatibility/CameraCompatibility.h"
#include "device/Device.h"
#include "readout/DurationReadout.h"
#include "screen/CameraScreenLayout.h"
#include "settings/SettingsViewModel.h"
#include "shared/ShadowKernel.h"
#include "state/CameraInfoModel.h"

namespace lumo {

// One snapshot of the inputs and the finished readout, built by derived() for a single getter
// call. It doesn't own info, which belongs to the screen's side, so don't keep a Derived beyond
// the call.
struct CameraScreenModel::Derived {
    CameraScreenLayout::State layout;
    DurationReadout readout;
    CameraInfoModel* info = nullptr;
};

namespace {

// qreal can be float in some Qt builds, so the values are converted one by one through the range
// constructor instead of relying on both list types being the same.
QList<qreal> toRealList(const QList<double>& values) { return QList<qreal>(values.begin(), values.end()); }

}  // namespace

// The lens angle, the diagonal model test and the list of stereo modes depend on the device, so
// they are read once here and reused by each snapshot.
CameraScreenModel::CameraScreenModel(QObject* parent)
    : QObject(parent),
      m_lensAngle(CameraCompatibility::lensAngleDegree()),
      m_isDiagonalPreviewModel(CameraScreenLayout::isDiagonalPreviewModel(Device::machineIdentifier())),
      m_canCaptureStereo(!CameraCompatibility::availableModes().empty()) {
    // Made once for the model's whole life and kept out of m_connections, so that changing the
    // screen doesn't cut the link to the settings.
    connect(&SettingsViewModel::shared(), &SettingsViewModel::settingsChanged, this, &CameraScreenModel::changed);
}

void CameraScreenModel::setScreen(CameraView* screen) {
    if (m_screen == screen)
        return;
    // The old screen may live on after it is replaced. Without this step its signals would still
    // refresh the model, and setting it again later would connect it twice.
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_screen = screen;
    if (screen) {
        // Binds to the info object the screen returns now. The three connections after it cover
        // state held by the screen itself, which this signal isn't relied on to report.
        m_connections.append(connect(screen->cameraInfo(), &CameraInfoModel::changed, this, &CameraScreenModel::changed));
        m_connections.append(
            connect(screen, &CameraView::showCaptureAnimationChanged, this, &CameraScreenModel::changed));
        m_connections.append(connect(screen, &CameraView::durationOffsetChanged, this, &CameraScreenModel::changed));
        m_connections.append(connect(screen, &CameraView::pressWaitingChanged, this, &CameraScreenModel::changed));
    }
    // Both signals come after m_screen is stored, so handlers already read the new screen. The
    // second is needed because the derived properties notify through changed() and not through
    // screenChanged().
    emit screenChanged();
    emit changed();
}

void CameraScreenModel::setCanCaptureStereo(bool value) {
    // This replaces only the device's part of the answer: derived() still requires multi-camera
    // support from the session, so forcing true may not be enough to hide the placeholder.
    m_canCaptureStereo = value;
    emit changed();
}

// Copies the live state into plain values so that the rules need no access to the screen. A new
// field in the layout's State or the readout's Input must be filled in here, or its getters will
// keep seeing the default.
CameraScreenModel::Derived CameraScreenModel::derived() const {
    Derived d;
    // m_screen is a QPointer and turns null by itself when the screen is destroyed. The default
    // snapshot then answers, with a 4:3 ratio and empty readout texts.
    if (!m_screen)
        return d;
    CameraInfoModel* info = m_screen->cameraInfo();
    d.info = info;
    const SettingsModel& settings = SettingsViewModel::shared().settings();
    auto& s = d.layout;
    s.iPad = m_screen->iPad();
    s.isUpdatingSettings = info->isUpdatingSettings();
    s.is2D = info->is2D();
    s.isAwkwardMode = info->isAwkwardMode();
    s.isCorrectOrientation = info->isCorrectOrientation();
    s.isRecording = info->isRecording();
    s.isCountingDown = info->isCountingDown();
    s.isHDRActive = info->isHDRActive();
    s.orientation = info->orientation();
    s.previewRatio = info->previewRatio();
    s.gridOn = settings.gridOn;
    s.levelOn = settings.levelOn;
    // Both parts must hold: at least one available compatibility mode and a session that supports
    // several cameras. If either fails, placeholderOpacity() returns 1.
    s.canCaptureStereo = m_canCaptureStereo && m_screen->session().isMultiCamSupported();
    s.lensAngle = m_lensAngle;
    s.isDiagonalPreviewModel = m_isDiagonalPreviewModel;
    DurationReadout::Input input;
    input.mode = info->mode();
    input.duration = info->duration();
    input.timeLapseDuration = info->timeLapseDuration();
    input.isRecording = info->isRecording();
    input.is2D = info->is2D();
    input.compatibilityMode = info->cameraCompatibilityMode();
    input.droppedPairCount = info->droppedPairCount();
    // Built on each call, even for getters that need only the layout, so make() should stay cheap
    // and free of side effects.
    d.readout = DurationReadout::make(input);
    return d;
}

bool CameraScreenModel::iPad() const { return m_screen && m_screen->iPad(); }
// False without a screen too, so controls bound to it stay disabled until one is set.
bool CameraScreenModel::isEnabled() const { return m_screen && !m_screen->cameraInfo()->isUpdatingSettings(); }
double CameraScreenModel::blurRadius() const { return CameraScreenLayout::blurRadius(derived().layout); }
double CameraScreenModel::hdrContrast() const { return CameraScreenLayout::hdrContrast(derived().layout); }
double CameraScreenModel::rotateHintOpacity() const { return CameraScreenLayout::rotateHintOpacity(derived().layout); }
double CameraScreenModel::previewAspect() const { return CameraScreenLayout::previewAspect(derived().layout); }
double CameraScreenModel::previewRatio() const { return derived().layout.previewRatio; }
bool CameraScreenModel::previewAspectIsRatio() const {
    return CameraScreenLayout::previewAspectIsRatio(derived().layout);
}
QRectF CameraScreenModel::previewFrame(double ratio, double width, double height, bool aspectIsRatio,
                                       bool isAwkwardMode, double controlsTop) const {
    // Only the tablet flag of this snapshot still counts for the frame: the mode and orientation
    // are overwritten below, and the ratio is passed separately. QML can't see what a method
    // reads, so values that change must arrive as arguments for a binding to run again.
    CameraScreenLayout::State state = derived().layout;
    state.isAwkwardMode = isAwkwardMode;
    // The aspect is the ratio itself only for a tablet held in landscape.
    state.orientation = aspectIsRatio ? DeviceOrientation::landscapeLeft : DeviceOrientation::portrait;
    // Either landscape would do for the orientation, as only isLandscape() looks at it here. On a
    // phone it has no effect, because the ratio is used directly only on a tablet.
    return CameraScreenLayout::previewFrame(state, ratio, QSizeF(width, height), controlsTop);
}
QVariantMap CameraScreenModel::gaussianKernel(double radius) const {
    return ShadowKernel::gaussianKernel(radius);
}
QVariantList CameraScreenModel::blurPasses(double radius) const {
    const CameraScreenLayout::BlurPasses passes = CameraScreenLayout::blurPasses(radius);
    // The order matters to the reader of the list: the narrow pass is at index 0 and the wide one
    // at index 1.
    return {ShadowKernel::map(passes.first), ShadowKernel::map(passes.second)};
}
double CameraScreenModel::placeholderOpacity() const {
    return CameraScreenLayout::placeholderOpacity(derived().layout);
}
bool CameraScreenModel::showsGrid() const { return CameraScreenLayout::showsGrid(derived().layout); }
double CameraScreenModel::gridOpacity() const { return CameraScreenLayout::gridOpacity(derived().layout); }
bool CameraScreenModel::showsLevelLine() const { return CameraScreenLayout::showsLevelLine(derived().layout); }
double CameraScreenModel::levelLineOpacity() const { return CameraScreenLayout::levelLineOpacity(derived().layout); }
bool CameraScreenModel::showsMask() const { return CameraScreenLayout::showsMask(derived().layout); }
bool CameraScreenModel::isAwkwardMode() const { return derived().layout.isAwkwardMode; }
bool CameraScreenModel::isCountingDown() const { return derived().layout.isCountingDown; }
double CameraScreenModel::countdownRotation() const { return CameraScreenLayout::countdownRotation(derived().layout); }
int CameraScreenModel::countdownInitialCount() const {
    return m_screen ? CameraScreenLayout::countdownInitialCount(m_screen->cameraInfo()->timer()) : 0;
}
double CameraScreenModel::orientationAngle() const {
    const auto d = derived();
    // Tablets keep their controls unturned; a single snapshot supplies both the tablet flag and
    // the orientation, so they belong together.
    return d.layout.iPad ? 0 : CameraScreenLayout::orientationAngle(d.layout.orientation);
}
bool CameraScreenModel::isLandscapeLeft() const {
    return derived().layout.orientation == DeviceOrientation::landscapeLeft;
}
bool CameraScreenModel::showsPortraitReadout() const {
    return CameraScreenLayout::showsPortraitReadout(derived().layout);
}
bool CameraScreenModel::showsSideReadout() const { return CameraScreenLayout::showsSideReadout(derived().layout); }
// The tablet's counterpart of the portrait and side readouts, which both exclude tablets. It
// doesn't depend on recording, only on not being in photo mode.
bool CameraScreenModel::showsPadReadout() const { return derived().layout.iPad && !isPhotoMode(); }
double CameraScreenModel::sideReadoutOffset() const {
    // The half-width comes from the screen and not from the snapshot, which is why setScreen()
    // also listens to durationOffsetChanged.
    return m_screen ? CameraScreenLayout::sideReadoutOffset(derived().layout.orientation, m_screen->durationOffset())
                    : 0;
}
bool CameraScreenModel::controlsShown() const { return CameraScreenLayout::showsSettingsBar(derived().layout); }
bool CameraScreenModel::showCaptureAnimation() const { return m_screen && m_screen->showCaptureAnimation(); }
bool CameraScreenModel::isPhotoMode() const { return m_screen && m_screen->cameraInfo()->mode() == CameraMode::photo; }
bool CameraScreenModel::isTimeLapse() const {
    return m_screen && m_screen->cameraInfo()->mode() == CameraMode::timelapse;
}
bool CameraScreenModel::isRecording() const { return m_screen && m_screen->cameraInfo()->isRecording(); }
bool CameraScreenModel::isBusy() const { return m_screen && m_screen->cameraInfo()->isBusy(); }
bool CameraScreenModel::isPressWaiting() const { return m_screen && m_screen->isPressWaiting(); }

double CameraScreenModel::innerSide() const {
    // The button's inner shape follows the countdown in photo mode and the recording in the other
    // modes. innerRadius() must make the same choice, or the side and the corners would belong to
    // different states.
    return CaptureButtonShape::innerSide(isPhotoMode() ? isCountingDown() : isRecording());
}
double CameraScreenModel::innerRadius() const {
    return CaptureButtonShape::innerRadius(isPhotoMode() ? isCountingDown() : isRecording());
}
double CameraScreenModel::ringTrim() const {
    // Without a screen the trim is 1. Otherwise it is worked out from the time-lapse counter as
    // well as the mode, so it can move with each change of the camera info.
    return m_screen ? CaptureButtonShape::ringTrim(m_screen->cameraInfo()->mode(),
                                                   m_screen->cameraInfo()->timeLapseDuration())
                    : 1;
}
QList<qreal> CameraScreenModel::ringDash() const {
    // Video stands in for the mode while there is no screen, so the ring still has a pattern to
    // draw.
    const CameraMode mode = m_screen ? m_screen->cameraInfo()->mode() : CameraMode::video;
    // Qt measures dash patterns in multiples of the pen width, so lengths in points are converted
    // first. The width given here has to match the stroke the ring is drawn with, or the dashes
    // will be scaled wrongly.
    return toRealList(
        CaptureButtonShape::inLineWidths(CaptureButtonShape::ringDashPoints(mode), CaptureButtonShape::kRecordRingWidth));
}
double CameraScreenModel::ringRadius() const { return CaptureButtonShape::kRingRadius; }
// Depends on constants alone, which lets its property be declared CONSTANT; making it follow the
// mode would also require a notify signal.
QList<qreal> CameraScreenModel::dialDash() const {
    return toRealList(
        CaptureButtonShape::inLineWidths(CaptureButtonShape::dialDashPoints(), CaptureButtonShape::kDialWidth));
}
QImage CameraScreenModel::thumbnail() const {
    if (!m_screen)
        return {};
    CameraInfoModel* info = m_screen->cameraInfo();
    // Time-lapse counts as video here: only photo mode shows the last photo.
    const auto& asset = info->mode() == CameraMode::photo ? info->lastPhotoAsset() : info->lastVideoAsset();
    // With no asset the image is null, and hasThumbnail() relies on exactly that to report false.
    return asset ? asset->thumbnail : QImage();
}
// The readout getters from here on each build a full snapshot and take one field from it, so the
// parts agree as long as the camera state doesn't change between two reads.
QString CameraScreenModel::timeText() const { return derived().readout.timeText; }
QString CameraScreenModel::hundredthsText() const { return derived().readout.hundredthsText; }
double CameraScreenModel::readoutRowOpacity() const { return derived().readout.rowOpacity; }
double CameraScreenModel::indicatorOpacity() const { return derived().readout.indicatorOpacity; }
bool CameraScreenModel::showsCompatibilityBadge() const { return derived().readout.showsCompatibilityBadge; }
QString CameraScreenModel::droppedPairText() const { return derived().readout.droppedPairText; }

}  // namespace lumo

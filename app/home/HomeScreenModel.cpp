/*
 * Turns the home screen's taps into flags, page pushes and calls to the opener. A capture or
 * library tap first sets its permission list, then passes the decision's outcome to apply(); a
 * finished overlay comes back through apply() as well. The video or image choice made at the tap
 * is shared state: the picker's filter, the file name filters and the opener call all read it
 * later. Results from the photo picker and the file dialog reach the opener by separate methods,
 * and both end in selectionHandled.
 */
#include "home/HomeScreenModel.h"

#include "compatibility/CameraCompatibility.h"
#include "navigation/NavigationModel.h"
#include "opening/PickedItemsOpener.h"
#include "pickers/LumoFilePicker.h"
#include "pickers/LumoPhotoPicker.h"
#include "pickers/PickerFilter.h"
#include "text/ConsoleLine.h"
#include "vocabulary/Localized.h"

#include <QFuture>
#include <QVariantMap>

namespace lumo {
namespace {

std::vector<std::shared_ptr<Permission>> permissionsForCamera() {
    return {Permission::camera(), Permission::microphone(), Permission::photoLibrary()};
}

std::vector<std::shared_ptr<Permission>> permissionsForTranscoding() { return {Permission::photoLibrary()}; }

// Fills in the navigation, opener and capture support that the caller left empty. The library is
// passed on as given, even when null.
HomeScreenModel::Dependencies withDefaults(HomeScreenModel::Dependencies dependencies) {
    if (!dependencies.navigation)
        dependencies.navigation = &NavigationModel::shared();
    if (!dependencies.opener)
        dependencies.opener = &PickedItemsOpener::shared();
    if (!dependencies.captureSupport) {
        // The cameras are asked once; the pair modes afresh each time.
        const bool multiCam = HomeCaptureSupport::multiCamSupportedByDefault();
        dependencies.captureSupport = [multiCam] {
            return HomeCaptureSupport(CameraCompatibility::availableModes(), multiCam);
        };
    }
    return dependencies;
}

}  // namespace

HomeScreenModel::HomeScreenModel(QObject* parent) : HomeScreenModel(Dependencies{}, parent) {}

HomeScreenModel::HomeScreenModel(Dependencies dependencies, QObject* parent)
    : HomeScreenModel(withDefaults(std::move(dependencies)), parent, 0) {}

// The unnamed int only tells this constructor apart from the public one. Both pointers are
// dereferenced here, so the dependencies must already have been through withDefaults(). Members
// initialise in declaration order, which puts m_captureSupport before m_isSpatialCaptureAvailable;
// swapping their declarations would call an unconstructed function.
HomeScreenModel::HomeScreenModel(Dependencies dependencies, QObject* parent, int)
    : QObject(parent),
      m_navigation(*dependencies.navigation),
      m_opener(*dependencies.opener),
      m_captureSupport(std::move(dependencies.captureSupport)),
      m_library(std::move(dependencies.library)),
      m_needPermissions(permissionsForCamera()),
      m_deviceList(HomeCaptureSupport::deviceList(CameraCompatibility::perfectDeviceModels())),
      m_isSpatialCaptureAvailable(m_captureSupport().isSupported()) {}

HomeScreenModel::~HomeScreenModel() = default;

// One signal serves all the flags, so it is sent only on a real change. Writing back the value a
// flag already has causes no new round of property reads.
void HomeScreenModel::setFlag(bool& flag, bool value) {
    if (flag == value)
        return;
    flag = value;
    emit flagsChanged();
}

void HomeScreenModel::setShowFilePicker(bool show) { setFlag(m_showFilePicker, show); }

void HomeScreenModel::setShowNotSupportAlert(bool show) { setFlag(m_showNotSupportAlert, show); }

QStringList HomeScreenModel::needPermissionCodes() const {
    QStringList codes;
    for (const auto& permission : m_needPermissions)
        codes.append(permission->kind().code());
    return codes;
}

// Follows the current video or image choice, which is why the property is notified by
// flagsChanged. The file picker object is temporary and serves only to produce the filters.
QStringList HomeScreenModel::fileNameFilters() const {
    return LumoFilePicker({m_isVideoTranscoding ? PickerContentType::movie : PickerContentType::image}, {}, {})
        .nameFilters();
}

HomeCaptureSupport HomeScreenModel::captureSupport() const { return m_captureSupport(); }

bool HomeScreenModel::showsCompatibilityMode() const { return captureSupport().showsCompatibilityMode(); }

bool HomeScreenModel::showsNotSupportedButton() const { return captureSupport().showsNotSupportedButton(); }

QString HomeScreenModel::supportedDevicesMessage() const {
    return HomeCaptureSupport::supportedDevicesMessage(localized("Spatial Video Devices Desc"), m_deviceList);
}

QVariantMap HomeScreenModel::texts() const {
    return {
        {QStringLiteral("productName"), localized("StereoShooter")},
        {QStringLiteral("compatibilityMode"), localized("COMPATIBILITY MODE")},
        {QStringLiteral("notSupported"), localized("Spatial Capture is not supported")},
        {QStringLiteral("description"), localized("StereoShooter Description")},
        {QStringLiteral("supportedDevices"), localized("Supported Devices")},
        {QStringLiteral("ok"), localized("OK")},
    };
}

// The first row's icon depends on the availability stored at construction, so the rows can be a
// constant property. Its empty menu name marks a row without a menu; the other two carry "video"
// or "image".
QVariantList HomeScreenModel::actionRows() const {
    auto row = [](const char* title, const char* icon, const QString& rightIcon, const QString& menu) {
        return QVariantMap{{QStringLiteral("title"), localized(title)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("rightIcon"), rightIcon},
                           {QStringLiteral("menu"), menu}};
    };
    const QString chevron = QStringLiteral("chevron.right");
    return {
        row("Spatial Capture", "sfsymbol.visionpro",
            m_isSpatialCaptureAvailable ? chevron : QStringLiteral("info.circle"), QString()),
        row("Video Transcoding", "sfsymbol.movie", chevron, QStringLiteral("video")),
        row("Image Transcoding", "sfsymbol.photo", chevron, QStringLiteral("image")),
    };
}

// The action strings are the same for both menus; only the photo library's icon depends on
// `isVideo`.
QVariantList HomeScreenModel::menuItems(bool isVideo) const {
    auto item = [](const char* label, const char* icon, const char* action) {
        return QVariantMap{{QStringLiteral("label"), localized(label)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("action"), QString::fromLatin1(action)}};
    };
    return {
        item("Pick from Spatial Album", "cube", "spatialAlbum"),
        item("Pick from Photo Library", isVideo ? "film.stack" : "photo.stack", "photoLibrary"),
        item("Pick from Files", "folder", "files"),
    };
}

// The list is always replaced, but the signal depends on the codes. Going from the camera's three
// permissions to the photo library alone notifies; a second capture tap in a row does not.
void HomeScreenModel::setNeedPermissions(std::vector<std::shared_ptr<Permission>> permissions) {
    const QStringList before = needPermissionCodes();
    m_needPermissions = std::move(permissions);
    if (needPermissionCodes() != before)
        emit needPermissionsChanged();
}

// Asks each permission for its status at the time of the call and stores none, so a change made in
// the system settings counts at the next tap.
std::vector<Permission::Status> HomeScreenModel::needStatuses() const {
    std::vector<Permission::Status> statuses;
    for (const auto& permission : m_needPermissions)
        statuses.push_back(permission->status());
    return statuses;
}

void HomeScreenModel::captureTapped() {
    // Must precede needStatuses(), which reads this list. After a library pick it would otherwise
    // hold only the photo library, and the camera and microphone would go unchecked.
    setNeedPermissions(permissionsForCamera());
    const HomeOutcome outcome = HomeActionDecision::capture(m_isSpatialCaptureAvailable, needStatuses());
    if (outcome == HomeOutcome::showGotoSettingsAlert)
        consoleLine(QString::fromUtf8(kGotoSettingsLine));
    apply(outcome, OverlayRequester::capture);
}

// Both choices are stored before the decision is applied, because with access granted apply()
// builds the picker from them at once.
void HomeScreenModel::libraryPick(bool isVideo, bool spatialAlbum) {
    setNeedPermissions(permissionsForTranscoding());
    m_isVideoTranscoding = isVideo;
    m_isSpatialAlbum = spatialAlbum;
    emit flagsChanged();
    apply(HomeActionDecision::libraryPick(needStatuses()), OverlayRequester::libraryPick);
}

// Sets the choice and the flag together and notifies once, so whoever reacts to the signal finds
// the file name filters already matching the dialog.
void HomeScreenModel::filePick(bool isVideo) {
    m_isVideoTranscoding = isVideo;
    m_showFilePicker = true;
    emit flagsChanged();
}

void HomeScreenModel::openSettings() { m_navigation.push(ViewPage::settings()); }

// Carries out outcomes from taps and from the finished overlay alike. `requester` matters only for
// the two overlay outcomes; the others ignore it.
void HomeScreenModel::apply(HomeOutcome outcome, OverlayRequester requester) {
    switch (outcome) {
    case HomeOutcome::showNotSupportAlert: setShowNotSupportAlert(true); break;
    case HomeOutcome::pushCamera: m_navigation.push(ViewPage::camera()); break;
    case HomeOutcome::showPermissionAlert:
        // Stored before the flag is raised, since raising it emits a signal whose handlers may run
        // at once and could already finish the overlay.
        m_overlayRequester = requester;
        setFlag(m_showPermissionAlert, true);
        break;
    case HomeOutcome::showGotoSettingsAlert:
        m_overlayRequester = requester;
        setFlag(m_showGotoSettingsAlert, true);
        break;
    case HomeOutcome::showPhotosPicker: presentPhotosPicker(); break;
    case HomeOutcome::nothing:
    case HomeOutcome::Unset: break;
    }
}

void HomeScreenModel::overlayCompleted(bool granted) {
    // Copied first because dismissOverlay() resets the member to Unset, for which the decision is
    // to do nothing. The overlay is taken down before the next page or picker appears.
    const OverlayRequester requester = m_overlayRequester;
    dismissOverlay();
    apply(HomeActionDecision::overlayCompleted(requester, granted), requester);
}

void HomeScreenModel::dismissOverlay() {
    m_overlayRequester = OverlayRequester::Unset;
    // Closing an overlay that is not up stays silent. Otherwise both flags are cleared first and a
    // single signal follows, so no handler sees one form still up.
    if (!m_showPermissionAlert && !m_showGotoSettingsAlert)
        return;
    m_showPermissionAlert = false;
    m_showGotoSettingsAlert = false;
    emit flagsChanged();
}

// Creates a new picker for each presentation, with this model as its parent. Only the spatial
// album gets fetch options and a title of its own; the plain library relies on the media filter
// alone.
void HomeScreenModel::presentPhotosPicker() {
    const PickerFilter matching = m_isVideoTranscoding ? PickerFilter::videos : PickerFilter::images;
    LumoPhotoPicker::Options options;
    options.library = m_library;
    options.matching = matching;
    options.maxSelectionCount = 0;
    if (m_isSpatialAlbum) {
        options.fetchOptions = PickerQuery::makeFetchOptions(matching);
        options.title = localized(m_isVideoTranscoding ? "Spatial Video" : "Spatial Photo");
    }
    options.needTapGesture = false;
    auto* picker = new LumoPhotoPicker(std::move(options), this);
    // The connections are made before the picker is presented or shows its alert, so that its
    // first changes are not missed.
    connect(picker, &LumoPhotoPicker::selectedIdentifiersChanged, this,
            [this, picker] { selectIdentifiers(picker->selectedIdentifiers()); });
    connect(picker, &LumoPhotoPicker::isPresentingChanged, this, &HomeScreenModel::photoPickerClosed);
    connect(picker, &LumoPhotoPicker::showAlertChanged, this, &HomeScreenModel::photoPickerClosed);
    // deleteLater() postpones the deletion until control is back in the event loop, which lets the
    // screen switch to the new picker on photoPickerChanged before the old one is gone.
    if (m_photoPicker)
        m_photoPicker->deleteLater();
    m_photoPicker = picker;
    emit photoPickerChanged();
    setFlag(m_showPhotosPicker, true);
    // Without library access the picker shows its own alert, whose button
    // leads to the settings.
    if (Permission::photoLibrary()->authorized())
        picker->setPresenting(true);
    else
        picker->setShowAlert(true);
}

// Runs on each change of either picker state, including when it opens. The flag drops only once
// the picker is neither presenting nor showing its alert, so opening leaves it set.
void HomeScreenModel::photoPickerClosed() {
    if (m_photoPicker && !m_photoPicker->isPresenting() && !m_photoPicker->showAlert())
        setFlag(m_showPhotosPicker, false);
}

void HomeScreenModel::selectIdentifiers(const QStringList& identifiers) {
    // The picker empties its selection after every pick: that write opens nothing.
    if (identifiers.isEmpty())
        return;
    m_selectedIdentifiers = identifiers;
    emit selectedIdentifiersChanged();
    // The selection stays readable until the opener's future finishes. Passing `this` as context
    // runs the continuation on this object's thread and drops it if the model is destroyed first.
    m_opener.handleSelectedIdentifiers(identifiers, m_isVideoTranscoding).then(this, [this] {
        m_selectedIdentifiers.clear();
        emit selectedIdentifiersChanged();
        emit selectionHandled();
    });
}

void HomeScreenModel::filesImported(const QList<QUrl>& fileURLs) {
    // Comes before the empty check so that a dialog closed without a choice also lowers its flag.
    setShowFilePicker(false);
    if (fileURLs.isEmpty())
        return;
    m_opener.handleSelectedFiles(fileURLs, m_isVideoTranscoding).then(this, [this] { emit selectionHandled(); });
}

// Lowering the flag lets a later filePick() raise it again as a real change; the opener is not
// called.
void HomeScreenModel::importFailed(const QString& error) {
    setShowFilePicker(false);
    consoleLine(QString::fromUtf8(kImportFailedPrefix) + error);
}

}  // namespace lumo

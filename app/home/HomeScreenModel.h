#pragma once

#include "PermissionsKit/Permission.h"
#include "home/HomeActionDecision.h"
#include "home/HomeCaptureSupport.h"
#include "pickers/LumoPhotoPicker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumo {

class NavigationModel;
class PhotoLibrary;
class PickedItemsOpener;

// The home screen's state and actions: the header's support marks and the
// "Supported Devices" alert, the three action rows and their menus, the
// permission overlay's two forms, the photo picker and the file dialog, and
// where picked items and imported files go.
//
// Every tap only sets the flags below, which the screen shows; the capture
// tap with every permission granted opens the camera page at once. The
// overlay remembers which action raised it: when it finishes, a capture goes
// on to the camera only if granted, and a library pick opens the picker.
// Finishing or closing the overlay clears both of its flags. GUI thread only.
class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showPermissionAlert READ showPermissionAlert NOTIFY flagsChanged)
    Q_PROPERTY(bool showGotoSettingsAlert READ showGotoSettingsAlert NOTIFY flagsChanged)
    Q_PROPERTY(bool showsOverlay READ showsOverlay NOTIFY flagsChanged)
    Q_PROPERTY(bool showPhotosPicker READ showPhotosPicker NOTIFY flagsChanged)
    Q_PROPERTY(bool showFilePicker READ showFilePicker WRITE setShowFilePicker NOTIFY flagsChanged)
    Q_PROPERTY(bool showNotSupportAlert READ showNotSupportAlert WRITE setShowNotSupportAlert NOTIFY flagsChanged)
    Q_PROPERTY(bool isVideoTranscoding READ isVideoTranscoding NOTIFY flagsChanged)
    Q_PROPERTY(bool isSpatialAlbum READ isSpatialAlbum NOTIFY flagsChanged)
    // The overlay's permissions by kind code, in request order.
    Q_PROPERTY(QStringList needPermissions READ needPermissionCodes NOTIFY needPermissionsChanged)
    Q_PROPERTY(QStringList selectedIdentifiers READ selectedIdentifiers NOTIFY selectedIdentifiersChanged)
    Q_PROPERTY(lumo::LumoPhotoPicker* photoPicker READ photoPicker NOTIFY photoPickerChanged)
    Q_PROPERTY(QStringList fileNameFilters READ fileNameFilters NOTIFY flagsChanged)
    // The header, read afresh each time the screen asks.
    Q_PROPERTY(bool isSpatialCaptureAvailable READ isSpatialCaptureAvailable CONSTANT)
    Q_PROPERTY(bool showsCompatibilityMode READ showsCompatibilityMode NOTIFY headerChanged)
    Q_PROPERTY(bool showsNotSupportedButton READ showsNotSupportedButton NOTIFY headerChanged)
    Q_PROPERTY(QString supportedDevicesMessage READ supportedDevicesMessage CONSTANT)
    // Texts from the application's string table.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // The three rows: title, icon, right icon, and whether a menu opens.
    Q_PROPERTY(QVariantList actionRows READ actionRows CONSTANT)
public:
    // What the screen works with; each empty field takes the application's.
    struct Dependencies {
        NavigationModel* navigation = nullptr;
        PickedItemsOpener* opener = nullptr;
        std::function<HomeCaptureSupport()> captureSupport;
        std::shared_ptr<PhotoLibrary> library;
    };

    explicit HomeScreenModel(QObject* parent = nullptr);
    explicit HomeScreenModel(Dependencies dependencies, QObject* parent = nullptr);
    ~HomeScreenModel() override;

    static constexpr const char* kGotoSettingsLine = "弹窗提示进入系统设置";
    static constexpr const char* kImportFailedPrefix = "导入失败：";

    bool showPermissionAlert() const { return m_showPermissionAlert; }
    bool showGotoSettingsAlert() const { return m_showGotoSettingsAlert; }
    bool showsOverlay() const { return m_showPermissionAlert || m_showGotoSettingsAlert; }
    bool showPhotosPicker() const { return m_showPhotosPicker; }
    bool showFilePicker() const { return m_showFilePicker; }
    void setShowFilePicker(bool show);
    bool showNotSupportAlert() const { return m_showNotSupportAlert; }
    void setShowNotSupportAlert(bool show);
    bool isVideoTranscoding() const { return m_isVideoTranscoding; }
    bool isSpatialAlbum() const { return m_isSpatialAlbum; }
    OverlayRequester overlayRequester() const { return m_overlayRequester; }
    const std::vector<std::shared_ptr<Permission>>& needPermissions() const { return m_needPermissions; }
    QStringList needPermissionCodes() const;
    const QStringList& selectedIdentifiers() const { return m_selectedIdentifiers; }
    LumoPhotoPicker* photoPicker() const { return m_photoPicker; }
    QStringList fileNameFilters() const;

    bool isSpatialCaptureAvailable() const { return m_isSpatialCaptureAvailable; }
    bool showsCompatibilityMode() const;
    bool showsNotSupportedButton() const;
    const std::vector<DeviceModel>& deviceList() const { return m_deviceList; }
    QString supportedDevicesMessage() const;
    QVariantMap texts() const;
    QVariantList actionRows() const;
    // The three items of the video (isVideo) or image menu: label, icon, action.
    Q_INVOKABLE QVariantList menuItems(bool isVideo) const;

    // Row 1.
    Q_INVOKABLE void captureTapped();
    // Menu items 1 and 2: the spatial album or the whole library.
    Q_INVOKABLE void libraryPick(bool isVideo, bool spatialAlbum);
    // Menu item 3: the file dialog, with no permission asked.
    Q_INVOKABLE void filePick(bool isVideo);
    // The red "Spatial Capture is not supported" button.
    Q_INVOKABLE void notSupportedTapped() { setShowNotSupportAlert(true); }
    // The gear: the settings page on top of whatever the path holds.
    Q_INVOKABLE void openSettings();

    // The overlay finished its requests; `granted` when every listed
    // permission is authorised.
    Q_INVOKABLE void overlayCompleted(bool granted);
    // The overlay's close control: it goes away and nothing else happens.
    Q_INVOKABLE void dismissOverlay();

    // The picker's outcome: opens the single page for one identifier and the
    // batch page for several, then empties the selection.
    Q_INVOKABLE void selectIdentifiers(const QStringList& identifiers);
    // The file dialog's outcome: the single page for one file, the batch page
    // for several; nothing for none.
    Q_INVOKABLE void filesImported(const QList<QUrl>& fileURLs);
    // The file dialog failed: one console line, nothing else changes.
    Q_INVOKABLE void importFailed(const QString& error);

signals:
    void flagsChanged();
    void needPermissionsChanged();
    void selectedIdentifiersChanged();
    void photoPickerChanged();
    void headerChanged();
    // A page was asked for (after the navigation has it, for pushes made here).
    void selectionHandled();

private:
    HomeScreenModel(Dependencies dependencies, QObject* parent, int);
    HomeCaptureSupport captureSupport() const;
    void setNeedPermissions(std::vector<std::shared_ptr<Permission>> permissions);
    std::vector<Permission::Status> needStatuses() const;
    void apply(HomeOutcome outcome, OverlayRequester requester);
    void presentPhotosPicker();
    void photoPickerClosed();
    void setFlag(bool& flag, bool value);

    NavigationModel& m_navigation;
    PickedItemsOpener& m_opener;
    std::function<HomeCaptureSupport()> m_captureSupport;
    std::shared_ptr<PhotoLibrary> m_library;

    bool m_showPermissionAlert = false;
    std::vector<std::shared_ptr<Permission>> m_needPermissions;
    bool m_showGotoSettingsAlert = false;
    QStringList m_selectedIdentifiers;
    bool m_showFilePicker = false;
    bool m_showPhotosPicker = false;
    bool m_showNotSupportAlert = false;
    bool m_isVideoTranscoding = false;
    bool m_isSpatialAlbum = false;
    OverlayRequester m_overlayRequester = OverlayRequester::Unset;
    std::vector<DeviceModel> m_deviceList;
    bool m_isSpatialCaptureAvailable = false;
    QPointer<LumoPhotoPicker> m_photoPicker;
};

}  // namespace lumo

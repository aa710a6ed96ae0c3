#pragma once

#include "batch/TranscodingListViewModel.h"
#include "navigation/ViewPage.h"
#include "screen/CameraView.h"
#include "settings/SettingsScreenModel.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class AppShell;

// One page of the navigation path while it is on the path: the screen that
// shows it, what that screen is opened with, and what the screen must keep
// for as long as the page stays, however often the screen is built again.
// A batch page owns its list model (a new one, cleaned up when the entry
// goes), the camera page its camera screen, the settings page its model.
class PageEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page router")
    Q_PROPERTY(QString pageName READ pageName CONSTANT)
    Q_PROPERTY(QUrl screenUrl READ screenUrl CONSTANT)
    Q_PROPERTY(QVariantMap screenProperties READ screenProperties CONSTANT)
    Q_PROPERTY(bool isCamera READ isCamera CONSTANT)
    Q_PROPERTY(bool showsBackBar READ showsBackBar CONSTANT)
public:
    static constexpr const char* kCameraPageUrl = "qrc:/Lumo/App/shell/CameraPage.qml";
    static constexpr const char* kSettingsUrl = "qrc:/Lumo/App/settings/SettingsScreen.qml";
    static constexpr const char* kVideoTranscodingUrl =
        "qrc:/qt-project.org/imports/Lumo/Transcoding/single/VideoTranscodingView.qml";
    static constexpr const char* kImageTranscodingUrl =
        "qrc:/qt-project.org/imports/Lumo/Transcoding/single/ImageTranscodingView.qml";
    static constexpr const char* kTranscodingListUrl =
        "qrc:/qt-project.org/imports/Lumo/Transcoding/screens/TranscodingListView.qml";

    PageEntry(ViewPage page, const AppShell& shell, QObject* parent = nullptr);
    ~PageEntry() override;

    const ViewPage& page() const { return m_page; }
    QString pageName() const { return m_page.name(); }
    // The screen of the page's kind (every kind has one in the application).
    QUrl screenUrl() const { return m_screenUrl; }
    QVariantMap screenProperties() const { return m_screenProperties; }
    bool isCamera() const { return m_page.pageCase() == ViewPage::Case::camera; }
    // Whether the stack's Back bar serves this page: only the settings page
    // lacks a way back of its own (the others have their own Back control or
    // raise backRequested, which the stack turns into a pop).
    bool showsBackBar() const;

    CameraView* cameraView() const { return m_cameraView; }
    TranscodingListViewModel* listModel() const { return m_listModel; }
    SettingsScreenModel* settingsModel() const { return m_settingsModel; }

    // The screen the page's kind opens.
    static QUrl screenUrlFor(ViewPage::Case pageCase);

private:
    ViewPage m_page;
    QUrl m_screenUrl;
    QVariantMap m_screenProperties;
    QPointer<CameraView> m_cameraView;
    QPointer<TranscodingListViewModel> m_listModel;
    QPointer<SettingsScreenModel> m_settingsModel;
};

}  // namespace lumo

#pragma once

#include "about/AboutModel.h"
#include "settings/CameraSettingsModel.h"
#include "settings/SettingsChoice.h"
#include "settings/SettingsPage.h"
#include "settings/VideoTranscodingSettingsModel.h"
#include "system/AppConfiguration.h"

#include <QVariantMap>

#include <optional>

namespace lumo {

class SystemServices;

// The "Settings" page: the camera section (only where stereo capture is
// possible), the conversion defaults, and "Improve this app" with the about
// page, the review and share of the store page and the feedback row. The
// three pages it leads to have their models here, made with the same holder;
// the shell pushes SettingsScreen.qml with this model and the page pushes the
// others.
class SettingsScreenModel : public SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell.")
    Q_PROPERTY(bool cameraSectionVisible READ cameraSectionVisible CONSTANT)
    Q_PROPERTY(bool openCameraAtLaunch READ openCameraAtLaunch WRITE setOpenCameraAtLaunch NOTIFY settingsChanged)
    Q_PROPERTY(bool syntheticCamera READ syntheticCamera WRITE setSyntheticCamera NOTIFY syntheticCameraChanged)
    Q_PROPERTY(lumo::SettingsChoice* resolution READ resolution CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* bitrate READ bitrate CONSTANT)
    Q_PROPERTY(lumo::SettingsChoice* fileType READ fileType CONSTANT)
    Q_PROPERTY(bool shareVisible READ shareVisible CONSTANT)
    Q_PROPERTY(QString supportEmailAddress READ supportEmailAddress CONSTANT)
    Q_PROPERTY(bool showMailUnavailableAlert READ showMailUnavailableAlert WRITE setShowMailUnavailableAlert NOTIFY
                   showMailUnavailableAlertChanged)
    Q_PROPERTY(QString mailDraftPath READ mailDraftPath NOTIFY showMailUnavailableAlertChanged)
    Q_PROPERTY(QString mailUnavailableText READ mailUnavailableText NOTIFY showMailUnavailableAlertChanged)
    Q_PROPERTY(lumo::CameraSettingsModel* cameraSettings READ cameraSettings CONSTANT)
    Q_PROPERTY(lumo::VideoTranscodingSettingsModel* videoTranscodingSettings READ videoTranscodingSettings CONSTANT)
    Q_PROPERTY(lumo::AboutModel* about READ about CONSTANT)
public:
    SettingsScreenModel(SettingsViewModel& holder, SystemServices& services, AppConfiguration configuration,
                        std::optional<QVariantMap> info, QObject* parent = nullptr);
    // The shared holder, the desktop's services, the configuration in the
    // shared store and the application's information dictionary.
    static SettingsScreenModel* makeShared(QObject* parent = nullptr);

    bool cameraSectionVisible() const;
    bool openCameraAtLaunch() const;
    void setOpenCameraAtLaunch(bool on);
    // The camera runs on the synthetic stereo camera (on) or on real cameras
    // (off): what a denied camera's "Settings" leads here to change.
    bool syntheticCamera() const;
    void setSyntheticCamera(bool on);
    SettingsChoice* resolution() const { return m_resolution; }
    SettingsChoice* bitrate() const { return m_bitrate; }
    // JPG and PNG only.
    SettingsChoice* fileType() const { return m_fileType; }
    bool shareVisible() const;
    QString supportEmailAddress() const { return m_configuration.supportEmailAddress; }
    bool showMailUnavailableAlert() const { return m_showMailUnavailableAlert; }
    void setShowMailUnavailableAlert(bool shown);
    QString mailDraftPath() const { return m_mailDraftPath; }
    // The alert's text: why, and where the draft went (or that none was kept).
    QString mailUnavailableText() const;

    CameraSettingsModel* cameraSettings() const { return m_cameraSettings; }
    VideoTranscodingSettingsModel* videoTranscodingSettings() const { return m_videoTranscodingSettings; }
    AboutModel* about() const { return m_about; }

    // "Write a Review": opens the review address, or says in a notice that
    // no program opens it.
    Q_INVOKABLE void writeReview();
    // "Share StereoShooter": the store page address goes to the clipboard.
    Q_INVOKABLE void shareStorePage();
    // A tap on "Feedback": the mail to the mail program, or the alert.
    Q_INVOKABLE void feedbackTapped();
    // A long press on "Feedback": the support address to the clipboard.
    Q_INVOKABLE void feedbackLongPressed();

signals:
    void settingsChanged();
    void showMailUnavailableAlertChanged();
    void syntheticCameraChanged();
    // A success message for the page's overlay ("Copied").
    void successMessage(const QString& text);
    // A message that stays until the user dismisses it.
    void notice(const QString& text);

private:
    SystemServices& m_services;
    AppConfiguration m_configuration;
    SettingsChoice* m_resolution;
    SettingsChoice* m_bitrate;
    SettingsChoice* m_fileType;
    CameraSettingsModel* m_cameraSettings;
    VideoTranscodingSettingsModel* m_videoTranscodingSettings;
    AboutModel* m_about;
    bool m_showMailUnavailableAlert = false;
    QString m_mailDraftPath;
};

}  // namespace lumo

/*
 * Backs the settings page: it turns fields of the shared settings record and switches of the
 * system services into properties, and taps into service calls. Edits go to the holder through its
 * update(), and the holder's change signal is relayed as this model's own, so a change made
 * elsewhere reaches the page too. The synthetic camera switch lives in the services instead, and
 * so has its own signal. Results of actions come back as signals: a short success message, a
 * notice that stays, or the mail alert, whose text depends on the draft path stored just before
 * it.
 */
#include "settings/SettingsScreenModel.h"

#include "about/AboutModel.h"
#include "compatibility/CameraCompatibility.h"
#include "files/Bundle.h"
#include "mail/MailComposer.h"
#include "settings/CameraSettingsModel.h"
#include "settings/SettingsViewModel.h"
#include "settings/VideoTranscodingSettingsModel.h"
#include "system/DesktopSystemServices.h"
#include "system/SettingsStore.h"
#include "vocabulary/Localized.h"

namespace lumo {

SettingsScreenModel::SettingsScreenModel(SettingsViewModel& holder, SystemServices& services,
                                         AppConfiguration configuration, std::optional<QVariantMap> info,
                                         QObject* parent)
    : SettingsPage(holder, parent), m_services(services), m_configuration(std::move(configuration)) {
    // The setters of record fields emit nothing themselves; this relay is what notifies the page
    // of them.
    connect(&holder, &SettingsViewModel::settingsChanged, this, &SettingsScreenModel::settingsChanged);
    // Each choice and submodel gets this object as its parent, so none is deleted by hand. The
    // video transcoding page builds its own pickers for the same two fields, and both sets work on
    // the one holder.
    m_resolution = VideoTranscodingSettingsModel::makeResolutionChoice(holder, this);
    m_bitrate = VideoTranscodingSettingsModel::makeBitrateChoice(holder, this);
    std::vector<ImageCompressFormat> writable;
    for (ImageCompressFormat format : imageCompressFormat::allCases()) {
        const QString raw = imageCompressFormat::rawValue(format);
        // Filtered by raw name out of all formats, so a format added to the enum shows up in the
        // picker unless it is excluded here.
        if (raw != QLatin1String("Unknown") && raw != QLatin1String("HEIC"))
            writable.push_back(format);
    }
    m_fileType = SettingsChoice::forField(holder, this, writable, &imageCompressFormat::displayName,
                                          &SettingsModel::compressFormat);
    m_cameraSettings = new CameraSettingsModel(holder, services, this);
    m_videoTranscodingSettings = new VideoTranscodingSettingsModel(holder, this);
    // The member is passed, not the constructor's parameter, which was moved from in the
    // initialiser list.
    m_about = new AboutModel(std::move(info), m_configuration, services, this);
}

SettingsScreenModel* SettingsScreenModel::makeShared(QObject* parent) {
    return new SettingsScreenModel(SettingsViewModel::shared(), DesktopSystemServices::shared(),
                                   AppConfiguration::load(SettingsStore::shared()), Bundle::mainInfoDictionary(),
                                   parent);
}

// Both must hold: at least one available mode and multi-camera support. The property is declared
// CONSTANT, so a binding does not follow a later change.
bool SettingsScreenModel::cameraSectionVisible() const {
    return !CameraCompatibility::availableModes().empty() && m_services.isMultiCamSupported();
}

bool SettingsScreenModel::openCameraAtLaunch() const {
    return holder().settings().directlyLaunchCamera;
}

void SettingsScreenModel::setOpenCameraAtLaunch(bool on) {
    if (holder().settings().directlyLaunchCamera == on)
        return;
    holder().update([on](SettingsModel& settings) { settings.directlyLaunchCamera = on; });
}

bool SettingsScreenModel::syntheticCamera() const { return m_services.usesSyntheticCamera(); }

void SettingsScreenModel::setSyntheticCamera(bool on) {
    if (m_services.usesSyntheticCamera() == on)
        return;
    // Set before the signal, since the page reads the value back from the services when it hears
    // it.
    m_services.setUsesSyntheticCamera(on);
    emit syntheticCameraChanged();
}

bool SettingsScreenModel::shareVisible() const {
    return !m_configuration.storePageUrl().isEmpty();
}

void SettingsScreenModel::setShowMailUnavailableAlert(bool shown) {
    if (m_showMailUnavailableAlert == shown)
        return;
    m_showMailUnavailableAlert = shown;
    emit showMailUnavailableAlertChanged();
}

void SettingsScreenModel::writeReview() {
    const QUrl url = m_configuration.reviewUrl();
    if (url.isEmpty())
        return;
    // The service answers with the failure's text; an empty answer means that the address was
    // opened.
    if (const QString failure = m_services.openAddress(url); !failure.isEmpty())
        emit notice(failure);
}

void SettingsScreenModel::shareStorePage() {
    const QUrl url = m_configuration.storePageUrl();
    if (url.isEmpty())
        return;
    m_services.setClipboardText(url.toString());
    emit successMessage(localized("Copied"));
}

QString SettingsScreenModel::mailUnavailableText() const {
    const QString why = localized("Mail Unavailable Desc");
    // The path is empty when the last attempt left no draft, and the text then says so instead of
    // naming a file.
    if (m_mailDraftPath.isEmpty())
        return why + QStringLiteral("\n\n") + localized("No draft of the message could be saved.");
    return why + QStringLiteral("\n\n") + localized("A draft of the message was saved to:") + QLatin1Char('\n') +
           m_mailDraftPath;
}

void SettingsScreenModel::feedbackTapped() {
    MailComposer composer(m_services);
    const MailComposer::Result result = composer.send(FeedbackMail::compose(m_configuration.supportEmailAddress));
    // Stored before the alert is raised: the path and the alert's text share the alert's change
    // signal, so bindings read them at that moment. Each attempt overwrites the path of the one
    // before.
    m_mailDraftPath = composer.draftPath();
    if (result == MailComposer::Result::mailUnavailable)
        setShowMailUnavailableAlert(true);
}

void SettingsScreenModel::feedbackLongPressed() {
    m_services.setClipboardText(m_configuration.supportEmailAddress);
    emit successMessage(localized("Copied"));
}

}  // namespace lumo

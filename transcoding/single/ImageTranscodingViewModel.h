#pragma once

#include "image/ImageInfoModel.h"
#include "player/PreviewMode.h"
#include "system/IdleTimer.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace lumo {

class LumoAIStereoPairHandler;
class LumoODRManager;
class ProgressHud;
class TranscodingConversion;

// The decisions behind ImageTranscodingView.qml, the screen that converts one
// photo: the preview and its modes, full screen and the hidden control bar,
// the stereo previews of a stereo photo, the export into the library and what
// the progress overlay says meanwhile.
//
// One job at a time: the two preview conversions of a stereo photo and an
// export all use the one conversion entry (and, for a 2D photo, the one depth
// warp), so the job flag is checked and set here, on the GUI thread. A press
// on "Transcoding" while the previews render is not lost: "Exporting..."
// shows at once and the export follows the previews. The button is enabled
// while no export is asked for or running.
//
// `isSingle` tells a screen opened for one picked photo from one opened from
// a row of the batch list; files need no access grant on this platform, so
// both behave alike.
//
// The screen calls appear() when it is shown and disappear() when it goes;
// the services (conversion entry, download manager, stereo-pair handler,
// overlay) are the application's unless useServices() gave others first.
class ImageTranscodingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::ImageInfoModel* inputModel READ inputModel WRITE setInputModel NOTIFY inputModelChanged)
    Q_PROPERTY(lumo::ImageInfoModel* outputModel READ outputModel WRITE setOutputModel NOTIFY outputModelChanged)
    Q_PROPERTY(bool isSingle READ isSingle WRITE setIsSingle NOTIFY isSingleChanged)
    Q_PROPERTY(bool isInputSpatialImage READ isInputSpatialImage NOTIFY isInputSpatialImageChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(int previewMode READ previewModeValue NOTIFY previewModeChanged)
    Q_PROPERTY(bool isActionButtonsHidden READ isActionButtonsHidden NOTIFY isActionButtonsHiddenChanged)
    // The picture of the current mode; a null image stands in for an absent one.
    Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewImageChanged)
    Q_PROPERTY(bool isJobRunning READ isJobRunning NOTIFY isJobRunningChanged)
    // An export was asked for and has not ended (it may wait for the previews).
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    // Why the last export failed (the conversion's own words, such as the
    // missing depth model and where to install it); empty once the next
    // export starts or when it succeeded.
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY failureReasonChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString transcodingText READ transcodingText CONSTANT)
public:
    explicit ImageTranscodingViewModel(QObject* parent = nullptr);
    ~ImageTranscodingViewModel() override;

    // Replaces the application's services; call before appear(). Each must
    // outlive this model's jobs.
    void useServices(TranscodingConversion& conversion, LumoODRManager& odrManager,
                     LumoAIStereoPairHandler& pairHandler, ProgressHud& hud);

    ImageInfoModel* inputModel() const { return m_inputModel; }
    void setInputModel(ImageInfoModel* model);
    ImageInfoModel* outputModel() const { return m_outputModel; }
    void setOutputModel(ImageInfoModel* model);
    bool isSingle() const { return m_isSingle; }
    void setIsSingle(bool single);

    bool isInputSpatialImage() const { return m_isInputSpatialImage; }
    bool isFullScreen() const { return m_isFullScreen; }
    // Whether the screen keeps the display awake (while shown).
    bool isIdleTimerDisabled() const;
    // Entering full screen allows only the landscape orientations; leaving
    // it locks the interface to portrait.
    void setIsFullScreen(bool fullScreen);
    PreviewMode previewMode() const { return m_previewMode; }
    bool isActionButtonsHidden() const { return m_isActionButtonsHidden; }
    bool isJobRunning() const { return m_jobRunning; }
    bool isExporting() const { return m_exporting; }
    const QString& failureReason() const { return m_failureReason; }
    // The mode's picture: the input as loaded (normal), its conversion with
    // the output settings (cross-eyed) and the same with the eyes exchanged
    // (parallel).
    QImage previewImage() const;
    const std::optional<QImage>& previewNormalImage() const { return m_previewNormal; }
    const std::optional<QImage>& previewFSBSImage() const { return m_previewFSBS; }
    const std::optional<QImage>& previewFSBSInverseImage() const { return m_previewFSBSInverse; }
    // The file the last export produced, until the library took it.
    const std::optional<QUrl>& outputImageFileURL() const { return m_outputImageFileURL; }

    static QString title();
    static QString transcodingText();
    static QString exportingText();
    static QString savedText();
    static QString failedText();
    static QString downloadingText();
    static QString loadingText();

    // The screen is shown: the idle timer goes off, the input is read, and a
    // stereo photo gets its two previews rendered.
    Q_INVOKABLE void appear();
    // The screen goes: the idle timer comes back.
    Q_INVOKABLE void disappear();
    // normal -> crossEyed -> parallelEyed -> normal; only for a stereo photo.
    Q_INVOKABLE void nextPreviewMode();
    Q_INVOKABLE void toggleFullScreen() { setIsFullScreen(!m_isFullScreen); }
    Q_INVOKABLE void toggleActionButtons();
    // Taps on the preview: a single tap shows or hides the control bar once
    // no second tap follows within the double-click interval; a double tap
    // toggles full screen only.
    Q_INVOKABLE void previewTapped();
    Q_INVOKABLE void previewDoubleTapped();
    // Converts the input with the output settings and saves the result into
    // the library, after the previews when they are still being rendered;
    // refused (returns false) while an export is asked for or runs.
    Q_INVOKABLE bool transcode();

signals:
    void inputModelChanged();
    void outputModelChanged();
    void isSingleChanged();
    void isInputSpatialImageChanged();
    void isFullScreenChanged();
    void previewModeChanged();
    void isActionButtonsHiddenChanged();
    void previewImageChanged();
    void isJobRunningChanged();
    void isExportingChanged();
    void failureReasonChanged();
    // The two stereo previews have been rendered (or failed).
    void previewsFinished();
    // An export ended, saved or not.
    void exportFinished(bool saved);

private:
    int previewModeValue() const { return static_cast<int>(m_previewMode); }
    void ensureServices();
    void setJobRunning(bool running);
    void setExporting(bool exporting);
    void startExport();
    void setFailureReason(const QString& reason);
    void renderPreview(bool inverse);
    void finishExport(bool saved);
    void watchDepthStack();
    void onDownloadProgress();
    void onModelLoading();

    QPointer<ImageInfoModel> m_inputModel;
    QPointer<ImageInfoModel> m_outputModel;
    bool m_isSingle = false;
    bool m_isInputSpatialImage = false;
    bool m_isFullScreen = false;
    PreviewMode m_previewMode = PreviewMode::normal;
    bool m_isActionButtonsHidden = false;
    bool m_jobRunning = false;
    bool m_exporting = false;
    QString m_failureReason;
    bool m_shown = false;
    IdleTimer m_idleTimer;
    std::optional<QImage> m_previewNormal;
    std::optional<QImage> m_previewFSBS;
    std::optional<QImage> m_previewFSBSInverse;
    std::optional<QUrl> m_outputImageFileURL;

    TranscodingConversion* m_conversion;
    LumoODRManager* m_odrManager;
    LumoAIStereoPairHandler* m_pairHandler;
    ProgressHud* m_hud;
    QTimer m_singleTap;
    QMetaObject::Connection m_downloadConnection;
    QMetaObject::Connection m_loadingConnection;
};

}  // namespace lumo

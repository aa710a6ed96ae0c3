/*
 * Turns one page of the navigation path into what its screen is opened with: a URL and a map of
 * properties. The constructor looks the URL up by the page's kind, then makes or borrows the
 * objects that kind needs and puts them in the map. They go in through keptObject(), which leaves
 * their deletion to C++. The destructor stops the camera before anything the entry holds is torn
 * down.
 */
#include "shell/PageEntry.h"

#include "batch/TranscodingListViewModel.h"
#include "conversion/ConversionServices.h"
#include "saving/CaptureFolder.h"
#include "screen/CameraView.h"
#include "settings/SettingsScreenModel.h"
#include "shell/AppShell.h"

#include <QJSEngine>

namespace lumo {
namespace {

// The QML engine may garbage-collect a parentless object it has come to own, so ownership is fixed
// on the C++ side first. A null object still gives a variant, holding a null pointer.
QVariant keptObject(QObject* object) {
    if (object)
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return QVariant::fromValue(object);
}

}  // namespace

// m_page is declared before m_screenUrl and so is filled first; the URL must be looked up from
// m_page, since `page` has been moved from.
PageEntry::PageEntry(ViewPage page, const AppShell& shell, QObject* parent)
    : QObject(parent), m_page(std::move(page)), m_screenUrl(screenUrlFor(m_page.pageCase())) {
    switch (m_page.pageCase()) {
    case ViewPage::Case::camera:
        m_cameraView = shell.makeCameraView(this);
        m_screenProperties.insert(QStringLiteral("screen"), keptObject(m_cameraView));
        break;
    case ViewPage::Case::settings:
        m_settingsModel = SettingsScreenModel::makeShared(this);
        m_screenProperties.insert(QStringLiteral("model"), keptObject(m_settingsModel));
        break;
    case ViewPage::Case::videoTranscoding:
        m_screenProperties.insert(QStringLiteral("inputModel"), keptObject(m_page.videoInputModel().get()));
        m_screenProperties.insert(QStringLiteral("outputModel"), keptObject(m_page.videoOutputModel().get()));
        m_screenProperties.insert(QStringLiteral("isSingle"), m_page.isSingle());
        break;
    case ViewPage::Case::imageTranscoding:
        m_screenProperties.insert(QStringLiteral("inputModel"), keptObject(m_page.imageInputModel().get()));
        m_screenProperties.insert(QStringLiteral("outputModel"), keptObject(m_page.imageOutputModel().get()));
        m_screenProperties.insert(QStringLiteral("isSingle"), m_page.isSingle());
        break;
    // Both batch kinds open the same screen, so isVideo is what tells it which one it shows.
    case ViewPage::Case::batchVideoTranscoding:
    case ViewPage::Case::batchImageTranscoding: {
        const bool isVideo = m_page.pageCase() == ViewPage::Case::batchVideoTranscoding;
        m_listModel = new TranscodingListViewModel(
            isVideo ? TranscodingListViewModel::Kind::Video : TranscodingListViewModel::Kind::Image,
            /*cleanAfterDeinit=*/true, ConversionServices::shared(), CaptureFolder::of(shell.temporaryDirectory()),
            this);
        m_screenProperties.insert(QStringLiteral("listModel"), keptObject(m_listModel));
        m_screenProperties.insert(QStringLiteral("isVideo"), isVideo);
        // Absent lists stay absent: the screen's properties keep their undefined default.
        if (m_page.fileURLs())
            m_screenProperties.insert(QStringLiteral("inputFileURLs"), QVariant::fromValue(*m_page.fileURLs()));
        // The test is for presence, not content: a list that is there but empty is still handed
        // over.
        if (m_page.itemIdentifiers())
            m_screenProperties.insert(QStringLiteral("inputItemIdentifiers"), *m_page.itemIdentifiers());
        break;
    }
    }
}

PageEntry::~PageEntry() {
    // The camera stops before its screen goes; the list model cleans up once.
    if (m_cameraView)
        m_cameraView->disappear();
    // Deleted here because QObject's own cleanup of children runs only after m_page and the other
    // members are gone. The pointer is null for pages without a list, and deleting null does
    // nothing.
    delete m_listModel.data();
}

bool PageEntry::showsBackBar() const {
    return m_page.pageCase() == ViewPage::Case::settings;
}

// A kind without a row gets an empty URL and no warning, so a new kind needs a row here as well as
// a case in the constructor.
QUrl PageEntry::screenUrlFor(ViewPage::Case pageCase) {
    struct Row {
        ViewPage::Case pageCase;
        const char* url;
    };
    static constexpr Row kScreens[] = {
        {ViewPage::Case::videoTranscoding, kVideoTranscodingUrl},
        {ViewPage::Case::imageTranscoding, kImageTranscodingUrl},
        {ViewPage::Case::batchVideoTranscoding, kTranscodingListUrl},
        {ViewPage::Case::batchImageTranscoding, kTranscodingListUrl},
        {ViewPage::Case::camera, kCameraPageUrl},
        {ViewPage::Case::settings, kSettingsUrl},
    };
    for (const Row& row : kScreens) {
        if (row.pageCase == pageCase)
            return QUrl(QString::fromLatin1(row.url));
    }
    return {};
}

}  // namespace lumo

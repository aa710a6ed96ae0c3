/*
 * Hands picked library items or files to the opener and checks which page lands on the navigation
 * stack. A single item is imported through a list from the fixture's factory, with the progress
 * overlay shown, and opens a page holding input and output models. Several items go straight to a
 * batch page that carries just their files or identifiers. After the opener's future finishes, the
 * test keeps running events until the throwaway list is destroyed, then checks that the files in
 * its folder survived.
 */
#include "batch/ProgressHud.h"
#include "batch/TranscodingListViewModel.h"
#include "navigation/NavigationModel.h"
#include "opening/PickedItemsOpener.h"
#include "photos/PhotoLibrary.h"
#include "support/library/SharedTestLibrary.h"
#include "support/library/SmallStereoSources.h"
#include "transcoding/support/Patience.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace lumo {
namespace {

using Kind = TranscodingInfoProtocol::Kind;

// Gives up at the deadline and returns false, so an import that hangs fails the test rather than
// blocking the run. The extra round of events after the loop handles what was posted while the
// future was finishing.
bool waitFor(const QFuture<void>& future) {
    QDeadlineTimer deadline(test::kHangMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return future.isFinished();
}

enum class Pick { nothing, oneMovie, onePhoto, severalMovies, missingIdentifier, oneFile, severalFiles };

struct OpeningCase {
    const char* name;
    Pick pick;
    // Passed on to the opener as it is. For file picks it also selects the kind of file copied;
    // for library picks the kind comes from `pick`.
    bool isVideo;
    // The page expected, by name; empty for none.
    const char* page;
    // Also the sign of a single import: the test expects one throwaway list when it is true and
    // none when it is false.
    bool hudShown;
};
void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class PickedItemsOpening : public ::testing::TestWithParam<OpeningCase> {
protected:
    // The sources are made once for the whole suite, while GoogleTest builds a new fixture object,
    // with its own library and navigation members, for each case.
    static void SetUpTestSuite() { s_sources = new test::SmallStereoSources(); }
    static void TearDownTestSuite() {
        delete s_sources;
        s_sources = nullptr;
    }
    void SetUp() override {
        // A fatal failure here skips the test body, so no case runs on sources or a library that
        // failed to set up.
        ASSERT_EQ(s_sources->error(), "");
        ASSERT_EQ(m_shared.error(), "");
        // The fixture is no QObject, so m_navigation serves as the context that the connection is
        // tied to and later removed by.
        QObject::connect(&ProgressHud::shared(), &ProgressHud::changed, &m_navigation, [this] {
            m_hudModes.append(ProgressHud::shared().isVisible());
        });
    }
    void TearDown() override {
        // The overlay is shared by the whole process, and m_hudModes is destroyed before
        // m_navigation. Without this, a late change could append to a list that is already gone.
        QObject::disconnect(&ProgressHud::shared(), nullptr, &m_navigation, nullptr);
    }
    std::string add(bool movie, int64_t date) {
        return s_sources->addToLibrary(*m_shared.library(), m_shared.folder(), movie, date);
    }
    QUrl file(bool movie) {
        return QUrl::fromLocalFile(QString::fromStdString(s_sources->copyInto(m_shared.folder(), movie)));
    }

    static inline test::SmallStereoSources* s_sources = nullptr;
    test::SharedTestLibrary m_shared;
    NavigationModel m_navigation{false};
    QList<bool> m_hudModes;
    // The throwaway lists the opener makes, each asking to clean up when it
    // goes, with a file of what the single page takes over in its folder.
    std::vector<QPointer<TranscodingListViewModel>> m_lists;
    QStringList m_keptFiles;
    // Declared last, so it is destroyed first, while the navigation model and the members its
    // factory writes to still exist.
    PickedItemsOpener m_opener{m_navigation, [this](Kind kind) {
                                   auto list = std::make_unique<TranscodingListViewModel>(
                                       kind, true, ConversionServices::shared(),
                                       QString::fromStdString(m_shared.folder().file("tmp")));
                                   QDir().mkpath(list->batchDirectory());
                                   // A marker in the list's own folder. If the list cleaned up on
                                   // its way out, this file would go too, which the end of the
                                   // test would notice.
                                   const QString kept = QDir(list->batchDirectory()).filePath(QStringLiteral("kept"));
                                   QFile file(kept);
                                   EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                                   m_keptFiles << kept;
                                   // Ownership goes to the caller with the returned pointer. The
                                   // QPointer only watches, and turns null when the list is
                                   // deleted.
                                   m_lists.emplace_back(list.get());
                                   return list;
                               }};
};

TEST_P(PickedItemsOpening, OpensThePageForWhatWasPicked) {
    const OpeningCase& c = GetParam();
    QStringList identifiers;
    QList<QUrl> files;
    switch (c.pick) {
    case Pick::nothing: break;
    case Pick::oneMovie: identifiers = {QString::fromStdString(add(true, 1000))}; break;
    case Pick::onePhoto: identifiers = {QString::fromStdString(add(false, 1000))}; break;
    // The dates 1000, 3000, 2000 neither rise nor fall, so a result sorted by date in either
    // direction would fail the comparison below.
    case Pick::severalMovies:
        // Picking order, not the library's newest-first order.
        identifiers = {QString::fromStdString(add(true, 1000)), QString::fromStdString(add(true, 3000)),
                       QString::fromStdString(add(true, 2000))};
        break;
    case Pick::missingIdentifier: identifiers = {QStringLiteral("no-such-asset")}; break;
    case Pick::oneFile: files = {file(c.isVideo)}; break;
    case Pick::severalFiles: files = {file(c.isVideo), file(c.isVideo)}; break;
    }
    // Pick::nothing counts as a library pick, and so reaches handleSelectedIdentifiers with an
    // empty list.
    const bool fromFiles = c.pick == Pick::oneFile || c.pick == Pick::severalFiles;
    ASSERT_TRUE(waitFor(fromFiles ? m_opener.handleSelectedFiles(files, c.isVideo)
                                  : m_opener.handleSelectedIdentifiers(identifiers, c.isVideo)));

    if (std::string(c.page).empty()) {
        EXPECT_TRUE(m_navigation.path().isEmpty());
    } else {
        // Fatal, because first() below needs a page to be there.
        ASSERT_EQ(m_navigation.path().size(), 1);
        const ViewPage& page = m_navigation.path().first();
        EXPECT_EQ(page.name(), c.page);
        switch (page.pageCase()) {
        case ViewPage::Case::videoTranscoding:
            EXPECT_TRUE(page.isSingle());
            ASSERT_TRUE(page.videoInputModel() && page.videoOutputModel());
            // A movie from the library keeps its asset; one opened from a file has none.
            EXPECT_EQ(page.videoInputModel()->phAsset().has_value(), !fromFiles);
            break;
        case ViewPage::Case::imageTranscoding:
            EXPECT_TRUE(page.isSingle());
            ASSERT_TRUE(page.imageInputModel() && page.imageOutputModel());
            if (fromFiles) {
                EXPECT_EQ(page.imageInputModel()->fileURL(), files.first());
            }
            break;
        case ViewPage::Case::batchVideoTranscoding:
        case ViewPage::Case::batchImageTranscoding:
            if (fromFiles) {
                EXPECT_EQ(page.fileURLs(), files);
                EXPECT_FALSE(page.itemIdentifiers().has_value());
            } else {
                EXPECT_EQ(page.itemIdentifiers(), identifiers);
                EXPECT_FALSE(page.fileURLs().has_value());
            }
            break;
        default: ADD_FAILURE() << "unexpected page";
        }
    }
    // The overlay shows only around a single import, and is gone at the end.
    EXPECT_EQ(!m_hudModes.isEmpty(), c.hudShown);
    EXPECT_FALSE(ProgressHud::shared().isVisible());
    // The user's own files must still be in place after the import.
    if (fromFiles) {
        for (const QUrl& url : files)
            EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
    }
    // A single import runs through a throwaway list; once it has gone, what
    // it made stays for the single page (it does not clean up).
    EXPECT_EQ(m_lists.size(), c.hudShown ? 1u : 0u);
    QDeadlineTimer deadline(test::kHangMs);
    // True at once when no list was made, so batch picks skip the loop.
    auto allGone = [&] {
        return std::all_of(m_lists.begin(), m_lists.end(), [](const auto& list) { return list.isNull(); });
    };
    while (!allGone() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents called outside a running event loop leaves deleteLater requests pending,
        // so they are delivered explicitly. Otherwise a list released that way would never go, and
        // the loop would run to its deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(allGone()) << "the throwaway list outlived the import";
    for (const QString& kept : m_keptFiles)
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

// Two rows stand out. Several movies with isVideo false still open the image batch page, so the
// flag decides and not the assets. An identifier that is not in the library does start an import,
// with overlay and list, but ends without a page.
const OpeningCase openingCases[] = {
    {"nothingPicked", Pick::nothing, true, "", false},
    {"oneLibraryMovie", Pick::oneMovie, true, "videoTranscoding", true},
    {"oneLibraryPhoto", Pick::onePhoto, false, "imageTranscoding", true},
    {"severalLibraryMovies", Pick::severalMovies, true, "batchVideoTranscoding", false},
    {"severalLibraryPhotosAsImages", Pick::severalMovies, false, "batchImageTranscoding", false},
    {"identifierNotInTheLibrary", Pick::missingIdentifier, true, "", true},
    {"oneMovieFile", Pick::oneFile, true, "videoTranscoding", true},
    {"onePhotoFile", Pick::oneFile, false, "imageTranscoding", true},
    {"severalPhotoFiles", Pick::severalFiles, false, "batchImageTranscoding", false},
};
INSTANTIATE_TEST_SUITE_P(Picks, PickedItemsOpening, ::testing::ValuesIn(openingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo

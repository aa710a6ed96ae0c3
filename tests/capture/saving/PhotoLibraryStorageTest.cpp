/*
 * Saves captures through the storage's static functions and checks where their bytes end up: in
 * the library, in the pending folder, or still with the caller. The fixture opens a library in a
 * temporary folder and hands it to the storage, which keeps it for the whole process, so tests
 * save through the storage and read rows back through the fixture's own pointer. Faults, a
 * read-only index, a refused authorization or a corrupt index make a save fail on purpose. A test
 * that changes the library or the shared options must put them back before later steps rely on
 * them.
 */
#include "capture/support/CaptureTestSupport.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/PhotoLibraryAuthorizationError.h"
#include "library/PhotoLibraryObserver.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "support/HangBound.h"
#include "support/LibraryMediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QFileInfo>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::LibraryFixture;

// A library and a pending folder in a temporary folder, used by the storage
// for one test.
class StorageFixture : public testing::Test {
protected:
    // Starts with a writable library without faults; a test that needs another kind calls
    // useLibrary again.
    void SetUp() override { useLibrary({}); }
    // The library and the pending folder are set through static functions, so without this they
    // would carry over into the next test.
    void TearDown() override {
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
    }
    // Can be called repeatedly within a test: the folder stays the same, so rows and files from an
    // earlier call are still there when the library is opened again with other faults or as
    // read-only. The storage is detached first, so that it does not hold the old library while the
    // new one opens.
    void useLibrary(FileMover::Faults faults, bool readOnly = false) {
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        options.faults = faults;
        options.readOnly = readOnly;
        // The library gets the fixture's own authorization object, so a later setStatus acts on
        // the library that is already open.
        options.authorization = m_authorization;
        PhotoLibraryStorage::setLibrary(nullptr);
        m_library = PhotoLibrary::open(options).value();
        PhotoLibraryStorage::setLibrary(m_library);
        PhotoLibraryStorage::setPendingFolder(pendingFolder());
    }
    // Writes the fixture beside the library and pending folders, not inside them, so a capture
    // found in either has been put there by the storage. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString capture(LibraryFixture fixture, const std::string& name) {
        const std::string path = m_folder.file(name);
        EXPECT_EQ(test::writeLibraryFixture(fixture, path), "");
        return QString::fromStdString(path);
    }
    // The storage on the process's library, whose index is not a database.
    void useCorruptSharedLibrary() {
        // With no library set, the storage turns to the shared one, which the options below point
        // at the corrupt folder. m_library still holds the earlier library, so rows() does not
        // look at the corrupt one.
        PhotoLibraryStorage::setLibrary(nullptr);
        const std::string corrupt = m_folder.file("corrupt");
        std::filesystem::create_directories(corrupt);
        // The index file has to exist under the library's own name for it; a missing file would
        // test making a new index instead of opening a bad one.
        std::ofstream(corrupt + "/" + PhotoLibrary::kIndexFileName) << std::string(4096, 'x');
        PhotoLibrary::Options options;
        options.folder = corrupt;
        PhotoLibrary::setSharedOptions(options);
    }
    QString pendingFolder() const { return QString::fromStdString(m_folder.file("pending")); }
    // Counts with default fetch options in the fixture's library, whichever library the storage is
    // using at the time.
    int64_t rows() { return m_library->countAssets({}).value(); }

    // Members are destroyed in reverse order, so declaring the folder first keeps it until
    // m_library has been released.
    test::TemporaryDirectory m_folder;
    // Begins as authorized, so only tests that change the status see a refusal.
    std::shared_ptr<FixedPhotoLibraryAuthorization> m_authorization =
        std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    std::shared_ptr<PhotoLibrary> m_library;
};

// The date is 2024-01-02 03:04:05 UTC in milliseconds, the same moment as in the file name. It is
// passed explicitly, as is the place, and both must come back unchanged from the album row.
TEST_F(StorageFixture, ACaptureGoesInWithDateAndPlaceAndIsFoundInTheSpatialAlbum) {
    const QString path = capture(LibraryFixture::StereoHeic, "20240102030405.HEIC");
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1704164645000);
    // The fourth argument is true, which hands the file over: after a successful save it is gone
    // from its old path. The value returned is the new asset's local identifier.
    auto saved = PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::photo, true,
                                                         GeoLocation{1.5, 2.5, std::nullopt}, date);
    ASSERT_TRUE(saved.ok()) << saved.error().description;
    EXPECT_FALSE(QFileInfo::exists(path));
    // Fetching through the spatial album rather than by identifier also proves that the library
    // recognised the stereo file as spatial.
    auto album = m_library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::image)).value();
    ASSERT_EQ(album.size(), 1u);
    EXPECT_EQ(QString::fromStdString(album[0].localIdentifier), saved.value());
    EXPECT_EQ(album[0].creationDateMs, 1704164645000);
    EXPECT_EQ(album[0].location, (GeoLocation{1.5, 2.5, std::nullopt}));
    // The library's spatial test and the engine's agree on the same file.
    EXPECT_TRUE(LumoSpatialEngine::shared().isSpatialImage(album[0].path));
}

// Both a file and bytes are given. The bytes are no picture, so a successful save with one row
// points to the file as the source.
TEST_F(StorageFixture, FileWinsOverData) {
    const QString path = capture(LibraryFixture::Jpeg, "photo.JPG");
    auto saved = PhotoLibraryStorage::saveToPhotoLibrary(path, QByteArray("not a picture"), AssetResourceType::photo,
                                                         false, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved.ok()) << saved.error().description;
    EXPECT_TRUE(QFileInfo::exists(path));  // copied, not moved
    EXPECT_EQ(rows(), 1);
}

// Follows one movie through refusal, a retry that is still refused, and a retry that works. The
// library is open from SetUp on, so only the authorization status changes between the steps.
TEST_F(StorageFixture, ARefusedSaveKeepsTheCaptureAsPendingUntilARetry) {
    m_authorization->setStatus(PhotoAuthorizationStatus::denied);
    const QString path = capture(LibraryFixture::TwoViewMovie, "20240102030405.MOV");
    // Read before the save, because a handed-over file leaves its path even when the save is
    // refused.
    const std::string bytes = test::readFileBytes(path.toStdString());
    auto saved = PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::video, true,
                                                         std::nullopt, std::nullopt);
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(photoLibraryAuthorizationError::isNotAuthorized(saved.error()));
    EXPECT_EQ(rows(), 0);
    const QStringList pending = PhotoLibraryStorage::pendingCaptures();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(QFileInfo(pending[0]).fileName(), "20240102030405.MOV");
    EXPECT_EQ(test::readFileBytes(pending[0].toStdString()), bytes);

    // Limited access is no add access either.
    m_authorization->setStatus(PhotoAuthorizationStatus::limited);
    // A refused retry counts nothing and must leave the file pending; the next retry returns 1
    // only because it is still there.
    EXPECT_EQ(PhotoLibraryStorage::retryPendingCaptures(), 0);
    m_authorization->setStatus(PhotoAuthorizationStatus::authorized);
    EXPECT_EQ(PhotoLibraryStorage::retryPendingCaptures(), 1);
    EXPECT_TRUE(PhotoLibraryStorage::pendingCaptures().isEmpty());
    auto album = m_library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::video)).value();
    ASSERT_EQ(album.size(), 1u);
    EXPECT_EQ(test::readFileBytes(album[0].path), bytes);
}

TEST_F(StorageFixture, AFailedSaveNeverDeletesTheOnlyCopy) {
    struct Case {
        const char* name;
        FileMover::Faults faults;
        bool readOnly;
    };
    FileMover::Faults full;
    // A rename within one file system writes no file data, so a write error alone might not touch
    // a handed-over capture. Forcing the cross-device path makes the move copy the bytes and meet
    // ENOSPC.
    full.forceCrossDevice = true;
    full.writeErrno = ENOSPC;
    const Case cases[] = {{"full disk", full, false}, {"read-only index", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly)
            useLibrary({});  // make the index first
        useLibrary(c.faults, c.readOnly);
        const QString path = capture(LibraryFixture::Jpeg, std::string(c.name) + ".JPG");
        const std::string bytes = test::readFileBytes(path.toStdString());
        auto saved = PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::photo, true,
                                                             std::nullopt, std::nullopt);
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().description.find("kept at"), std::string::npos) << saved.error().description;
        EXPECT_EQ(rows(), 0);
        // The pending file keeps the capture's name, so the first case looks for "full disk.JPG"
        // in the pending folder.
        const QString kept = QDir(pendingFolder()).filePath(QFileInfo(path).fileName());
        EXPECT_EQ(test::readFileBytes(kept.toStdString()), bytes);
        // Both cases share one fixture, so the kept file is removed before the next one starts.
        QFile::remove(kept);
    }
}

// With the fourth argument false the caller still owns the file, so a failed save has nothing to
// rescue: the original stays and no pending copy is made. The injected ENOSPC comes back as
// NoSpace.
TEST_F(StorageFixture, AFailedCopyLeavesTheCallersFileAlone) {
    FileMover::Faults full;
    full.writeErrno = ENOSPC;
    useLibrary(full);
    const QString path = capture(LibraryFixture::Jpeg, "photo.JPG");
    auto saved = PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::photo, false,
                                                         std::nullopt, std::nullopt);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, ErrorKind::NoSpace);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(PhotoLibraryStorage::pendingCaptures().isEmpty());
}

TEST_F(StorageFixture, ACorruptIndexKeepsTheCaptureAsPending) {
    useCorruptSharedLibrary();
    const QString path = capture(LibraryFixture::StereoHeic, "20240102030405.HEIC");
    auto saved = PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::photo, true,
                                                         std::nullopt, std::nullopt);
    // Reset before the first ASSERT, which would leave the test early and let the corrupt folder
    // stay in the process-wide options.
    PhotoLibrary::setSharedOptions({});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, ErrorKind::InvalidInput);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(PhotoLibraryStorage::pendingCaptures().size(), 1);
}

// A 2D photo comes from the camera as bytes: when its save fails the bytes
// are kept as a file in the pending folder, named by their content, and a
// retry takes them in.
TEST_F(StorageFixture, APhotoHandedOverAsBytesIsKeptPendingWhenItsSaveFails) {
    const std::string jpegPath = capture(LibraryFixture::Jpeg, "source.JPG").toStdString();
    const std::string bytes = test::readFileBytes(jpegPath);
    ASSERT_FALSE(bytes.empty());
    // The length is passed explicitly because picture bytes contain zeros, at which a plain C
    // string would end.
    const QByteArray data(bytes.data(), qsizetype(bytes.size()));
    FileMover::Faults full;
    // No cross-device fault is needed here: bytes have no file to rename, so they must be written
    // and meet the error.
    full.writeErrno = ENOSPC;
    enum class Failure { Refused, IndexCorrupt, DiskFull };
    const std::pair<const char*, Failure> cases[] = {
        {"access refused", Failure::Refused},
        {"index cannot be opened", Failure::IndexCorrupt},
        {"disk full", Failure::DiskFull},
    };
    for (const auto& [name, failure] : cases) {
        SCOPED_TRACE(name);
        // Opens the library anew in each case, which also gives the storage a library again after
        // the corrupt case has detached it.
        useLibrary(failure == Failure::DiskFull ? full : FileMover::Faults{});
        m_authorization->setStatus(failure == Failure::Refused ? PhotoAuthorizationStatus::denied
                                                               : PhotoAuthorizationStatus::authorized);
        if (failure == Failure::IndexCorrupt) {
            // Has to come after useLibrary, which would otherwise attach the good library again
            // and hide the corrupt one.
            useCorruptSharedLibrary();
        }
        auto saved = PhotoLibraryStorage::saveToPhotoLibrary(std::nullopt, data, AssetResourceType::photo, true,
                                                             std::nullopt, std::nullopt);
        PhotoLibrary::setSharedOptions({});
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().description.find("kept at"), std::string::npos) << saved.error().description;
        const QStringList pending = PhotoLibraryStorage::pendingCaptures();
        ASSERT_EQ(pending.size(), 1);
        // The bytes carry no file name, so the extension is .JPEG and not the .JPG of the fixture
        // file they were read from.
        EXPECT_TRUE(pending[0].endsWith(QLatin1String(".JPEG"))) << pending[0].toStdString();
        EXPECT_EQ(test::readFileBytes(pending[0].toStdString()), bytes);

        // The retry runs on a library without faults in the same folder, with access granted, so
        // the pending file is all that remains of the failed save.
        useLibrary({});
        m_authorization->setStatus(PhotoAuthorizationStatus::authorized);
        EXPECT_EQ(PhotoLibraryStorage::retryPendingCaptures(), 1);
        EXPECT_TRUE(PhotoLibraryStorage::pendingCaptures().isEmpty());
        const auto photos = m_library->fetchAssets({}).value();
        ASSERT_EQ(photos.size(), 1u);
        EXPECT_EQ(test::readFileBytes(photos[0].path), bytes);
        // Empties the library so that the next case again expects exactly one photo.
        ASSERT_TRUE(m_library->deleteAssets({photos[0].localIdentifier}).ok());
    }
}

TEST_F(StorageFixture, ObserversHearEachChangeOnTheGuiThread) {
    // The observer and the spy must exist before the save, or the first change would go unheard.
    PhotoLibraryObserver observer(m_library);
    QSignalSpy spy(&observer, &PhotoLibraryObserver::libraryChanged);
    auto saved = PhotoLibraryStorage::saveToPhotoLibrary(capture(LibraryFixture::Jpeg, "a.JPG"), std::nullopt,
                                                         AssetResourceType::photo, true, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved.ok());
    ASSERT_TRUE(PhotoLibraryStorage::deleteImages({saved.value()}).ok());
    // qWaitFor runs the event loop while it waits, so queued signals can arrive. The save and the
    // deletion must give two separate signals: the first lists the new identifier in its first
    // argument, the second lists the deleted one in its second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, test::kHangMs));
    EXPECT_EQ(spy[0][0].toStringList(), QStringList{saved.value()});
    EXPECT_EQ(spy[1][1].toStringList(), QStringList{saved.value()});
}

TEST_F(StorageFixture, DeletingNeedsSomethingToFind) {
    // An empty list and an unknown identifier give the same error, down to its domain, code and
    // text.
    for (const QStringList& identifiers : {QStringList(), QStringList{"nothing/L0/001"}}) {
        const Status deleted = PhotoLibraryStorage::deleteImages(identifiers);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().domain, "PHPhotoLibrary");
        EXPECT_EQ(deleted.error().code, -1);
        EXPECT_EQ(deleted.error().description, "在相册中未找到任何图片");
    }
    QStringList identifiers;
    for (int i = 0; i < 5; ++i) {
        auto saved = PhotoLibraryStorage::saveToPhotoLibrary(capture(LibraryFixture::Jpeg, "p" + std::to_string(i)),
                                                             std::nullopt, AssetResourceType::photo, true,
                                                             std::nullopt, std::nullopt);
        identifiers << saved.value();
    }
    // One unknown identifier among known ones does not fail the call: of the five photos the first
    // and the last go, and the middle three stay.
    ASSERT_TRUE(PhotoLibraryStorage::deleteImages({identifiers[0], identifiers[4], "unknown"}).ok());
    QStringList left;
    const auto remaining = m_library->fetchAssets({}).value();
    for (const auto& row : remaining)
        left << QString::fromStdString(row.localIdentifier);
    // Both lists are sorted because only which photos are left matters, not the order of the
    // fetch.
    left.sort();
    QStringList expected{identifiers[1], identifiers[2], identifiers[3]};
    expected.sort();
    EXPECT_EQ(left, expected);
}

}  // namespace
}  // namespace lumo

// What a crash left behind comes back: captures in the temporary directory
// go into the library when whole, else into the pending folder under their
// capture names; pending captures are tried again at start-up and when
// access to the library is granted, never by asking for it.

#include "PermissionsKit/PermissionPlatform.h"
#include "library/CaptureRecovery.h"
#include "library/CaptureSaveTracker.h"
#include "library/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::LibraryFixture;

// Gives each test its own library, pending folder and temporary directory inside one scratch
// folder, and points the process-wide PhotoLibraryStorage at them. The leave methods put files
// into the temporary directory as an ended run would have, and rows and pendingNames show where
// recovery took them.
class RecoveryFixture : public testing::Test {
protected:
    void SetUp() override {
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        options.authorization = m_authorization;
        m_library = PhotoLibrary::open(options).value();
        PhotoLibraryStorage::setLibrary(m_library);
        // Only the path is set and the folder is not created, so a test that wants something in it
        // beforehand has to create it first.
        PhotoLibraryStorage::setPendingFolder(pendingFolder());
        fs::create_directories(temporary());
    }
    void TearDown() override {
        // The storage settings are static and would outlive the test, leaving the next one pointed
        // at a folder that is gone.
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
    }

    fs::path temporary() const { return m_folder.path() / "tmp"; }
    QString temporaryDirectory() const { return QString::fromStdString(temporary().string()); }
    QString pendingFolder() const { return QString::fromStdString(m_folder.file("pending")); }
    // Sorted by name so that it can be compared with a literal list. Hidden files are not listed,
    // so a file kept under its dotted part name would show up as missing.
    QStringList pendingNames() const { return QDir(pendingFolder()).entryList(QDir::Files, QDir::Name); }
    int64_t rows() const { return m_library->countAssets({}).value(); }

    // A file as an earlier run left it, a minute old unless `recent`.
    fs::path leave(const std::string& name, const std::string& content, bool recent = false) {
        const fs::path path = temporary() / name;
        std::ofstream(path, std::ios::binary) << content;
        // The age decides whether recovery takes the file: one written just now counts as still in
        // use and is left alone, as 20240102030409.MOV shows below.
        if (!recent)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        return path;
    }
    std::string bytesOf(LibraryFixture fixture) {
        // Written beside the temporary directory and not in it, so the scratch copy is never taken
        // for a leftover.
        const std::string scratch = m_folder.file(std::string("fixture-") + test::fixtureName(fixture));
        EXPECT_EQ(test::writeLibraryFixture(fixture, scratch), "");
        return test::readFileBytes(scratch);
    }
    fs::path leave(const std::string& name, LibraryFixture fixture) { return leave(name, bytesOf(fixture)); }

    // Declared before the library so that it is destroyed after it; the library's files stay in
    // place while it closes.
    test::TemporaryDirectory m_folder;
    // Shared with the library, so a test can change the access while the library is open.
    std::shared_ptr<FixedPhotoLibraryAuthorization> m_authorization =
        std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    std::shared_ptr<PhotoLibrary> m_library;
};

TEST(CaptureRecovery, KnowsTheCaptureNamesOfTheTemporaryDirectory) {
    // Each row gives a file name and the capture name read from it. A part file carries that name
    // between a leading dot and a tag, so ".20240102030405-1.MP4.zz9.part" gives
    // "20240102030405-1.MP4"; the tag's length may vary. The remaining rows come close to a
    // capture name but must not be taken for one, since recovery would then move files that are
    // not its own.
    const std::pair<const char*, const char*> rows[] = {
        {"20240102030405.MOV", "20240102030405.MOV"},
        {"20240102030405-3.HEIC", "20240102030405-3.HEIC"},
        {".20240102030405.MOV.a1b2c3d4.part", "20240102030405.MOV"},
        {".20240102030405-1.MP4.zz9.part", "20240102030405-1.MP4"},
        {"20240102030405.mov", ""},           // not a name we give
        {"2024010203040.MOV", ""},            // one digit short
        {"batch-1.MOV", ""},
        {"20240102030405.MOV.part", ""},      // not the writer's form
        {".20240102030405.MOV.part", ""},
        {"thumbnail-20240102030405.HEIC", ""},
    };
    for (const auto& [name, capture] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CaptureRecovery::captureName(QString::fromLatin1(name)), QString::fromLatin1(capture));
    }
}

// The same set of files is recovered twice, with and without access. With access the whole picture
// and the whole movie go into the library and three damaged files wait; without it nothing is
// saved and those same five wait together.
TEST_F(RecoveryFixture, WholeLeftoversGoInAndTheOthersWaitInThePendingFolder) {
    struct Case {
        const char* access;
        PhotoAuthorizationStatus status;
        int saved;
        QStringList pending;
    };
    const Case cases[] = {
        {"granted", PhotoAuthorizationStatus::authorized, 2,
         {"20240102030406.MOV", "20240102030407.HEIC", "20240102030408.MOV"}},
        {"not yet granted", PhotoAuthorizationStatus::notDetermined, 0,
         {"20240102030404.HEIC", "20240102030405.MOV", "20240102030406.MOV", "20240102030407.HEIC",
          "20240102030408.MOV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        leave("20240102030404.HEIC", LibraryFixture::StereoHeic);
        leave("20240102030405.MOV", LibraryFixture::TwoViewMovie);
        // A movie the writer never finished: its header comes last and is missing.
        const std::string cut = bytesOf(LibraryFixture::TwoViewMovie).substr(0, 4000);
        leave(".20240102030406.MOV.k2j4h5g6.part", cut);
        leave("20240102030406.MOV", "");  // the name it was to take, still empty
        // Neither this text nor the zero bytes of the next file can be read as media, yet both
        // have content, so they are kept in the pending folder and not deleted.
        leave("20240102030407.HEIC", "not a picture");
        leave("20240102030408.MOV", std::string(100, '\0'));
        leave("20240102030409.MOV", LibraryFixture::FlatMovie);
        fs::last_write_time(temporary() / "20240102030409.MOV", fs::file_time_type::clock::now());  // still written
        leave("export.MOV", LibraryFixture::FlatMovie);
        leave("notes.txt", "x");

        // The access is passed in here; the library's own authorization stays authorized in both
        // cases, so only this argument makes the difference.
        const auto outcome = CaptureRecovery::recoverLeftovers(temporaryDirectory(), c.status);
        EXPECT_EQ(outcome.saved, c.saved);
        EXPECT_EQ(rows(), c.saved);
        EXPECT_EQ(pendingNames(), c.pending);
        // Two leftovers claim this capture name, the cut part file and the empty file. Comparing
        // the bytes proves that the recording won and was not replaced by the empty one.
        EXPECT_EQ(test::readFileBytes(m_folder.file("pending/20240102030406.MOV")), cut)
            << "the cut recording is kept whole, under its capture name";
        for (const char* untouched : {"20240102030406.MOV", "20240102030409.MOV", "export.MOV", "notes.txt"})
            EXPECT_TRUE(fs::exists(temporary() / untouched)) << untouched;

        // Clean slate for the next case.
        const auto records = m_library->fetchAssets({}).value();
        // The library lives on through both cases, so its rows must go, or the second case would
        // count the 2 saved by the first.
        for (const auto& record : records)
            ASSERT_TRUE(m_library->deleteAssets({record.localIdentifier}).ok());
        fs::remove_all(temporary());
        fs::remove_all(m_folder.file("pending"));
        fs::create_directories(temporary());
    }
}

// One capture already waits in the pending folder and another lies in the temporary directory, so
// the start has to handle both places. Access is withheld first and granted later through the
// platform's signal.
TEST_F(RecoveryFixture, PendingCapturesAreRetriedAtStartAndWhenAccessIsGranted) {
    fs::create_directories(m_folder.file("pending"));
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, m_folder.file("pending/20240102030405.JPEG")), "");
    leave("20240102030406.MOV", LibraryFixture::TwoViewMovie);

    // Not yet granted: nothing goes in.
    m_authorization->setStatus(PhotoAuthorizationStatus::notDetermined);
    CaptureRecovery recovery(temporaryDirectory());
    QSignalSpy finished(&recovery, &CaptureRecovery::finished);
    recovery.start();
    // The work may still be going on after start returns, so the signal count and the folders are
    // read only after this wait.
    recovery.waitForDone();
    ASSERT_EQ(finished.count(), 1);
    // The signal's argument is the number of captures saved: 0 without access here, 2 after the
    // grant.
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_EQ(rows(), 0);
    // The movie has moved out of the temporary directory even though nothing could be saved, and
    // now waits beside the picture.
    EXPECT_EQ(pendingNames(), (QStringList{"20240102030405.JPEG", "20240102030406.MOV"}));

    // A change that grants nothing retries nothing; the grant retries all.
    emit PermissionPlatform::shared().statusesChanged();
    EXPECT_EQ(finished.count(), 1);
    // Set before the signal is sent, because the signal carries no status and recovery has to look
    // it up when it hears the change.
    m_authorization->setStatus(PhotoAuthorizationStatus::authorized);
    emit PermissionPlatform::shared().statusesChanged();
    recovery.waitForDone();
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished[1][0].toInt(), 2);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(pendingNames().isEmpty());
    // The tracker is shared by the process; a save begun but never marked as ended would leave a
    // count here and disturb later tests.
    EXPECT_EQ(CaptureSaveTracker::shared().pendingCount(), 0);
}

}  // namespace
}  // namespace lumo

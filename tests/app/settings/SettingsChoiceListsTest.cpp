// The pickers of the settings page and the video transcoding page: their
// choices and orders, what a fresh record shows, and stored values outside
// the choices, which show by their own name and are never rewritten.

#include "settings/SettingsScreenModel.h"
#include "settings/VideoTranscodingSettingsModel.h"

#include "app/support/SettingsHolderFixture.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::SettingsHolderFixture;


// The model is built from the fixture's holder and services, so each test declares its fixture
// first; locals are destroyed in reverse order and the model goes before what it was built on. The
// configuration is taken by value and moved on, which lets a test alter its own copy beforehand.
// The last argument is left empty here, as no test in this file looks at the bundle's version
// entries.
std::unique_ptr<SettingsScreenModel> screenFor(SettingsHolderFixture& fixture,
                                               AppConfiguration configuration = AppConfiguration::defaults()) {
    return std::make_unique<SettingsScreenModel>(fixture.holder(), fixture.services(), std::move(configuration),
                                                 std::nullopt);
}

// Rows are addressed by index elsewhere, for example choose(1) for the second one, so the order of
// these lists matters as much as their content. Swapping "3D HSBS" and "3D FSBS" would make the
// same index store another layout.
TEST(SettingsChoiceLists, VideoTranscodingChoicesInOrder) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    VideoTranscodingSettingsModel model(fixture.holder());
    EXPECT_EQ(model.format3D()->texts(), (QStringList{"3D HSBS", "3D FSBS", "3D HOU", "3D FOU"}));
    // The details run parallel to the texts: entry 1 here, "Full Side-by-Side", belongs to "3D
    // FSBS" above.
    EXPECT_EQ(model.format3D()->details(),
              (QStringList{"Half Side-by-Side", "Full Side-by-Side", "Half Over-Under", "Full Over-Under"}));
    EXPECT_EQ(model.resolution()->texts(), (QStringList{"Original", "4K", "1080p", "720p"}));
    EXPECT_EQ(model.bitrate()->texts(), (QStringList{"Best", "High", "Medium", "Low"}));
    EXPECT_EQ(model.codec()->texts(), (QStringList{"H.265", "H.264"}));
    EXPECT_EQ(model.fileType()->texts(), (QStringList{"MOV", "MP4"}));
}

TEST(SettingsChoiceLists, AFreshRecordShowsTheDefaults) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    VideoTranscodingSettingsModel model(fixture.holder());
    // Pairs each picker with its expected text so that one loop can check them; the pointers
    // belong to the model and are only borrowed.
    const std::pair<SettingsChoice*, QString> shown[] = {
        {model.format3D(), "3D HSBS"}, {model.resolution(), "Original"}, {model.bitrate(), "Best"},
        {model.codec(), "H.265"},      {model.fileType(), "MOV"},
    };
    for (const auto& [choice, text] : shown) {
        EXPECT_EQ(choice->currentText(), text);
        EXPECT_EQ(choice->currentIndex(), 0) << text.toStdString();
    }
    // Building the model and reading its pickers must not count as a change, so the record has not
    // been written once at this point.
    EXPECT_EQ(fixture.recordWrites(), 0);
}

// The settings page offers the same resolution and bitrate rows as the transcoding page, but its
// file type picker is for images, hence JPG and PNG instead of MOV and MP4.
TEST(SettingsChoiceLists, SettingsPageChoices) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    const auto screen = screenFor(fixture);
    EXPECT_EQ(screen->resolution()->texts(), (QStringList{"Original", "4K", "1080p", "720p"}));
    EXPECT_EQ(screen->bitrate()->texts(), (QStringList{"Best", "High", "Medium", "Low"}));
    EXPECT_EQ(screen->fileType()->texts(), (QStringList{"JPG", "PNG"}));
}

// The record is seeded before the fixture is built, with two values that have no row in their
// pickers. Such a value is reported as index -1 together with its own name, so the user still sees
// what is stored and no row is wrongly marked as chosen.
TEST(SettingsChoiceLists, StoredValuesOutsideTheChoicesShowAndStayUnchanged) {
    SettingsModel record;
    record.compressFormat = ImageCompressFormat::heic;
    record.videoTranscoding3DFormat = Video3DFormat::mvhevc;
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"), record);
    const auto screen = screenFor(fixture);
    VideoTranscodingSettingsModel transcoding(fixture.holder());

    EXPECT_EQ(screen->fileType()->currentIndex(), -1);
    EXPECT_EQ(screen->fileType()->currentText(), QStringLiteral("HEIC"));
    EXPECT_EQ(transcoding.format3D()->currentIndex(), -1);
    EXPECT_EQ(transcoding.format3D()->currentText(), QStringLiteral("MV-HEVC"));

    // A row that is no row writes nothing; the page going away saves the record as it was.
    screen->fileType()->choose(-1);
    // The 3D picker has four rows, 0 to 3, so 7 lies past the end just as -1 lies before the
    // start. Both must be ignored instead of being clamped to a real row, which would overwrite
    // the stored value.
    transcoding.format3D()->choose(7);
    EXPECT_EQ(fixture.recordWrites(), 0);
    // Leaving the page does write the record, so this is where a silent replacement by a default
    // would reach the storage. Reading the stored record back shows that both values survive the
    // save.
    transcoding.disappeared();
    EXPECT_EQ(fixture.storedRecord().compressFormat, ImageCompressFormat::heic);
    EXPECT_EQ(fixture.storedRecord().videoTranscoding3DFormat, Video3DFormat::mvhevc);

    SettingsModel mono;
    mono.videoTranscoding3DFormat = Video3DFormat::mono;
    mono.compressFormat = ImageCompressFormat::unknown;
    // The record is replaced under two models that already exist, and neither is rebuilt. The file
    // type text going from "HEIC" to "Unknown" proves that they follow the holder; the index alone
    // could not, since it was -1 before as well.
    fixture.holder().setSettings(mono);
    EXPECT_EQ(transcoding.format3D()->currentIndex(), -1);
    EXPECT_EQ(screen->fileType()->currentIndex(), -1);
    EXPECT_EQ(screen->fileType()->currentText(), QStringLiteral("Unknown"));
}

TEST(SettingsChoiceLists, EachChoiceSavesOnceAndBothPagesShowIt) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    const auto screen = screenFor(fixture);
    VideoTranscodingSettingsModel transcoding(fixture.holder());
    // Five pickers come from the transcoding page and the last from the settings page. A fresh
    // record has them at row 0, so choosing row 1 is a real change for each.
    SettingsChoice* const choices[] = {transcoding.format3D(), transcoding.resolution(), transcoding.bitrate(),
                                       transcoding.codec(),    transcoding.fileType(),   screen->fileType()};
    for (SettingsChoice* choice : choices) {
        // The counter is cleared for each picker, so the expected count is 1 every time and does
        // not depend on the picker's place in the array.
        fixture.resetWrites();
        choice->choose(1);
        EXPECT_EQ(fixture.recordWrites(), 1);
        EXPECT_EQ(choice->currentIndex(), 1);
        // The same row again is no change.
        choice->choose(1);
        EXPECT_EQ(fixture.recordWrites(), 1);
    }
    // The loop chose resolution and bitrate on the transcoding page only. The settings page shows
    // the new rows because both models work on the same holder.
    EXPECT_EQ(screen->resolution()->currentText(), QStringLiteral("4K"));
    EXPECT_EQ(screen->bitrate()->currentText(), QStringLiteral("High"));
    // Row 1 is traced to the stored value behind it: the second 3D layout is fsbs, the second
    // codec h264, the second video type MP4 and the second image type png.
    const SettingsModel stored = fixture.storedRecord();
    EXPECT_EQ(stored.videoTranscoding3DFormat, Video3DFormat::fsbs);
    EXPECT_EQ(stored.codec, VideoCodec::h264);
    EXPECT_EQ(stored.videoFileType, VideoFileType::MP4);
    EXPECT_EQ(stored.compressFormat, ImageCompressFormat::png);
}

// The same device appears with the flag on and off, which isolates the effect of multiCam:
// iPhone16,2 shows the section with it and hides it without.
TEST(SettingsScreenModel, CameraSectionNeedsModesAndSeveralCameras) {
    const std::tuple<const char*, bool, bool> table[] = {
        {"iPhone16,2", true, true},
        {"iPhone16,2", false, false},
        {"iPhone14,4", true, true},
    };
    for (const auto& [identifier, multiCam, visible] : table) {
        SettingsHolderFixture fixture(QString::fromLatin1(identifier));
        // Set before screenFor builds the model, so the result does not depend on whether the
        // model would notice a later change.
        fixture.services().multiCam = multiCam;
        EXPECT_EQ(screenFor(fixture)->cameraSectionVisible(), visible) << identifier << " " << multiCam;
    }
}

// The write count is never reset here, so the expected numbers add up: 0 after the active and
// inactive states, 1 after suspension, 2 after leaving the page, 3 after the switch is set.
TEST(SettingsScreenModel, SavesOnLeavingAndInTheBackgroundOnly) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    const auto screen = screenFor(fixture);
    screen->applicationStateChanged(Qt::ApplicationActive);
    screen->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(fixture.recordWrites(), 0);
    screen->applicationStateChanged(Qt::ApplicationSuspended);
    EXPECT_EQ(fixture.recordWrites(), 1);
    // This writes again although nothing changed since the last save; leaving the page does not
    // check for differences first.
    screen->disappeared();
    EXPECT_EQ(fixture.recordWrites(), 2);
    // A changed setting is written at once and does not wait for the page to be left.
    screen->setOpenCameraAtLaunch(true);
    EXPECT_EQ(fixture.recordWrites(), 3);
    EXPECT_TRUE(fixture.storedRecord().directlyLaunchCamera);
}

TEST(SettingsScreenModel, ReviewAndShareFollowTheStoreAddress) {
    struct Case {
        const char* storePage;
        bool httpsOpens;
        bool openSucceeds;
        QStringList opened;
        bool shareVisible;
        const char* notice;  // what the window says instead; empty: nothing
    };
    const char* review = "https://apps.example.org/app/id42?action=write-review";
    // The second and third rows differ in where opening fails. Without a program for https nothing
    // is attempted and the list of opened addresses stays empty; when the attempt itself fails,
    // the address is still recorded as opened, and only the notice tells of the failure. An
    // unusable store page gives neither an attempt nor a notice, and hides sharing too.
    const Case table[] = {
        {"https://apps.example.org/app/id42", true, true, {review}, true, ""},
        {"https://apps.example.org/app/id42", false, true, {}, true,
         "No program on this computer opens this address:\nhttps://apps.example.org/app/id42?action=write-review"},
        {"https://apps.example.org/app/id42", true, false, {review}, true,
         "The address could not be opened:\nhttps://apps.example.org/app/id42?action=write-review"},
        {"not an address", true, true, {}, false, ""},
        {"", true, true, {}, false, ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.storePage);
        SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
        if (!c.httpsOpens)
            fixture.services().openableSchemes.removeAll(QStringLiteral("https"));
        fixture.services().openSucceeds = c.openSucceeds;
        AppConfiguration configuration = AppConfiguration::defaults();
        configuration.storePageAddress = QString::fromLatin1(c.storePage);
        const auto screen = screenFor(fixture, configuration);
        QStringList notices;
        // Connected before writeReview, because a signal emitted while nobody is connected is
        // lost.
        QObject::connect(screen.get(), &SettingsScreenModel::notice, [&](const QString& text) { notices << text; });
        screen->writeReview();
        QStringList opened;
        for (const QUrl& url : fixture.services().opened)
            opened << url.toString();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(screen->shareVisible(), c.shareVisible);
        // The first character decides: a case without a notice expects an empty list, not a list
        // holding one empty text.
        EXPECT_EQ(notices, *c.notice ? QStringList{QString::fromUtf8(c.notice)} : QStringList());
    }
}

TEST(SettingsScreenModel, LongPressCopiesTheSupportAddress) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    AppConfiguration configuration = AppConfiguration::defaults();
    // An address set by the test itself shows that the copied text comes from the configuration
    // passed in.
    configuration.supportEmailAddress = QStringLiteral("help@example.org");
    const auto screen = screenFor(fixture, configuration);
    QStringList messages;
    QObject::connect(screen.get(), &SettingsScreenModel::successMessage, [&](const QString& text) { messages << text; });
    screen->feedbackLongPressed();
    EXPECT_EQ(fixture.services().clipboard, QStringLiteral("help@example.org"));
    EXPECT_EQ(messages, QStringList{"Copied"});
    // Copying is the whole effect of a long press; the alert belongs to the tap.
    EXPECT_FALSE(screen->showMailUnavailableAlert());
}

TEST(SettingsScreenModel, FeedbackTapOpensMailOrShowsTheAlert) {
    struct Case {
        bool mailProgram;
        bool openSucceeds;
        bool alert;
        bool draft;
    };
    // The alert and the saved draft go together: either the mail program took the message, or the
    // user gets both. In the last row openSucceeds has no influence, since no mail program is
    // there to be asked.
    const Case table[] = {
        {true, true, false, false},
        // The desktop refused the address: the user is told, and the message is kept.
        {true, false, true, true},
        {false, true, true, true},
    };
    for (const Case& c : table) {
        // Names the failing row by its two flags, so "10" means a mail program exists but opening
        // failed.
        SCOPED_TRACE(std::to_string(c.mailProgram) + std::to_string(c.openSucceeds));
        SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
        if (!c.mailProgram)
            fixture.services().openableSchemes.removeAll(QStringLiteral("mailto"));
        fixture.services().openSucceeds = c.openSucceeds;
        const auto screen = screenFor(fixture);
        screen->feedbackTapped();
        EXPECT_EQ(screen->showMailUnavailableAlert(), c.alert);
        EXPECT_EQ(!screen->mailDraftPath().isEmpty(), c.draft);
        if (c.alert) {
            // The alert names the draft where the user finds it.
            EXPECT_TRUE(screen->mailUnavailableText().endsWith(
                QStringLiteral("A draft of the message was saved to:\n") + screen->mailDraftPath()))
                << screen->mailUnavailableText().toStdString();
        }
        if (c.mailProgram) {
            // A refused address is still recorded as one attempt, so this holds for the second row
            // too. The size is asserted because first() must not be called on an empty list.
            ASSERT_EQ(fixture.services().opened.size(), 1);
            EXPECT_EQ(fixture.services().opened.first().scheme(), QStringLiteral("mailto"));
        } else {
            EXPECT_TRUE(fixture.services().opened.isEmpty());
        }
        // Closing is tried in each row, also where the alert was never shown, and must leave it
        // closed in both situations.
        screen->setShowMailUnavailableAlert(false);
        EXPECT_FALSE(screen->showMailUnavailableAlert());
    }
}

}  // namespace
}  // namespace lumo

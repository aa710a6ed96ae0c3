// A recording's kept frames come back from the spool as they were filmed:
// both views in order with their pictures, times, attachments and
// calibration, and the sound; what cannot be kept is refused, not lost
// silently. The spool's file describes itself: what a process killed while
// filming left is read back whole up to the record it was writing.

#include "recording/RecordingSpool.h"

#include "capture/support/HostileSpool.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <set>

namespace lumo {
namespace {

// Writes synthetic stereo recordings into a spool on disk, then reads them back through the same
// object or by opening its file again, and compares each part with what was filmed. The camera
// paints the eye and a frame counter into the pixels, while times, pixel sizes and intrinsic
// matrices are computed from the same counter, so a picture paired with another frame's data shows
// up. The usual order is create, append, finish, read. Later cases let the spool go without
// discarding it, damage or extend its file, and check how much open still gives back.
TEST(RecordingSpool, GivesBackEveryPairInOrderWithItsTimesAttachmentsCalibrationAndSound) {
    test::TemporaryDirectory folder;
    const QString path = QString::fromStdString(folder.file("movie.MOV.frames"));
    auto created = RecordingSpool::create(path, 64);
    ASSERT_TRUE(created.ok()) << created.error().description;
    auto spool = std::move(created.value());
    EXPECT_TRUE(QFile::exists(path)) << "the kept frames have a name a later start can find";

    test::SyntheticStereoCamera camera(640, 360, 30);
    constexpr int kPairs = 20;
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> filmed;
    for (int i = 0; i < kPairs; ++i) {
        auto pair = camera.nextPair();
        // The matrix must be attached before the append, since that call hands the picture over.
        // Its value names the frame: pair 7 carries 507. Only the left view gets one, which is why
        // only the first view is checked on reading.
        Matrix3x3 intrinsics;
        intrinsics.at(0, 0) = 500.0f + float(i);
        pair.first->imageBuffer()->attachments().intrinsicMatrix = intrinsics;
        CameraCalibrationData calibration;
        // One is added so that the first frame has a size other than zero: 0.001 for frame 0, up
        // to 0.020 for frame 19. A calibration left at zero could otherwise pass for frame 0.
        calibration.pixelSize = 0.001 * (i + 1);
        ASSERT_TRUE(spool->appendFrame({pair.first, pair.second}, MediaTime::make(i, 30), calibration));
        // The sound is handed over once, between the first and second pair, so the frames have to
        // come back in order although something else was appended among them.
        if (i == 0)
            for (const auto& buffer : test::makeSineAudio(0.5, 44100, 2, 440, MediaTime::make(0, 44100)))
                spool->appendAudio(buffer);
        // Keeps the buffers for the comparison below, and gives the append after the finish a pair
        // that was accepted before, so its refusal can only come from the finish.
        filmed.push_back(pair);
    }
    ASSERT_TRUE(spool->finish().ok());
    EXPECT_FALSE(spool->appendFrame({filmed[0].first, filmed[0].second}, MediaTime::make(99, 30)))
        << "nothing is kept after the finish";
    ASSERT_EQ(spool->frameCount(), size_t(kPairs));
    EXPECT_GT(spool->soundCount(), 0u);
    EXPECT_GT(spool->bytesWritten(), 0u);

    for (int i = 0; i < kPairs; ++i) {
        SCOPED_TRACE(i);
        const RecordingSpool::Frame& frame = spool->frame(size_t(i));
        // This is the time given to appendFrame; the presentation time checked further down is the
        // one each buffer carried itself. The spool has to keep both.
        EXPECT_TRUE(sameTime(frame.time, MediaTime::make(i, 30)));
        ASSERT_TRUE(frame.calibration);
        EXPECT_DOUBLE_EQ(frame.calibration->pixelSize, 0.001 * (i + 1));
        const auto views = spool->readFrame(size_t(i));
        ASSERT_TRUE(views.ok()) << views.error().description;
        ASSERT_EQ(views.value().size(), 2u);
        const StereoView eyes[] = {StereoView::Left, StereoView::Right};
        for (size_t v = 0; v < 2; ++v) {
            const SampleBufferRef& view = views.value()[v];
            // Both views are compared with the left buffer's time, because the two views of a pair
            // share one.
            EXPECT_TRUE(sameTime(view->presentationTimeStamp(), filmed[size_t(i)].first->presentationTimeStamp()));
            const PixelBufferRef& image = view->imageBuffer();
            ASSERT_EQ(image->width(), 640);
            // Reads eye and counter from the pixels, with the stride of the picture read back, so
            // swapped views, repeated frames or misplaced rows are noticed even where the times
            // are right.
            const auto identity = test::SyntheticStereoCamera::identify(image->data(0), image->width(),
                                                                        image->height(), image->bytesPerRow(0));
            EXPECT_EQ(identity.eye, eyes[v]);
            EXPECT_EQ(identity.frame, i);
        }
        const auto& intrinsics = views.value()[0]->imageBuffer()->attachments().intrinsicMatrix;
        ASSERT_TRUE(intrinsics);
        EXPECT_FLOAT_EQ(intrinsics->at(0, 0), 500.0f + float(i));
    }
}

// The second of sound leaveSpool() keeps.
std::vector<SampleBufferRef> leftSound() {
    // Callers make this sound anew and compare it with what the spool gives back, so the arguments
    // here must stay the same on each call.
    return test::makeSineAudio(1.0, 44100, 2, 440, MediaTime::make(0, 44100));
}

// Fills a spool with `pairs` numbered pairs and a second of sound, and lets
// it go the way a killed process does: without finishing or removing it.
void leaveSpool(const QString& path, int pairs, const QByteArray& description) {
    auto created = RecordingSpool::create(path, pairs, description);
    // A failed ASSERT leaves only this helper, not the test that called it; a caller that must not
    // go on has to look for the failure itself.
    ASSERT_TRUE(created.ok()) << created.error().description;
    test::SyntheticStereoCamera camera(320, 240, 30);
    // The sound goes in before any frame. Bytes later cut off the end of the file therefore fall
    // on views, and the whole sound is still expected back.
    for (const auto& buffer : leftSound())
        created.value()->appendAudio(buffer);
    for (int i = 0; i < pairs; ++i) {
        auto pair = camera.nextPair();
        Matrix3x3 intrinsics;
        intrinsics.at(0, 0) = 700.0f + float(i);
        pair.first->imageBuffer()->attachments().intrinsicMatrix = intrinsics;
        CameraCalibrationData calibration;
        calibration.pixelSize = 0.001 * (i + 1);
        ASSERT_TRUE(created.value()->appendFrame({pair.first, pair.second}, MediaTime::make(i, 30), calibration));
    }
    // Waits for the views to be written; the file stays as it is.
    ASSERT_TRUE(created.value()->finish().ok());
}

TEST(RecordingSpool, AFileAKilledProcessLeftGivesBackItsWholeFramesUpToTheRecordItWasWriting) {
    struct Case {
        const char* what;
        // A negative value counts from the start offset of the last view instead: -6 ends the file
        // six bytes before that offset.
        int cut;         // bytes taken off the end
        int wholePairs;  // of 6
    };
    // A pair counts only when both its views are whole, so losing part of one view costs the whole
    // pair: 6 filmed, 5 given back.
    const Case cases[] = {
        {"left whole", 0, 6},
        {"the last view cut short", 300, 5},
        {"cut inside the last record's start", -6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryDirectory folder;
        const QString path = QString::fromStdString(folder.file("20240102030405.MOV.frames"));
        leaveSpool(path, 6, "what was recorded");
        ASSERT_TRUE(QFile::exists(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.cut > 0) {
            ASSERT_TRUE(file.resize(file.size() - c.cut));
        } else if (c.cut < 0) {
            // Into the head of the last record written (a view of some pair).
            auto whole = RecordingSpool::open(path);
            ASSERT_TRUE(whole.ok());
            ASSERT_TRUE(whole.value()->finish().ok());
            // Takes the largest offset over all frames, not that of the last frame, so nothing is
            // assumed about which pair's view was written last.
            uint64_t lastView = 0;
            for (size_t i = 0; i < whole.value()->frameCount(); ++i)
                for (uint64_t offset : whole.value()->frame(i).offsets)
                    lastView = std::max(lastView, offset);
            // Lets go of the spool before its file is shortened and opened again, since a spool
            // still held can be answered with kInUse.
            whole.value().reset();
            // The offset is made signed before the negative cut is added: a last view at 900000
            // leaves a file of 899994 bytes.
            ASSERT_TRUE(file.resize(qint64(lastView) + c.cut));
        }
        file.close();

        auto opened = RecordingSpool::open(path);
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        const auto& spool = opened.value();
        EXPECT_EQ(spool->description(), QByteArray("what was recorded"));
        EXPECT_EQ(spool->soundCount(), leftSound().size());
        ASSERT_TRUE(spool->finish().ok());
        ASSERT_EQ(spool->frameCount(), size_t(c.wholePairs));
        // The pair lost need not be the sixth, so the counter read from each picture decides what
        // its data should be: picture 3 needs time 3/30, pixel size 0.004 and matrix value 703. As
        // a set drops duplicates, its size shows that no pair came back twice.
        std::set<int> counters;
        for (size_t i = 0; i < spool->frameCount(); ++i) {
            const auto views = spool->readFrame(i);
            ASSERT_TRUE(views.ok()) << views.error().description;
            ASSERT_EQ(views.value().size(), 2u);
            const PixelBufferRef& left = views.value()[0]->imageBuffer();
            const auto identity =
                test::SyntheticStereoCamera::identify(left->data(0), left->width(), left->height(), left->bytesPerRow(0));
            EXPECT_EQ(identity.eye, StereoView::Left);
            counters.insert(identity.frame);
            EXPECT_TRUE(sameTime(spool->frame(i).time, MediaTime::make(identity.frame, 30)));
            ASSERT_TRUE(spool->frame(i).calibration);
            EXPECT_DOUBLE_EQ(spool->frame(i).calibration->pixelSize, 0.001 * (identity.frame + 1));
            ASSERT_TRUE(left->attachments().intrinsicMatrix);
            EXPECT_FLOAT_EQ(left->attachments().intrinsicMatrix->at(0, 0), 700.0f + float(identity.frame));
        }
        EXPECT_EQ(counters.size(), size_t(c.wholePairs)) << "each pair once, in the order filmed";
        // Unlike finish, which leaves the file in place, discard removes it.
        spool->discard();
        EXPECT_FALSE(QFile::exists(path));
    }
}

// What a spool's file says of its records is not trusted: a record no
// spool writes ends the reading, and the whole frames and sound before it
// come back, without reading what it claims into memory.
TEST(RecordingSpool, ARecordNoSpoolWritesEndsTheReadingAndWhatCameBeforeItStands) {
    const std::vector<SampleBufferRef> sound = leftSound();
    for (const test::HostileRecord kind : test::allHostileRecords()) {
        SCOPED_TRACE(test::hostileRecordName(kind));
        test::TemporaryDirectory folder;
        const std::string file = folder.file("20240102030405.MOV.frames");
        const QString path = QString::fromStdString(file);
        leaveSpool(path, 3, "what was recorded");
        test::appendHostileRecord(file, kind);
        // Catches an ASSERT that failed inside the helpers above, which would otherwise let the
        // loop go on with a half-made file.
        if (HasFatalFailure())
            return;
        // Measured once the spool is filled, so that filming it does not count towards the growth
        // allowed to opening and reading.
        const long peakBefore = test::peakMemoryKilobytes();

        auto opened = RecordingSpool::open(path);
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        const auto& spool = opened.value();
        EXPECT_EQ(spool->description(), QByteArray("what was recorded"));
        ASSERT_TRUE(spool->finish().ok());
        ASSERT_EQ(spool->frameCount(), 3u);
        for (size_t i = 0; i < spool->frameCount(); ++i) {
            const auto views = spool->readFrame(i);
            ASSERT_TRUE(views.ok()) << views.error().description;
            ASSERT_EQ(views.value().size(), 2u);
            const PixelBufferRef& left = views.value()[0]->imageBuffer();
            // Nothing was cut here, so each index must equal the counter in its picture, a
            // stricter check than for a shortened file.
            EXPECT_EQ(test::SyntheticStereoCamera::identify(left->data(0), left->width(), left->height(),
                                                            left->bytesPerRow(0))
                          .frame,
                      int(i));
        }
        // The sound comes back as it was kept, sample for sample.
        ASSERT_EQ(spool->soundCount(), sound.size());
        for (size_t i = 0; i < sound.size(); ++i) {
            const auto buffer = spool->readSound(i);
            ASSERT_TRUE(buffer.ok()) << buffer.error().description;
            EXPECT_TRUE(sameTime(spool->soundTime(i), sound[i]->presentationTimeStamp()));
            EXPECT_EQ(buffer.value()->audioData()->frameCount, sound[i]->audioData()->frameCount);
            EXPECT_EQ(buffer.value()->audioData()->bytes, sound[i]->audioData()->bytes);
        }
        // The index just past the last buffer gives an error result, not an empty buffer.
        EXPECT_FALSE(spool->readSound(sound.size()).ok());
        // A record the end of the file cuts short is what a kill leaves: not refused.
        EXPECT_EQ(spool->refusedRecordOffset().has_value(), kind != test::HostileRecord::PastTheFileEnd);
        // The limit is 204800 kilobytes, or 200 MiB, above the earlier peak.
        EXPECT_LT(test::peakMemoryKilobytes() - peakBefore, 200 * 1024) << "kilobytes more at the peak";
        spool->discard();
    }
}

TEST(RecordingSpool, AFileStillOpenOrNotASpoolIsNotReadAndANameIsNeverReused) {
    test::TemporaryDirectory folder;
    const QString path = QString::fromStdString(folder.file("20240102030405.MOV.frames"));
    auto live = RecordingSpool::create(path, 4, "first");
    ASSERT_TRUE(live.ok());
    const auto busy = RecordingSpool::open(path);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code, RecordingSpool::kInUse) << "a spool still being written is left alone";

    auto second = RecordingSpool::create(path, 4, "second");
    ASSERT_TRUE(second.ok());
    // The number goes before the suffix, so the second file still ends in .frames.
    EXPECT_EQ(second.value()->path(), QString::fromStdString(folder.file("20240102030405.MOV-1.frames")));
    // Both spools must be let go before the first file can be opened. Its description then shows
    // that the second create did not write over it.
    live.value().reset();
    second.value().reset();
    auto first = RecordingSpool::open(path);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value()->description(), QByteArray("first"));

    const std::pair<const char*, QByteArray> strangers[] = {
        {"not a spool", QByteArray("hello, world")},
        {"a head without a description", QByteArray("LUMOSPL1")},
    };
    for (const auto& [what, bytes] : strangers) {
        SCOPED_TRACE(what);
        const QString other = QString::fromStdString(folder.file("other.frames"));
        QFile file(other);
        // The file is emptied on each pass; otherwise the 8 bytes of the second case would be
        // followed by "orld", left from the 12 of the first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing writes out what QFile has buffered, so the open below sees the bytes.
        file.close();
        const auto refused = RecordingSpool::open(other);
        ASSERT_FALSE(refused.ok());
        // A file that is no spool is told apart from one in use, which is reported with the code
        // kInUse.
        EXPECT_EQ(refused.error().kind, ErrorKind::InvalidInput);
    }
}

TEST(RecordingSpool, RefusesWhatItCannotKeep) {
    test::TemporaryDirectory folder;
    // The parent folder does not exist, and create reports that as an Io error instead of making
    // it.
    const auto missing = RecordingSpool::create(QString::fromStdString(folder.file("missing/movie.frames")), 4);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);

    auto created = RecordingSpool::create(QString::fromStdString(folder.file("movie.frames")), 4);
    ASSERT_TRUE(created.ok());
    auto spool = std::move(created.value());
    // A 10-bit frame is not kept; the frames around it are.
    test::SyntheticStereoCamera camera(320, 240, 30);
    const auto first = camera.nextPair();
    ASSERT_TRUE(spool->appendFrame({first.first}, MediaTime::make(0, 30)));
    const PixelBufferRef tenBit = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 320, 240);
    SampleTiming timing;
    timing.presentationTimeStamp = MediaTime::make(1, 30);
    // True means only that the frame was taken on, not that it is kept: the 10-bit picture is
    // missing from the count after the finish.
    ASSERT_TRUE(spool->appendFrame({SampleBuffer::makeWithImage(tenBit, timing)}, MediaTime::make(1, 30)));
    const auto third = camera.nextPair();
    ASSERT_TRUE(spool->appendFrame({third.first}, MediaTime::make(2, 30)));
    // A frame without any view is refused at the call itself.
    EXPECT_FALSE(spool->appendFrame({}, MediaTime::make(3, 30)));
    EXPECT_TRUE(spool->finish().ok());
    // The frames kept close up over the one left out: indexes 0 and 1 hold times 0/30 and 2/30,
    // and index 2 is already past the end. The finish still succeeds.
    ASSERT_EQ(spool->frameCount(), 2u);
    EXPECT_TRUE(sameTime(spool->frame(0).time, MediaTime::make(0, 30)));
    EXPECT_TRUE(sameTime(spool->frame(1).time, MediaTime::make(2, 30)));
    EXPECT_FALSE(spool->readFrame(2).ok());
}

}  // namespace
}  // namespace lumo

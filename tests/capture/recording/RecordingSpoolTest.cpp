// A recording's kept frames come back from the spool as they were filmed:
// both views in order with their pictures, times, attachments and
// calibration, and the sound; what cannot be kept is refused, not lost
// silently, and the spool's file is never left behind.

#include "recording/RecordingSpool.h"

#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>

namespace lumo {
namespace {

TEST(RecordingSpool, GivesBackEveryPairInOrderWithItsTimesAttachmentsCalibrationAndSound) {
    test::TemporaryDirectory folder;
    const QString path = QString::fromStdString(folder.file("movie.MOV.frames"));
    auto created = RecordingSpool::create(path, 64);
    ASSERT_TRUE(created.ok()) << created.error().description;
    auto spool = std::move(created.value());
    EXPECT_FALSE(QFile::exists(path)) << "the kept frames leave no file behind, even while they are kept";

    test::SyntheticStereoCamera camera(640, 360, 30);
    constexpr int kPairs = 20;
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> filmed;
    for (int i = 0; i < kPairs; ++i) {
        auto pair = camera.nextPair();
        Matrix3x3 intrinsics;
        intrinsics.at(0, 0) = 500.0f + float(i);
        pair.first->imageBuffer()->attachments().intrinsicMatrix = intrinsics;
        CameraCalibrationData calibration;
        calibration.pixelSize = 0.001 * (i + 1);
        ASSERT_TRUE(spool->appendFrame({pair.first, pair.second}, MediaTime::make(i, 30), calibration));
        if (i == 0)
            for (const auto& buffer : test::makeSineAudio(0.5, 44100, 2, 440, MediaTime::make(0, 44100)))
                spool->appendAudio(buffer);
        filmed.push_back(pair);
    }
    ASSERT_TRUE(spool->finish().ok());
    EXPECT_FALSE(spool->appendFrame({filmed[0].first, filmed[0].second}, MediaTime::make(99, 30)))
        << "nothing is kept after the finish";
    ASSERT_EQ(spool->frameCount(), size_t(kPairs));
    EXPECT_FALSE(spool->audio().empty());
    EXPECT_GT(spool->bytesWritten(), 0u);

    for (int i = 0; i < kPairs; ++i) {
        SCOPED_TRACE(i);
        const RecordingSpool::Frame& frame = spool->frame(size_t(i));
        EXPECT_TRUE(sameTime(frame.time, MediaTime::make(i, 30)));
        ASSERT_TRUE(frame.calibration);
        EXPECT_DOUBLE_EQ(frame.calibration->pixelSize, 0.001 * (i + 1));
        const auto views = spool->readFrame(size_t(i));
        ASSERT_TRUE(views.ok()) << views.error().description;
        ASSERT_EQ(views.value().size(), 2u);
        const StereoView eyes[] = {StereoView::Left, StereoView::Right};
        for (size_t v = 0; v < 2; ++v) {
            const SampleBufferRef& view = views.value()[v];
            EXPECT_TRUE(sameTime(view->presentationTimeStamp(), filmed[size_t(i)].first->presentationTimeStamp()));
            const PixelBufferRef& image = view->imageBuffer();
            ASSERT_EQ(image->width(), 640);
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

TEST(RecordingSpool, RefusesWhatItCannotKeep) {
    test::TemporaryDirectory folder;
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
    ASSERT_TRUE(spool->appendFrame({SampleBuffer::makeWithImage(tenBit, timing)}, MediaTime::make(1, 30)));
    const auto third = camera.nextPair();
    ASSERT_TRUE(spool->appendFrame({third.first}, MediaTime::make(2, 30)));
    EXPECT_FALSE(spool->appendFrame({}, MediaTime::make(3, 30)));
    EXPECT_TRUE(spool->finish().ok());
    ASSERT_EQ(spool->frameCount(), 2u);
    EXPECT_TRUE(sameTime(spool->frame(0).time, MediaTime::make(0, 30)));
    EXPECT_TRUE(sameTime(spool->frame(1).time, MediaTime::make(2, 30)));
    EXPECT_FALSE(spool->readFrame(2).ok());
}

}  // namespace
}  // namespace lumo

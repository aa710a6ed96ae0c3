// The capture bar's thumbnail through the library picker: the filter by
// mode, the access request, and the picked identifiers handed to the opener
// after the camera gave up being the root.

#include "capturebar/CameraLibraryPicker.h"
#include "navigation/NavigationModel.h"
#include "settings/SharedCameraNavigation.h"
#include "transcoding/support/Patience.h"
#include "ui/support/FakePermissionPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <vector>

namespace lumo {
namespace {

PhotoAssetRecord asset(const std::string& identifier) {
    PhotoAssetRecord record;
    record.localIdentifier = identifier;
    record.mediaType = PhotoMediaType::video;
    return record;
}

struct Opened {
    QStringList identifiers;
    bool isVideo;
};

struct PickCase {
    bool isVideo;
    PhotoMediaType offered;
};

class CameraLibraryPickerTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(CameraLibraryPickerTest, PickClearsTheRootCameraAndOpensTheIdentifiersOnce) {
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::authorizedState;
    NavigationModel model(true);
    SharedCameraNavigation navigation(&model);
    std::vector<Opened> opened;
    CameraLibraryPicker bar(navigation, [&](const QStringList& identifiers, bool isVideo) {
        // The root gives way before the page opens.
        EXPECT_FALSE(model.isRootCamera());
        opened.push_back({identifiers, isVideo});
    });

    bar.pick(GetParam().isVideo);
    ASSERT_NE(bar.picker(), nullptr);
    // The access request answers through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.picker()->isPresenting(); }, test::kHangMs));
    EXPECT_EQ(platform->photoLibraryRequests, 1);
    ASSERT_TRUE(bar.picker()->isPresenting());
    EXPECT_EQ(bar.picker()->gridSelectionLimit(), 0);
    EXPECT_TRUE(bar.picker()->gridFetchOptions().anyMediaType == std::vector<PhotoMediaType>{GetParam().offered});
    EXPECT_TRUE(model.isRootCamera());  // nothing picked yet

    bar.picker()->pickerConfirmed({asset("b"), asset("a"), asset("c")});
    ASSERT_EQ(opened.size(), 1u);  // the emptied selection opens nothing
    EXPECT_EQ(opened[0].identifiers, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(opened[0].isVideo, GetParam().isVideo);
    EXPECT_FALSE(model.isRootCamera());
    EXPECT_TRUE(bar.picker()->selectedIdentifiers().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, CameraLibraryPickerTest,
                         ::testing::Values(PickCase{false, PhotoMediaType::image}, PickCase{true, PhotoMediaType::video}));

TEST(CameraLibraryPicker, RefusedAccessShowsTheAlertAndOpensNothing) {
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::deniedState;
    NavigationModel model(true);
    SharedCameraNavigation navigation(&model);
    int opened = 0;
    CameraLibraryPicker bar(navigation, [&](const QStringList&, bool) { ++opened; });

    bar.pick(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.picker()->showAlert(); }, test::kHangMs));
    EXPECT_TRUE(bar.picker()->showAlert());
    EXPECT_FALSE(bar.picker()->isPresenting());
    // A second click while the alert shows asks nothing more.
    bar.pick(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->photoLibraryRequests, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(model.isRootCamera());
}

}  // namespace
}  // namespace lumo

// The permission screen's usage texts come from the application's
// information values (foundation's Bundle) unless a screen gives its own.

#include "ui/support/FakePermissionPlatform.h"
#include "PermissionsKit/PermissionScreenModel.h"
#include "support/QtPrinters.h"

#include "files/Bundle.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Selects three permissions in a model running on a fake platform, then compares each row's text
// with the value read straight from Bundle. The fake states are set before the model exists, so it
// starts with nothing decided. Rows are matched to the keys by position, so both lists must keep
// one order.
TEST(PermissionUsageText, DefaultTextsAreTheBundlesInfoValues) {
    test::ScopedFakePlatform platform;
    platform->cameraState = PermissionPlatform::notDeterminedState;
    platform->recordState = PermissionPlatform::recordPermissionUndetermined;
    platform->photoLibraryState = PermissionPlatform::notDeterminedState;
    PermissionScreenModel model;
    model.setPermissionCodes({"camera", "microphone", "photoLibrary"});
    const std::vector<PermissionListModel::Row>& rows = model.rows()->rows();
    ASSERT_EQ(rows.size(), 3u);
    const char* keys[] = {"NSCameraUsageDescription", "NSMicrophoneUsageDescription", "NSPhotoLibraryUsageDescription"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].code.toStdString());
        const std::optional<QVariant> expected = Bundle::infoValue(QLatin1String(keys[i]));
        // Stops before the dereference below if the key is absent.
        ASSERT_TRUE(expected.has_value());
        EXPECT_TRUE(rows[i].hasUsageText);
        EXPECT_EQ(rows[i].usageText, expected->toString());
        // Equality alone would also pass if both texts were empty.
        EXPECT_FALSE(rows[i].usageText.isEmpty());
    }
}

}  // namespace
}  // namespace lumo

/*
 * Checks how the resource bundle's folder is found. One part passes locate() explicit folder
 * lists, to pin down the order of the search and the error when it finds nothing; the other checks
 * that candidateFolders() puts the folders of an environment variable ahead of the built-in ones.
 */
#include "resources/LumoAIStereoPairBundle.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

TEST(LumoAIStereoPairBundleTest, FirstFolderHoldingTheBundleWins) {
    test::TemporaryDirectory first;
    test::TemporaryDirectory second;
    test::TemporaryDirectory third;
    // Two folders hold the bundle, so the result shows that list order decides between them.
    std::filesystem::create_directory(second.path() / LumoAIStereoPairBundle::kBundleName);
    std::filesystem::create_directory(third.path() / LumoAIStereoPairBundle::kBundleName);
    // A plain file of that name is no bundle.
    std::ofstream(first.path() / LumoAIStereoPairBundle::kBundleName) << "not a folder";
    const QStringList folders{QString::fromStdString(first.path().string()),
                              QString::fromStdString(second.path().string()),
                              QString::fromStdString(third.path().string())};
    Result<QString> found = LumoAIStereoPairBundle::locate(folders);
    ASSERT_TRUE(found.ok()) << found.error().description;
    EXPECT_EQ(found.value(),
              QDir::cleanPath(QString::fromStdString((second.path() / LumoAIStereoPairBundle::kBundleName).string())));
}

TEST(LumoAIStereoPairBundleTest, MissingBundleIsAnErrorNotAStop) {
    test::TemporaryDirectory empty;
    Result<QString> found = LumoAIStereoPairBundle::locate({QString::fromStdString(empty.path().string()), {}});
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().description, "unable to find bundle named LumoAIStereoPair_LumoAIStereoPair");
}

TEST(LumoAIStereoPairBundleTest, EnvironmentFoldersComeFirst) {
    qputenv(LumoAIStereoPairBundle::kSearchPathVariable, "/first/folder:/second/folder");
    const QStringList folders = LumoAIStereoPairBundle::candidateFolders();
    // Unset before the first check, so that a failing one cannot leave the variable set for later
    // tests.
    qunsetenv(LumoAIStereoPairBundle::kSearchPathVariable);
    // Two folders come from the variable and at least two more must follow. ASSERT also keeps the
    // indexing below within the list.
    ASSERT_GE(folders.size(), 4);
    EXPECT_EQ(folders[0], "/first/folder");
    EXPECT_EQ(folders[1], "/second/folder");
    EXPECT_TRUE(folders[2].endsWith("/../share/lumo-stereo-shooter")) << folders[2].toStdString();
}

}  // namespace
}  // namespace lumo

// The pickers' queries on a real library (stereo HEIC, JPEG, two-view and
// plain movies made at test time) and the grid's texts.

#include "photos/PhotoLibrary.h"
#include "pickers/PhotoGridPickerModel.h"
#include "pickers/PickerFilter.h"
#include "pickers/PickerTexts.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>

namespace lumo {
namespace {

using test::LibraryFixture;

// One library for the suite: each asset named by a short label.
class SeededLibrary {
public:
    SeededLibrary() {
        PhotoLibrary::Options options;
        options.folder = (directory.path() / "library").string();
        auto opened = PhotoLibrary::open(options);
        if (!opened.ok())
            return;
        library = opened.value();
        const int64_t day = 86'400'000;
        add("heic1", LibraryFixture::StereoHeic, 10 * day);
        add("heic2", LibraryFixture::StereoHeic, 30 * day);
        add("heicOther", LibraryFixture::StereoHeic, 40 * day);  // spatial bit plus another
        add("jpeg", LibraryFixture::Jpeg, 50 * day);
        add("mvhevc1", LibraryFixture::TwoViewMovie, 20 * day);
        add("mvhevc2", LibraryFixture::TwoViewMovie, 60 * day);
        add("flat", LibraryFixture::FlatMovie, 70 * day);
        add("heicTwin", LibraryFixture::StereoHeic, 30 * day);  // same date as heic2, added later
        setSubtypes("heicOther", kPhotoMediaSubtypeSpatial | 8);
    }

    std::vector<std::string> labels(const PhotoFetchOptions& options) const {
        std::vector<std::string> found;
        auto rows = library->fetchAssets(options);
        if (!rows.ok())
            return {"<" + rows.error().description + ">"};
        for (const PhotoAssetRecord& row : rows.value()) {
            for (const auto& [label, identifier] : identifiers)
                if (identifier == row.localIdentifier)
                    found.push_back(label);
        }
        return found;
    }

    test::TemporaryDirectory directory;
    std::shared_ptr<PhotoLibrary> library;
    std::map<std::string, std::string> identifiers;
    std::string failure;

private:
    void add(const std::string& label, LibraryFixture fixture, int64_t dateMs) {
        const bool movie = fixture == LibraryFixture::TwoViewMovie || fixture == LibraryFixture::FlatMovie;
        const std::string source =
            directory.file(label + (movie ? ".mov" : fixture == LibraryFixture::Jpeg ? ".jpg" : ".heic"));
        const std::string written = test::writeLibraryFixture(fixture, source);
        if (!written.empty()) {
            failure += label + ": " + written + "; ";
            return;
        }
        AssetCreationRequest request;
        request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
        request.filePath = source;
        request.shouldMoveFile = true;
        request.creationDateMs = dateMs;
        auto identifier = library->createAsset(request);
        if (!identifier.ok()) {
            failure += label + ": " + identifier.error().description + "; ";
            return;
        }
        identifiers[label] = identifier.value();
    }
    void setSubtypes(const std::string& label, uint32_t subtypes) {
        sqlite3* db = nullptr;
        const std::string path = library->folder() + "/" + PhotoLibrary::kIndexFileName;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            failure += "index not opened; ";
            sqlite3_close(db);
            return;
        }
        const std::string sql = "UPDATE assets SET media_subtypes = " + std::to_string(subtypes) +
                                " WHERE local_identifier = '" + identifiers[label] + "'";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failure += std::string("update failed: ") + sqlite3_errmsg(db) + "; ";
        sqlite3_close(db);
    }
};

class PickerQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { seeded = new SeededLibrary; }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(seeded->library);
        ASSERT_EQ(seeded->failure, "");
    }
    static SeededLibrary* seeded;
};

SeededLibrary* PickerQueryTest::seeded = nullptr;

struct QueryCase {
    const char* name;
    std::optional<PickerFilter> filter;
    bool spatial;
    std::vector<std::string> expected;
};

class PickerQueryTableTest : public PickerQueryTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PickerQueryTableTest, FetchesTheRightAssetsNewestFirst) {
    const QueryCase& c = GetParam();
    const PhotoFetchOptions options =
        c.spatial ? PickerQuery::makeFetchOptions(c.filter) : PickerQuery::libraryFetchOptions(c.filter);
    EXPECT_EQ(seeded->labels(options), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, PickerQueryTableTest,
    ::testing::Values(
        // Subtypes exactly the spatial bit: heicOther (spatial plus another bit) stays out.
        QueryCase{"spatial_images", PickerFilter::images, true, {"heicTwin", "heic2", "heic1"}},
        QueryCase{"spatial_videos", PickerFilter::videos, true, {"mvhevc2", "mvhevc1"}},
        QueryCase{"spatial_both", PickerFilter::any, true, {"mvhevc2", "heicTwin", "heic2", "mvhevc1", "heic1"}},
        QueryCase{"spatial_no_filter", std::nullopt, true, {"mvhevc2", "heicTwin", "heic2", "mvhevc1", "heic1"}},
        QueryCase{"library_images", PickerFilter::images, false, {"jpeg", "heicOther", "heicTwin", "heic2", "heic1"}},
        QueryCase{"library_videos", PickerFilter::videos, false, {"flat", "mvhevc2", "mvhevc1"}},
        QueryCase{"library_both",
                  PickerFilter::any,
                  false,
                  {"flat", "mvhevc2", "jpeg", "heicOther", "heicTwin", "heic2", "mvhevc1", "heic1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickerQueryTest, EmptyMediaTypeListMatchesNothing) {
    PhotoFetchOptions options;
    options.anyMediaType = std::vector<PhotoMediaType>{};
    EXPECT_TRUE(seeded->labels(options).empty());
    auto count = seeded->library->countAssets(PickerQuery::makeFetchOptions(PickerFilter::any));
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(count.value(), 5);
}

TEST_F(PickerQueryTest, GridDescribesItsCells) {
    PhotoGridPickerModel grid(seeded->library, PickerQuery::makeFetchOptions(PickerFilter::videos), 0,
                              PickerFilter::videos, QStringLiteral("Spatial Video"));
    grid.loadAssets();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.data(grid.index(0), PhotoGridPickerModel::IsVideoRole).toBool(), true);
    EXPECT_FALSE(grid.data(grid.index(0), PhotoGridPickerModel::DurationRole).toString().isEmpty());
    EXPECT_TRUE(grid.data(grid.index(0), PhotoGridPickerModel::ThumbnailRole)
                    .toString()
                    .startsWith(QStringLiteral("image://lumopickerthumbnails/video/")));
    EXPECT_EQ(grid.addText(), QStringLiteral("Add(0)"));
    EXPECT_FALSE(grid.addEnabled());
    grid.selection()->toggleSelection(1);
    grid.selection()->toggleSelection(0);
    EXPECT_EQ(grid.addText(), QStringLiteral("Add(2)"));
    EXPECT_TRUE(grid.data(grid.index(1), PhotoGridPickerModel::SelectedRole).toBool());
    const auto chosen = grid.selectedAssets();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].localIdentifier, seeded->identifiers["mvhevc1"]);  // selection order
    EXPECT_EQ(chosen[1].localIdentifier, seeded->identifiers["mvhevc2"]);
}

// --- Texts ----------------------------------------------------------------

TEST(PickerTextsTest, AddTextCountsTheSelection) {
    EXPECT_EQ(PickerTexts::addText(2), QStringLiteral("Add(2)"));
    EXPECT_EQ(PickerTexts::addText(0), QStringLiteral("Add(0)"));
}

TEST(PickerTextsTest, DurationText) {
    const std::vector<std::pair<double, QString>> cases = {
        {75, QStringLiteral("1:15")},       {75.9, QStringLiteral("1:15")},   {0, QStringLiteral("0:00")},
        {3599, QStringLiteral("59:59")},    {3600, QStringLiteral("1:00:00")}, {36125, QStringLiteral("10:02:05")},
        {std::nan(""), QString()},          {-1, QString()},                  {HUGE_VAL, QString()},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(PickerTexts::durationText(seconds), text) << seconds;
}

TEST(PickerTextsTest, EmptyStateTextPerFilter) {
    EXPECT_EQ(PickerTexts::emptyStateText(PickerFilter::images), QStringLiteral("No Spatial Photos"));
    EXPECT_EQ(PickerTexts::emptyStateText(PickerFilter::videos), QStringLiteral("No Spatial Videos"));
    EXPECT_EQ(PickerTexts::emptyStateText(PickerFilter::any), QStringLiteral("No Spatial Photos or Videos"));
    EXPECT_EQ(PickerTexts::emptyStateText(std::nullopt), QStringLiteral("No Spatial Photos or Videos"));
    EXPECT_EQ(PickerTexts::selectAllText(false), QStringLiteral("Select All"));
    EXPECT_EQ(PickerTexts::selectAllText(true), QStringLiteral("Deselect All"));
}

}  // namespace
}  // namespace lumo

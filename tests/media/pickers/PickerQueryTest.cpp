// The pickers' queries on a real library (stereo HEIC, JPEG, two-view and
// plain movies made at test time) and the grid's texts.

#include "photos/PhotoLibrary.h"
#include "pickers/PhotoGridPickerModel.h"
#include "pickers/PickerFilter.h"
#include "pickers/PickerTexts.h"
#include "support/HangBound.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <map>

namespace lumo {
namespace {

using test::LibraryFixture;

// One library for the suite: each asset named by a short label.
class SeededLibrary {
public:
    // If the library does not open, the pointer stays null and nothing is added. SetUp() then
    // fails every test before its body can use the pointer.
    SeededLibrary() {
        PhotoLibrary::Options options;
        options.folder = (directory.path() / "library").string();
        auto opened = PhotoLibrary::open(options);
        if (!opened.ok())
            return;
        library = opened.value();
        // One day in milliseconds, 24 * 60 * 60 * 1000. The assets are not added in date order, so
        // a result in order of adding could not pass for one in date order.
        const int64_t day = 86'400'000;
        add("heic1", LibraryFixture::StereoHeic, 10 * day);
        add("heic2", LibraryFixture::StereoHeic, 30 * day);
        add("heicOther", LibraryFixture::StereoHeic, 40 * day);  // spatial bit plus another
        add("jpeg", LibraryFixture::Jpeg, 50 * day);
        add("mvhevc1", LibraryFixture::TwoViewMovie, 20 * day);
        add("mvhevc2", LibraryFixture::TwoViewMovie, 60 * day);
        add("flat", LibraryFixture::FlatMovie, 70 * day);
        add("heicTwin", LibraryFixture::StereoHeic, 30 * day);  // same date as heic2, added later
        // Must follow the add() call for this label, since the row is found through the identifier
        // stored there.
        setSubtypes("heicOther", kPhotoMediaSubtypeSpatial | 8);
    }

    // Translates the fetched rows into labels and keeps their order. A failed fetch comes back as
    // a single label holding the error in angle brackets, so the comparison in the test fails and
    // prints the reason.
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

    // Declared before the library so that it is destroyed after it: members go in reverse order,
    // and the folder has to outlast the library that keeps its files there.
    test::TemporaryDirectory directory;
    std::shared_ptr<PhotoLibrary> library;
    std::map<std::string, std::string> identifiers;
    // Collects every problem met while seeding, each ended by "; ". Google Test's ASSERT macros
    // cannot be used in a constructor, so SetUp() checks this text instead.
    std::string failure;

private:
    void add(const std::string& label, LibraryFixture fixture, int64_t dateMs) {
        // The two movie fixtures decide both the file extension and the resource type of the
        // request, so a new movie fixture has to be added here too.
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
        // The file made in the temporary directory is handed over to the library, so the source
        // path must not be used again after a successful createAsset().
        request.shouldMoveFile = true;
        request.creationDateMs = dateMs;
        auto identifier = library->createAsset(request);
        if (!identifier.ok()) {
            failure += label + ": " + identifier.error().description + "; ";
            return;
        }
        // Only assets that were really created get a label. After a failure the label is missing
        // and the failure text explains why.
        identifiers[label] = identifier.value();
    }
    // Changes the index file through a second SQLite connection while the library has it open. It
    // relies on the table and column names of that index, so a change to the schema must be
    // followed here.
    void setSubtypes(const std::string& label, uint32_t subtypes) {
        sqlite3* db = nullptr;
        const std::string path = library->folder() + "/" + PhotoLibrary::kIndexFileName;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
            failure += "index not opened; ";
            // SQLite usually hands back a handle even when opening fails, and that handle has to
            // be closed as well.
            sqlite3_close(db);
            return;
        }
        const std::string sql = "UPDATE assets SET media_subtypes = " + std::to_string(subtypes) +
                                " WHERE local_identifier = '" + identifiers[label] + "'";
        // The error text belongs to the connection, so it is copied into failure before the
        // connection is closed.
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failure += std::string("update failed: ") + sqlite3_errmsg(db) + "; ";
        sqlite3_close(db);
    }
};

class PickerQueryTest : public ::testing::Test {
protected:
    // Runs once per test suite, not once per test. The table tests form a suite of their own, so
    // they get a separate library. The tests within a suite share one and must leave it unchanged.
    static void SetUpTestSuite() { seeded = new SeededLibrary; }
    static void TearDownTestSuite() {
        delete seeded;
        seeded = nullptr;
    }
    // A failed assertion here keeps the test body from running. The null check comes first, and
    // the second one prints everything that went wrong while seeding.
    void SetUp() override {
        ASSERT_TRUE(seeded->library);
        ASSERT_EQ(seeded->failure, "");
    }
    static SeededLibrary* seeded;
};

SeededLibrary* PickerQueryTest::seeded = nullptr;

// A missing filter and PickerFilter::any are separate inputs with the same expected result. The
// spatial flag picks the query builder: true for makeFetchOptions, false for libraryFetchOptions.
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

// heicTwin and heic2 are both dated day 30, and the one added later comes first. The spatial_both
// case thus runs through days 60, 30, 30, 20 and 10, while library_both also has flat on day 70,
// jpeg on day 50 and heicOther on day 40.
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
    // The list is set but empty, which differs from leaving it unset: no type is allowed, so no
    // asset matches.
    options.anyMediaType = std::vector<PhotoMediaType>{};
    EXPECT_TRUE(seeded->labels(options).empty());
    auto count = seeded->library->countAssets(PickerQuery::makeFetchOptions(PickerFilter::any));
    ASSERT_TRUE(count.ok());
    // Three HEIC images and two two-view movies. The plain movie, the JPEG and heicOther are not
    // counted.
    EXPECT_EQ(count.value(), 5);
}

TEST_F(PickerQueryTest, GridDescribesItsCells) {
    PhotoGridPickerModel grid(seeded->library, PickerQuery::makeFetchOptions(PickerFilter::videos), 0,
                              PickerFilter::videos, QStringLiteral("Spatial Video"));
    // Fills the rows. Row 0 is mvhevc2 from day 60 and row 1 is mvhevc1 from day 20.
    grid.loadAssets();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.data(grid.index(0), PhotoGridPickerModel::IsVideoRole).toBool(), true);
    EXPECT_FALSE(grid.data(grid.index(0), PhotoGridPickerModel::DurationRole).toString().isEmpty());
    EXPECT_TRUE(grid.data(grid.index(0), PhotoGridPickerModel::ThumbnailRole)
                    .toString()
                    .startsWith(QStringLiteral("image://lumopickerthumbnails/video/")));
    EXPECT_EQ(grid.addText(), QStringLiteral("Add(0)"));
    EXPECT_FALSE(grid.addEnabled());
    // Row 1 is tapped before row 0, so selection order and grid order differ and the checks on
    // selectedAssets() below can tell them apart.
    grid.selection()->toggleSelection(1);
    grid.selection()->toggleSelection(0);
    EXPECT_EQ(grid.addText(), QStringLiteral("Add(2)"));
    EXPECT_TRUE(grid.data(grid.index(1), PhotoGridPickerModel::SelectedRole).toBool());
    const auto chosen = grid.selectedAssets();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].localIdentifier, seeded->identifiers["mvhevc1"]);  // selection order
    EXPECT_EQ(chosen[1].localIdentifier, seeded->identifiers["mvhevc2"]);
}

// The grid's cells by identifier, top first.
QStringList cellsOf(const PhotoGridPickerModel& grid) {
    // Reads the identifiers through the model's data(), as a view would, so it shows the rows that
    // the view gets.
    QStringList cells;
    for (int row = 0; row < grid.rowCount(); ++row)
        cells << grid.data(grid.index(row), PhotoGridPickerModel::IdentifierRole).toString();
    return cells;
}

// A grid open while the library changes (a recording's movie saved after its
// stop, a photo deleted elsewhere): the cells follow, row by row, so the view
// keeps its place, and what stays selected stays selected.
TEST(PhotoGridPickerModelTest, FollowsTheLibraryWhileItShowsAndKeepsTheSelection) {
    // This test adds and deletes assets, so it has a library of its own and leaves the shared one
    // alone.
    test::TemporaryDirectory directory;
    PhotoLibrary::Options options;
    options.folder = (directory.path() / "library").string();
    auto opened = PhotoLibrary::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    const std::shared_ptr<PhotoLibrary> library = opened.value();
    // Uses EXPECT and not ASSERT because the lambda returns a value, and ASSERT only works in
    // functions that return void. After a failure it gives an empty string.
    const auto add = [&](const std::string& name, int64_t dateMs) -> QString {
        const std::string source = directory.file(name + ".jpg");
        const std::string written = test::writeLibraryFixture(LibraryFixture::Jpeg, source);
        EXPECT_EQ(written, "");
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::photo;
        request.filePath = source;
        request.shouldMoveFile = true;
        request.creationDateMs = dateMs;
        auto identifier = library->createAsset(request);
        EXPECT_TRUE(identifier.ok()) << identifier.error().description;
        return identifier.ok() ? QString::fromStdString(identifier.value()) : QString();
    };
    const int64_t day = 86'400'000;
    const QString older = add("older", 10 * day);
    const QString newer = add("newer", 20 * day);

    PhotoGridPickerModel grid(library, PickerQuery::libraryFetchOptions(PickerFilter::images), 0,
                              PickerFilter::images, std::nullopt);
    grid.loadAssets();
    ASSERT_EQ(cellsOf(grid), (QStringList{newer, older}));
    // Row 1 is the older photo. It is selected so that the new row above will push it down to row
    // 2.
    grid.selection()->toggleSelection(1);
    // The spies are created after loadAssets(), so they count only what the later changes to the
    // library cause.
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);

    const QString newest = add("newest", 30 * day);
    // The grid learns of the new asset through the event loop, so its row may not be there yet
    // when add() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 3; }, test::kHangMs))
        << "a photo saved while the grid shows gets its cell";
    EXPECT_EQ(cellsOf(grid), (QStringList{newest, newer, older}));
    EXPECT_EQ(resets.count(), 0) << "cells come row by row, not as a new grid";
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(grid.selection()->selection(), QStringList{older}) << "the selection stays";
    // The selected photo is now at row 2 instead of row 1, which shows that the selection follows
    // the identifier and not the row number.
    EXPECT_TRUE(grid.data(grid.index(2), PhotoGridPickerModel::SelectedRole).toBool());
    EXPECT_FALSE(grid.data(grid.index(0), PhotoGridPickerModel::SelectedRole).toBool());
    EXPECT_EQ(grid.addText(), QStringLiteral("Add(1)"));

    // A deleted asset loses its cell and its place in the selection; the
    // rest of the selection stays, in the order it was made.
    grid.selection()->toggleSelection(0);
    grid.selection()->toggleSelection(1);
    ASSERT_EQ(grid.selection()->selection(), (QStringList{older, newest, newer}));
    ASSERT_TRUE(library->deleteAssets({older.toStdString()}).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 2; }, test::kHangMs)) << "a deleted photo loses its cell";
    EXPECT_EQ(cellsOf(grid), (QStringList{newest, newer}));
    EXPECT_EQ(grid.selection()->selection(), (QStringList{newest, newer}));
    EXPECT_EQ(grid.addText(), QStringLiteral("Add(2)"));
    // Neither the insertion nor the removal has reset the model, which would have cost the view
    // its scroll position.
    EXPECT_EQ(resets.count(), 0);
    const auto chosen = grid.selectedAssets();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(QString::fromStdString(chosen[0].localIdentifier), newest);
}

// --- Texts ----------------------------------------------------------------

TEST(PickerTextsTest, AddTextCountsTheSelection) {
    EXPECT_EQ(PickerTexts::addText(2), QStringLiteral("Add(2)"));
    EXPECT_EQ(PickerTexts::addText(0), QStringLiteral("Add(0)"));
}

TEST(PickerTextsTest, DurationText) {
    // Fractions are cut off, so 75.9 still gives 1:15. From 3600 seconds on an hour field appears
    // and the minutes take two digits: 36125 is 10 hours and 125 seconds, or 10:02:05. NaN,
    // negative and infinite values give an empty text.
    const std::vector<std::pair<double, QString>> cases = {
        {75, QStringLiteral("1:15")},       {75.9, QStringLiteral("1:15")},   {0, QStringLiteral("0:00")},
        {3599, QStringLiteral("59:59")},    {3600, QStringLiteral("1:00:00")}, {36125, QStringLiteral("10:02:05")},
        {std::nan(""), QString()},          {-1, QString()},                  {HUGE_VAL, QString()},
    };
    // The number of seconds is added to the message because one loop covers the whole table, and a
    // failure would not otherwise show its row.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(PickerTexts::durationText(seconds), text) << seconds;
}

TEST(PickerTextsTest, EmptyStateTextPerFilter) {
    EXPECT_EQ(PickerTexts::emptyStateText(PickerFilter::images), QStringLiteral("No Spatial Photos"));
    EXPECT_EQ(PickerTexts::emptyStateText(PickerFilter::videos), QStringLiteral("No Spatial Videos"));
    EXPECT_EQ(PickerTexts::emptyStateText(PickerFilter::any), QStringLiteral("No Spatial Photos or Videos"));
    // A missing filter reads the same as PickerFilter::any, just as it fetches the same assets in
    // the spatial query.
    EXPECT_EQ(PickerTexts::emptyStateText(std::nullopt), QStringLiteral("No Spatial Photos or Videos"));
    // The argument says whether everything is already selected, so the text names what the next
    // tap will do.
    EXPECT_EQ(PickerTexts::selectAllText(false), QStringLiteral("Select All"));
    EXPECT_EQ(PickerTexts::selectAllText(true), QStringLiteral("Deselect All"));
}

}  // namespace
}  // namespace lumo

// Opening the picking grid on a large library, against the plain tools.
//
// A library of 20 000 assets, 2 000 of them spatial photos (real JPEG files).
// 1. Ours: the grid's model fetches the spatial album (PhotoLibrary) and the
//    thumbnail provider makes the pictures of the first screen of cells
//    (3 columns on a 390 x 844 screen, 80 points at scale 2); the reference
//    runs the same query through the plain SQLite C API and loads the same
//    files' thumbnails with QImageReader (scaled and cropped while reading).
//    Alternated, best of several runs. Goal: at most 1.5x the reference.
// 2. The whole library (20 000 cells) in the grid, every cell selected, then
//    "Add": the selected cells' state read for every cell (what the grid
//    draws) and the picked assets handed over in selection order; the
//    reference finds the same records through a plain hash table from
//    identifier to record. Best of several runs. Goal: at most 1.5x the
//    reference (the goal of case 1, for the same screen).
// 3. The grid screen itself (offscreen), scrolled from the top to the end one
//    screen at a time, each screen waited for until its thumbnails show: the
//    resident memory must stay bounded (it may not grow with the number of
//    cells passed).

#include "photos/PhotoLibrary.h"
#include "pickers/LumoPhotoPicker.h"
#include "pickers/PhotoGridPickerModel.h"
#include "pickers/PickerFilter.h"
#include "pickers/PickerThumbnailProvider.h"
#include "support/TemporaryDirectory.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kLibrarySize = 20000;
constexpr int kSpatial = 2000;
constexpr int kDistinctFiles = 40;
constexpr int kFirstScreenCells = 21;  // 3 columns, 7 rows of 130 points in 844
constexpr int kSide = 160;             // 80 points at scale 2
constexpr int kRuns = 5;

// Processes events until `done` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Resident memory in use: freed blocks are handed back first (malloc_trim),
// so the figure shows what is held, not what the allocator keeps for reuse.
long residentKiB() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

std::vector<std::string> writePhotos(const std::string& folder) {
    std::vector<std::string> paths;
    for (int i = 0; i < kDistinctFiles; ++i) {
        QImage image(2016, 1512, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        const std::string path = folder + "/photo" + std::to_string(i) + ".jpg";
        if (!image.save(QString::fromStdString(path), "JPEG", 90))
            return {};
        paths.push_back(path);
    }
    return paths;
}

bool fillIndex(const std::string& indexPath, const std::vector<std::string>& photos) {
    sqlite3* db = nullptr;
    if (sqlite3_open(indexPath.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO assets(local_identifier, media_type, media_subtypes, creation_date_ms, favorite, "
                       "pixel_width, pixel_height, duration_ms, original_filename, byte_size, path, not_local) "
                       "VALUES(?,?,?,?,0,2016,1512,?,'IMG.JPG',100000,?,0)",
                       -1, &insert, nullptr);
    bool ok = insert != nullptr;
    for (int i = 0; ok && i < kLibrarySize; ++i) {
        const bool spatial = i % (kLibrarySize / kSpatial) == 0;
        const bool video = !spatial && i % 3 == 0;
        const std::string identifier = "A" + std::to_string(i) + "/L0/001";
        sqlite3_bind_text(insert, 1, identifier.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, video ? 2 : 1);
        sqlite3_bind_int(insert, 3, spatial ? 1024 : 0);
        sqlite3_bind_int64(insert, 4, 1600000000000LL + int64_t(i) * 60000);
        sqlite3_bind_int(insert, 5, video ? 10000 : 0);
        sqlite3_bind_text(insert, 6, photos[size_t(i) % photos.size()].c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// Ours: the grid model's fetch, then the provider's pictures of the first screen.
double ourRun(const std::shared_ptr<PhotoLibrary>& library, size_t& cells) {
    const auto start = Clock::now();
    PhotoGridPickerModel grid(library, PickerQuery::makeFetchOptions(PickerFilter::images), 0, PickerFilter::images,
                              std::nullopt);
    grid.loadAssets();
    cells = grid.assets().size();
    const QString prefix = QStringLiteral("image://lumopickerthumbnails/");
    for (int i = 0; i < kFirstScreenCells && i < grid.rowCount(); ++i) {
        const QString source = grid.data(grid.index(i), PhotoGridPickerModel::ThumbnailRole).toString();
        if (!PickerThumbnailProvider::make(source.mid(prefix.size()), kSide))
            return -1;
    }
    return seconds(start);
}

// The reference: the same query through the C API, the same files through QImageReader.
double referenceRun(const std::string& indexPath, size_t& cells) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(indexPath.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT local_identifier, media_type, media_subtypes, creation_date_ms, latitude, longitude, "
                       "altitude, favorite, pixel_width, pixel_height, duration_ms, original_filename, byte_size, "
                       "path, not_local FROM assets WHERE media_type IN (?) AND media_subtypes = ? "
                       "ORDER BY creation_date_ms DESC, row_id DESC",
                       -1, &select, nullptr);
    sqlite3_bind_int(select, 1, 1);
    sqlite3_bind_int(select, 2, 1024);
    std::vector<PhotoAssetRecord> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        PhotoAssetRecord record;
        record.localIdentifier = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        record.mediaType = PhotoMediaType(sqlite3_column_int(select, 1));
        record.mediaSubtypes = uint32_t(sqlite3_column_int(select, 2));
        record.creationDateMs = sqlite3_column_int64(select, 3);
        record.pixelWidth = sqlite3_column_int(select, 8);
        record.pixelHeight = sqlite3_column_int(select, 9);
        record.durationMs = sqlite3_column_int64(select, 10);
        record.originalFilename = reinterpret_cast<const char*>(sqlite3_column_text(select, 11));
        record.byteSize = sqlite3_column_int64(select, 12);
        record.path = reinterpret_cast<const char*>(sqlite3_column_text(select, 13));
        rows.push_back(std::move(record));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    cells = rows.size();
    for (int i = 0; i < kFirstScreenCells && i < int(rows.size()); ++i) {
        QImageReader reader(QString::fromStdString(rows[size_t(i)].path));
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (!size.isValid())
            return -1;
        const QSize filled = size.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(filled);
        reader.setScaledClipRect(
            QRect((filled.width() - kSide) / 2, (filled.height() - kSide) / 2, kSide, kSide));
        if (reader.read().isNull())
            return -1;
    }
    return seconds(start);
}

// Ours: "Add" with every cell of the grid selected.
double ourAdd(PhotoGridPickerModel& grid, size_t& picked) {
    const auto start = Clock::now();
    size_t selected = 0;
    for (int i = 0; i < grid.rowCount(); ++i)
        selected += grid.data(grid.index(i), PhotoGridPickerModel::SelectedRole).toBool() ? 1 : 0;
    const std::vector<PhotoAssetRecord> chosen = grid.selectedAssets();
    picked = selected == chosen.size() ? chosen.size() : 0;
    return seconds(start);
}

// The reference: the same records through a hash table, in the same order.
double referenceAdd(const std::vector<PhotoAssetRecord>& assets, const QStringList& selection, size_t& picked) {
    const auto start = Clock::now();
    std::unordered_map<std::string, size_t> byIdentifier;
    byIdentifier.reserve(assets.size());
    for (size_t i = 0; i < assets.size(); ++i)
        byIdentifier.emplace(assets[i].localIdentifier, i);
    size_t selected = 0;
    std::unordered_map<std::string, bool> chosenSet;
    for (const QString& identifier : selection)
        chosenSet.emplace(identifier.toStdString(), true);
    for (const PhotoAssetRecord& asset : assets)
        selected += chosenSet.count(asset.localIdentifier);
    std::vector<PhotoAssetRecord> chosen;
    chosen.reserve(size_t(selection.size()));
    for (const QString& identifier : selection) {
        const auto found = byIdentifier.find(identifier.toStdString());
        if (found != byIdentifier.end())
            chosen.push_back(assets[found->second]);
    }
    picked = selected == chosen.size() ? chosen.size() : 0;
    return seconds(start);
}

// The screen scrolled to the end: resident memory after the first screen,
// at the middle and at the end.
bool scrollToTheEnd(const std::shared_ptr<PhotoLibrary>& library, long& first, long& middle, long& end) {
    LumoPhotoPicker::Options options;
    options.library = library;
    options.matching = PickerFilter::images;
    options.fetchOptions = PickerQuery::makeFetchOptions(PickerFilter::images);
    LumoPhotoPicker picker(options);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Lumo.Media\nWindow {\n width: 390; height: 844; visible: true\n"
                      " required property LumoPhotoPicker picker\n property LumoPhotoPicker shown: picker\n"
                      " LibraryPhotoPicker { anchors.fill: parent; picker: shown }\n}\n",
                      QUrl(QStringLiteral("qrc:/bench/Screen.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    std::unique_ptr<QObject> window(component.createWithInitialProperties(
        {{QStringLiteral("picker"), QVariant::fromValue(&picker)}}));
    auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
    if (!quickWindow)
        return false;
    picker.setPresenting(true);
    QQuickItem* grid = nullptr;
    std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* item, const QString& name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return static_cast<QQuickItem*>(nullptr);
    };
    std::function<void(QQuickItem*, QList<QQuickItem*>&)> thumbnails = [&](QQuickItem* item, QList<QQuickItem*>& into) {
        if (item->objectName() == QLatin1String("pickerThumbnail"))
            into << item;
        for (QQuickItem* child : item->childItems())
            thumbnails(child, into);
    };
    waitFor([&] {
        grid = find(quickWindow->contentItem(), QStringLiteral("pickerGrid"));
        return grid != nullptr;
    });
    if (!grid)
        return false;
    auto shownLoaded = [&] {
        QList<QQuickItem*> shown;
        thumbnails(quickWindow->contentItem(), shown);
        for (QQuickItem* item : shown)
            if (item->isVisible() && item->property("status").toInt() == 2)  // Image.Loading
                return false;
        return true;
    };
    waitFor(shownLoaded, 10000);
    // What the screen still holds: destroyed cells collected first.
    auto held = [&] {
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return residentKiB();
    };
    first = held();
    const qreal contentHeight = grid->property("contentHeight").toReal();
    const qreal step = grid->height();
    for (qreal y = 0; y + step < contentHeight + step; y += step) {
        grid->setProperty("contentY", std::min(y, contentHeight - grid->height()));
        QCoreApplication::processEvents();
        waitFor(shownLoaded, 10000);
        if (middle == 0 && y >= contentHeight / 2)
            middle = held();
    }
    end = held();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);
    lumo::test::TemporaryDirectory directory;
    const std::vector<std::string> photos = writePhotos(directory.path().string());
    PhotoLibrary::Options options;
    options.folder = (directory.path() / "library").string();
    auto opened = PhotoLibrary::open(options);
    if (photos.empty() || !opened.ok()) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    const std::string indexPath = options.folder + "/" + PhotoLibrary::kIndexFileName;
    opened.value().reset();
    if (!fillIndex(indexPath, photos)) {
        std::fprintf(stderr, "cannot fill the index\n");
        return 1;
    }
    auto reopened = PhotoLibrary::open(options);
    if (!reopened.ok())
        return 1;
    const std::shared_ptr<PhotoLibrary> library = reopened.value();

    double ours = 1e9;
    double reference = 1e9;
    size_t ourCells = 0;
    size_t referenceCells = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double r = referenceRun(indexPath, referenceCells);
        const double o = ourRun(library, ourCells);
        if (o < 0 || r < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        ours = std::min(ours, o);
        reference = std::min(reference, r);
    }
    const double ratio = ours / reference;
    std::printf("Goal: Opening the grid picker on a 20 000-asset library (2 000 spatial): time until the first screen "
                "of cells shows thumbnails, against the same query through the plain SQLite C API plus loading the "
                "same thumbnails with QImageReader, in the same run: at most 1.5× its time.\n");
    std::printf("Measured: %.1f ms against %.1f ms (%zu and %zu album cells), %.2f×: %s\n", ours * 1000,
                reference * 1000, ourCells, referenceCells, ratio,
                ratio <= 1.5 && ourCells == referenceCells ? "met" : "NOT met");

    {
        PhotoGridPickerModel grid(library, PhotoFetchOptions{}, 0, PickerFilter::any, std::nullopt);
        grid.loadAssets();
        grid.selection()->toggleSelectAll();
        double oursAdd = 1e9;
        double referenceAddTime = 1e9;
        size_t ourPicked = 0;
        size_t referencePicked = 0;
        for (int run = 0; run < kRuns; ++run) {
            referenceAddTime = std::min(referenceAddTime, referenceAdd(grid.assets(), grid.selection()->selection(), referencePicked));
            oursAdd = std::min(oursAdd, ourAdd(grid, ourPicked));
        }
        const double addRatio = oursAdd / referenceAddTime;
        std::printf("Goal: \"Add\" with the 20 000 items all selected (the selected state of every cell and the picked "
                    "items in selection order), against the same look-ups through a plain hash table in the same run: "
                    "at most 1.5× its time.\n");
        std::printf("Measured: %.1f ms against %.1f ms (%zu and %zu picked of %d), %.2f×: %s\n", oursAdd * 1000,
                    referenceAddTime * 1000, ourPicked, referencePicked, kLibrarySize, addRatio,
                    addRatio <= 1.5 && ourPicked == size_t(kLibrarySize) && referencePicked == ourPicked ? "met"
                                                                                                        : "NOT met");
    }

    long first = 0;
    long middle = 0;
    long end = 0;
    if (!scrollToTheEnd(library, first, middle, end)) {
        std::fprintf(stderr, "the screen did not open\n");
        return 1;
    }
    // Holding every thumbnail of the album would take this much.
    const long allThumbnailsKiB = long(kSpatial) * kSide * kSide * 4 / 1024;
    const long secondHalfGrowth = end - middle;
    std::printf("Goal: Scrolling to the end keeps memory bounded.\n");
    std::printf("Measured: resident %ld MiB after the first screen, %ld MiB halfway, %ld MiB at the end (growth over "
                "the second half %ld KiB; every thumbnail held would be %ld MiB): %s\n",
                first / 1024, middle / 1024, end / 1024, secondHalfGrowth, allThumbnailsKiB / 1024,
                secondHalfGrowth < allThumbnailsKiB / 10 ? "met" : "NOT met");
    return 0;
}

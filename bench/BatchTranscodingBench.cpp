// Five 2-second 1080p two-view clips converted to full side-by-side through
// the batch list (one task at a time, each output moved into a temporary
// photo library), against the same five through the conversion entry alone,
// in the same run. Each figure is the best of two rounds taken in turn.

#include "batch/TranscodingListViewModel.h"
#include "conversion/TranscodingConversion.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/PhotoLibrary.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kClips = 5;
constexpr int kRounds = 2;
constexpr const char* kGoal =
    "Five 2-second 1080p two-view clips converted to full side-by-side through the list model, against the same "
    "five through the engine facade directly in the same run: at least 0.95 of the direct rate (the batch adds "
    "under 5 %). Saves are moves: no copy of the outputs.";

// Waits while running this thread's events, so work queued to it can go on; simply blocking would
// hold that work up. The loop polls, because AllEvents does not wait for new events. The last call
// delivers what was queued just as the future finished.
template <typename T>
void waitFor(const QFuture<T>& future) {
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

// Measured on a steady clock, so a change of the system time cannot distort a figure.
double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::TemporaryDirectory folder;
    std::printf("Goal: %s\n", kGoal);

    QList<QUrl> sources;
    test::SourceMovieOptions options;
    // The size is per eye; 60 frames make up the two seconds the goal names.
    options.eyeWidth = 1920;
    options.eyeHeight = 1080;
    options.frameCount = 60;
    for (int i = 0; i < kClips; ++i) {
        const std::string path = folder.file("clip" + std::to_string(i) + ".mov");
        // An empty text means the clip was made; anything else is the reason it was not, and ends
        // the run.
        const std::string error = test::makeSourceMovie(path, test::StereoLayout::TwoView, options);
        if (!error.empty()) {
            std::fprintf(stderr, "making the clips failed: %s\n", error.c_str());
            return 1;
        }
        sources.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    }

    PhotoLibrary::Options libraryOptions;
    libraryOptions.folder = folder.file("library");
    auto library = PhotoLibrary::open(libraryOptions).value();
    // The temporary library is set in both places before any conversion, so the batch saves go
    // there and can be counted through the same object.
    PhotoLibrary::setShared(library);
    PhotoLibraryStorage::setLibrary(library);
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(folder.file("pending")));
    const QString temporary = QString::fromStdString(folder.file("tmp"));

    // Larger than any real time, so the first round always replaces it.
    double bestDirect = 1e30;
    double bestBatch = 1e30;
    bool allSaved = true;
    bool movesOnly = true;
    for (int round = 0; round < kRounds; ++round) {
        // Direct: the conversion entry, one clip after another, no list and no save.
        {
            // A list model is used here only to import the clips and provide each task's input and
            // output settings; the conversions below bypass its batch run. Importing is finished
            // before the clock starts.
            TranscodingListViewModel imported(TranscodingInfoProtocol::Kind::Video, true, ConversionServices::shared(),
                                              temporary);
            waitFor(imported.importItems(sources, std::nullopt));
            TranscodingConversion conversion(ConversionServices::shared(), temporary + "/direct",
                                              [] { return QStringLiteral("Lumo"); });
            const auto start = Clock::now();
            for (TranscodingTaskModel* task : imported.transcodingTaskModels()) {
                task->videoOutput()->setFormat(Video3DFormat::fsbs);
                // Each conversion is awaited before the next begins, to match the batch list,
                // which also runs one task at a time.
                waitFor(conversion.transcodingVideo(*task->videoInput(), *task->videoOutput(), "direct"));
            }
            bestDirect = std::min(bestDirect, seconds(start));
            // Removed after the time is taken, so the deletion is not measured and the next round
            // starts without old outputs.
            QDir(temporary + "/direct").removeRecursively();
        }
        // Through the batch list, saved into the library.
        {
            // The library keeps the outputs of earlier rounds, so only the increase is checked:
            // round one goes from 0 to 5, round two from 5 to 10, and both add 5.
            const int64_t before = library->countAssets({}).value();
            TranscodingListViewModel batch(TranscodingInfoProtocol::Kind::Video, true, ConversionServices::shared(),
                                           temporary);
            waitFor(batch.importItems(sources, std::nullopt));
            for (TranscodingTaskModel* task : batch.transcodingTaskModels())
                task->videoOutput()->setFormat(Video3DFormat::fsbs);
            // Import and the choice of format are already done, so this times the conversions
            // together with their saves.
            const auto start = Clock::now();
            waitFor(batch.startTranscoding());
            bestBatch = std::min(bestBatch, seconds(start));
            // Both checks are needed: a task's status tells how it ended, while the count shows
            // that the assets really reached the library. One failure in either round keeps the
            // flag false.
            for (TranscodingTaskModel* task : batch.transcodingTaskModels())
                allSaved = allSaved && task->status() == TranscodingStatus::success;
            allSaved = allSaved && library->countAssets({}).value() - before == kClips;
            // A move leaves nothing behind in the batch's directory.
            movesOnly = movesOnly && QDir(batch.batchDirectory()).entryList(QDir::Files).isEmpty();
        }
    }

    // A rate is clips divided by time, so for equal clip counts the batch rate over the direct
    // rate is the direct time over the batch time: 9.5 s against 10 s gives 0.95, which just meets
    // the goal.
    const double ratio = bestDirect / bestBatch;
    std::printf("direct: %.2f s for %d clips; batch list with saves: %.2f s\n", bestDirect, kClips, bestBatch);
    std::printf("batch rate / direct rate: %.3f (goal >= 0.95): %s\n", ratio, ratio >= 0.95 ? "met" : "NOT met");
    std::printf("every output saved: %s; saves are moves (nothing left in the batch directory): %s\n",
                allSaved ? "yes" : "NO", movesOnly ? "yes" : "NO");
    // The global settings are cleared while the temporary folder still exists, so nothing global
    // refers to the library or its paths once the locals are destroyed.
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setShared(nullptr);
    // The exit code is 0 even when the goal is missed or a save failed; those results are only
    // printed.
    return 0;
}

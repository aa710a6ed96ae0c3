// What the running application keeps resident once its work is done: the
// application as its main starts it, in a new user's home folder, driven by
// clicks at window coordinates (the journeys' helpers) with the synthetic
// stereo camera. Ten 5-second stereo recordings at 1080p in one run, each
// movie in the library before the next starts, the resident size read on
// the camera screen after each; then back on the home screen, one of the
// movies converted to half side-by-side (the default for a spatial movie,
// at its own 1080p size) from the Spatial Album, and the resident size and
// the memory in use read back on the home screen.
//
// The recordings' figure is a ratio of two sizes read in the same run, at
// the same place. The conversion's encoder is gone when what the process
// holds on the home screen afterwards has grown by less than a quarter of
// what the conversion took at its peak (the encoder is most of that).
// Run it under a display (xvfb-run).

#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyLibrary.h"
#include "app/journey/JourneyWindow.h"
#include "recording/MovieBuildQueue.h"
#include "screen/CameraView.h"
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumo;
using test::JourneyLibrary;
using test::JourneyWindow;

constexpr const char* kGoal =
    "after 10 recordings at most 1.3× after 2, and the finished conversion's encoder gone.";
constexpr int kRecordings = 10;
constexpr int kRecordingMs = 5000;
constexpr int kBuildMs = 180000;
constexpr int kConversionMs = 600000;

// Resident memory of the process, in bytes: what the user's machine pays,
// whatever of it the allocator merely keeps for reuse.
int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Bytes the allocator has handed out and not had back.
int64_t liveBytes() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

double megabytes(int64_t bytes) {
    return double(bytes) / 1048576.0;
}

// The highest memory in use while it runs.
class PeakLiveBytes {
public:
    PeakLiveBytes()
        : m_thread([this] {
              while (!m_stop) {
                  m_peak = std::max<int64_t>(m_peak, liveBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    int64_t stop() {
        m_stop = true;
        m_thread.join();
        return std::max<int64_t>(m_peak, liveBytes());
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_peak{0};
    std::thread m_thread;
};

CameraView* cameraView() {
    QQuickWindow* window = JourneyWindow::window();
    QList<CameraView*> views = window->contentItem()->findChildren<CameraView*>();
    if (views.isEmpty())
        views = window->findChildren<CameraView*>();
    return views.isEmpty() ? nullptr : views.front();
}

bool fail(const char* what) {
    std::printf("the walk stopped: %s; shown: %s\n", what, JourneyWindow::shownTexts().join(u'|').toUtf8().constData());
    std::fflush(stdout);
    return false;
}

// Home → Spatial Capture → the permission screen → the camera, at HD.
bool openCamera() {
    QQuickItem* capture = JourneyWindow::waitForVisible(QStringLiteral("captureRow"), 20000);
    if (!capture)
        return fail("no Spatial Capture on the home screen");
    JourneyWindow::click(capture);
    QQuickItem* permission = JourneyWindow::waitForVisible(QStringLiteral("permissionButton"));
    if (permission && JourneyWindow::waitFor([&] { return JourneyWindow::isOnTop(permission); }))
        JourneyWindow::click(permission);
    if (!JourneyWindow::waitFor(
            [] {
                CameraView* view = cameraView();
                return view && view->session().isSessionRunning() && view->isAppeared() &&
                       !view->cameraInfo()->isUpdatingSettings() && !view->cameraInfo()->isBusy();
            },
            60000))
        return fail("the camera never became ready");
    QQuickItem* resolution = JourneyWindow::waitForVisible(QStringLiteral("resolutionButton"));
    if (!resolution)
        return fail("no resolution button");
    if (resolution->property("text").toString() != QLatin1String("HD")) {
        JourneyWindow::click(resolution);
        if (!JourneyWindow::waitFor([&] { return resolution->property("text").toString() == QLatin1String("HD"); }))
            return fail("the camera stays at 4K");
    }
    return true;
}

// One recording of kRecordingMs, then its movie in the library.
bool record(size_t moviesBefore) {
    CameraView* view = cameraView();
    QQuickItem* button = JourneyWindow::waitForVisible(QStringLiteral("recordButton"));
    if (!view || !button || !JourneyWindow::waitFor([&] {
            return button->isEnabled() && JourneyWindow::isOnTop(button) && !view->cameraInfo()->isBusy();
        }))
        return fail("the record button is not there");
    JourneyWindow::click(button);
    if (!JourneyWindow::waitFor([&] { return view->cameraInfo()->isRecording(); }))
        return fail("the recording did not start");
    if (!JourneyWindow::waitFor([&] { return view->cameraInfo()->duration() >= kRecordingMs; }, kRecordingMs + 10000))
        return fail("the recording's timer did not reach its length");
    JourneyWindow::click(button);
    if (!JourneyWindow::waitFor(
            [&] {
                return !view->cameraInfo()->isRecording() && MovieBuildQueue::shared().pendingCount() == 0 &&
                       JourneyLibrary::count(PhotoMediaType::video) == moviesBefore + 1;
            },
            kBuildMs))
        return fail("the movie did not reach the library");
    QTest::qWait(1000);  // what the save hands to the GUI thread settles
    return true;
}

// Home → Video Transcoding → Pick from Spatial Album → the first movie →
// Transcoding (the default output) → saved → Back to the home screen.
bool convert() {
    if (!JourneyWindow::clickText(QStringLiteral("Video Transcoding")) ||
        !JourneyWindow::clickText(QStringLiteral("Pick from Spatial Album")))
        return fail("no video menu");
    if (!JourneyWindow::waitForText(QStringLiteral("Add(0)"), 20000))
        return fail("the picker does not show");
    QQuickItem* cell = JourneyWindow::waitForVisible(QStringLiteral("pickerCell"));
    if (!cell)
        return fail("the picker shows no movie");
    JourneyWindow::click(cell);
    if (!JourneyWindow::clickText(QStringLiteral("Add(1)")))
        return fail("no Add(1)");
    if (!JourneyWindow::clickText(QStringLiteral("Transcoding"), 30000))
        return fail("the conversion screen has no Transcoding button");
    if (!JourneyWindow::waitFor(
            [] {
                QQuickItem* text = JourneyWindow::visibleItem(QStringLiteral("progressHudText"));
                return text && text->property("text").toString() == QLatin1String("Saved To Photo Album");
            },
            kConversionMs))
        return fail("the conversion was not saved");
    QTest::qWait(1500);  // the message goes
    QQuickItem* back = JourneyWindow::waitForVisible(QStringLiteral("backButton"));
    if (!back)
        return fail("the conversion screen has no Back button");
    JourneyWindow::click(back);
    if (!JourneyWindow::waitForVisible(QStringLiteral("captureRow"), 20000))
        return fail("Back does not lead home");
    return true;
}

int walk() {
    std::printf("Goal: %s\n", kGoal);
    std::fflush(stdout);
    if (!openCamera())
        return 1;
    std::vector<int64_t> resident;
    for (int i = 0; i < kRecordings; ++i) {
        if (!record(size_t(i)))
            return 1;
        resident.push_back(residentBytes());
        std::printf("recording %d in the library: resident %.0f MB, in use %.0f MB\n", i + 1,
                    megabytes(resident.back()), megabytes(liveBytes()));
        std::fflush(stdout);
    }
    QQuickItem* back = JourneyWindow::waitForVisible(QStringLiteral("cameraBack"));
    if (!back) {
        fail("the camera has no way back");
        return 1;
    }
    JourneyWindow::click(back);
    if (!JourneyWindow::waitForVisible(QStringLiteral("captureRow"), 20000)) {
        fail("the camera does not lead home");
        return 1;
    }
    QTest::qWait(3000);  // the camera closes

    const int64_t residentBefore = residentBytes();
    const int64_t liveBefore = liveBytes();
    PeakLiveBytes peak;
    const bool converted = convert();
    const int64_t livePeak = peak.stop();
    if (!converted)
        return 1;
    QTest::qWait(3000);  // the conversion's screens are gone
    const int64_t residentAfter = residentBytes();
    const int64_t liveAfter = liveBytes();

    const double ratio = double(resident[kRecordings - 1]) / double(resident[1]);
    const bool recordingsMet = ratio <= 1.3;
    std::printf("Resident after 2 recordings %.0f MB, after 10 %.0f MB: %.2f× (at most 1.3×): %s\n",
                megabytes(resident[1]), megabytes(resident[kRecordings - 1]), ratio,
                recordingsMet ? "met" : "NOT met");
    const int64_t took = std::max<int64_t>(1, livePeak - liveBefore);
    const int64_t kept = liveAfter - liveBefore;
    const bool encoderGone = kept < took / 4;
    std::printf("1080p conversion to half side-by-side, back on the home screen: resident %.0f MB before, %.0f MB "
                "after; in use %.0f MB before, %.0f MB at the conversion's peak, %.0f MB after (%.0f %% of what it "
                "took kept): the finished conversion's encoder %s\n",
                megabytes(residentBefore), megabytes(residentAfter), megabytes(liveBefore), megabytes(livePeak),
                megabytes(liveAfter), 100.0 * double(kept) / double(took), encoderGone ? "gone" : "NOT gone");
    std::printf("Goal %s\n", recordingsMet && encoderGone ? "met" : "NOT met");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    test::JourneyHome home;
    int result = 1;
    LumoStereoShooterApp::main(argc, argv, [&result](QQuickWindow* window) {
        JourneyWindow::set(window);
        QTimer::singleShot(0, [&result] {
            result = walk();
            QCoreApplication::exit(result);
        });
    });
    return result;
}

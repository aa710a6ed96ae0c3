/*
 * Replaces the real session behind the camera screen with one that does no camera work. A call
 * that takes a completion first writes its name to a log, then puts the completion into one
 * first-in, first-out queue instead of running it. The test drives the screen, reads the log, and
 * releases the queue one entry at a time or all at once. The running state follows the released
 * entries and not the calls, so a test can look at the screen while a start or stop is still under
 * way.
 */
#pragma once

#include "screen/CameraScreenSession.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace lumo::test {

// A camera session that writes down every call and holds its completions
// until the test releases them, so the order of the screen's calls and the
// interleaving of its chains can be checked.
class RecordingCameraSession : public CameraScreenSession {
public:
    // Built from default settings and owned here, so the pointer given to the screen stays good
    // for as long as the session lives.
    RecordingCameraSession() : m_model(std::make_unique<CameraInfoModel>(SettingsModel{})) {}

    CameraInfoModel* cameraInfoModel() const override { return m_model.get(); }
    bool isSessionRunning() const override { return m_running; }
    void setupCamera(SetupCompletion completion) override {
        calls.push_back("setupCamera");
        // Read at the call and not at the release: changing failSetup afterwards does not alter a
        // setup already held.
        const bool fails = failSetup;
        hold("setupCamera", [completion, fails] {
            if (completion)
                completion(fails ? Status(Error::make(ErrorKind::Unsupported, "no multi-camera")) : Status());
        });
    }
    void startRunning(Completion completion) override {
        calls.push_back("startRunning");
        // isSessionRunning stays false until this entry is released, even though "startRunning" is
        // already in the log.
        hold("startRunning", [this, completion] {
            m_running = true;
            if (completion)
                completion();
        });
    }
    void stopRunning(Completion completion) override {
        calls.push_back("stopRunning");
        hold("stopRunning", [this, completion] {
            m_running = false;
            if (completion)
                completion();
        });
    }
    void startRecord(const QString& url, Completion completion) override {
        calls.push_back("startRecord");
        recordUrls.push_back(url);
        hold("startRecord", completion);
    }
    void stopRecord(Completion completion) override {
        calls.push_back("stopRecord");
        hold("stopRecord", completion);
    }
    void capturePhoto(const QString& photoFile, Completion completion) override {
        calls.push_back("capturePhoto");
        photoFiles.push_back(photoFile);
        // Once a single request comes from another thread the flag stays false, so a test may
        // check it after several presses. It needs the application object to exist.
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        hold("capturePhoto", completion);
    }
    void updateVideoRotationAngle() override { calls.push_back("updateVideoRotationAngle"); }
    void flushPreview() override { calls.push_back("flushPreview"); }
    void setRecordingEndedHandler(MessageHandler handler) override { recordingEnded = std::move(handler); }

    // Runs the oldest held completion; false when none is held.
    bool completeNext() {
        if (m_pending.empty())
            return false;
        // Moved out and popped before it runs, because a completion may lead the screen to call
        // the session again and add to this same queue. An empty completion still takes up an
        // entry and counts as released.
        auto work = std::move(m_pending.front().second);
        m_pending.pop_front();
        if (work)
            work();
        return true;
    }
    void completeAll() {
        // Completions queued by the ones being run are released too, so a whole chain of calls
        // plays out to its end.
        while (completeNext()) {
        }
    }
    size_t pendingCount() const { return m_pending.size(); }
    std::string nextPending() const { return m_pending.empty() ? std::string() : m_pending.front().first; }

    std::vector<std::string> calls;
    std::vector<QString> recordUrls;
    std::vector<QString> photoFiles;  // the names taken at the presses
    MessageHandler recordingEnded;  // the screen's, while it has one
    bool failSetup = false;
    bool onGuiThread = true;  // every photo request came on the GUI thread

private:
    void hold(std::string name, std::function<void()> work) { m_pending.emplace_back(std::move(name), std::move(work)); }

    std::unique_ptr<CameraInfoModel> m_model;
    bool m_running = false;
    std::deque<std::pair<std::string, std::function<void()>>> m_pending;
};

}  // namespace lumo::test

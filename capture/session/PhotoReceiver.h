#pragma once

#include "camera/CapturedPhoto.h"
#include "dispatch/SerialQueue.h"
#include "image/ImageProperties.h"
#include "saving/CaptureSaveTracker.h"
#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "recording/PhotoCapture.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

// The photos the shutter asked for, from the press until each is handed to
// its save: the requests waiting for the camera's photos, the halves
// waiting for their partners, and the press the next preview pair answers.
// The session manager, the delegate the camera delivers to and the saves
// share it, so it outlives a manager whose screen closed right after the
// shutter: the camera's photos still find their requests, and each is saved
// (or kept pending) as if the screen were there.
//
// Requests and halves belong to the data output queue; the preview press,
// the counts and the reporter are guarded by a mutex. How each photo ended
// goes to the reporter while one is set (the manager's screen), to the log
// otherwise.
class PhotoReceiver : public std::enable_shared_from_this<PhotoReceiver> {
public:
    // A press of the shutter on its way to a photo: the capture quitting
    // waits for, the camera state at the press, and the name taken then.
    struct Request {
        CaptureSaveTracker::Job job;
        PhotoCapture::Conditions conditions;
        bool is2D = false;
        int photosExpected = 1;  // from the backend: one a camera
        int photosArrived = 0;
        // The empty file that holds the photo's name in the process's capture
        // folder, made at the press; the photo is written onto it. Empty
        // when none was made (it is then made as the photo is written).
        QString file;
    };
    // How a photo ended (saved, or why not); `what` names its road. Any thread.
    using Reporter = std::function<void(const Status& status, const char* what)>;

    explicit PhotoReceiver(std::shared_ptr<SerialQueue> dataOutputQueue);

    // The name taken for `request` goes, when it still holds no photo: the
    // press will give none. Any thread.
    static void letGoOfName(const Request& request);

    // --- What the manager says (GUI thread) -------------------------------
    void setReporter(Reporter reporter);
    // The camera state a photo no press asked for is taken with.
    void setCurrentState(bool is2D, const PhotoCapture::Conditions& conditions);
    void setEngineTimeout(std::chrono::milliseconds timeout) { m_engineTimeoutMs = timeout.count(); }

    // --- Requests -----------------------------------------------------------
    // The photos of backend request `requestId` are on their way; any
    // thread. Called before the backend is asked, so the delivery (which
    // takes the same queue) finds the request.
    void expect(uint64_t requestId, Request request);
    // One photo of a request, or its failure; any thread (hops to the data output queue).
    void didFinishProcessingPhoto(const CapturedPhoto& photo, const std::optional<Error>& error);

    // --- Photos from the preview ---------------------------------------------
    // The next complete pair becomes the photo of `request`; a press while
    // one waits adds nothing to it. Any thread.
    void askPreviewPhoto(Request request);
    bool isPreviewPhotoAsked() const;
    // A complete pair (data output queue): the photo asked for, if one is.
    // False when none is asked.
    bool takePreviewPair(const SampleBufferRef& left, const SampleBufferRef& right);
    // The camera stops before the pair came: the first pair after the next
    // start answers the press, and until then quitting does not wait for it.
    void deferPreviewPhoto();

    // --- Waiting and giving up (any thread but the data output queue) -------
    // Waits until the asked preview photo has its pair; false after `timeout`.
    bool waitForPreviewPhoto(std::chrono::milliseconds timeout) const;
    // Waits until every request has all its photos from the camera; false after `timeout`.
    bool waitForPhotos(std::chrono::milliseconds timeout) const;
    // A preview press still waiting for a pair is given up with a log line
    // saying why: quitting no longer waits for it.
    void giveUpPreviewPhoto(const QString& why);
    // The same, and the requests still waiting for the camera with it. A
    // photo the camera delivers later is still saved.
    void giveUp(const QString& why);

private:
    // A photo half waiting for its partner (data output queue).
    struct PhotoHalf {
        uint64_t requestId = 0;
        PixelBufferRef image;
        ImageProperties properties;
        std::optional<CameraCalibrationData> calibration;
    };

    void takePhotoHalf(const CapturedPhoto& photo, const std::optional<Error>& error);
    // The request of `requestId` once all its photos have arrived (data output queue).
    std::optional<Request> closeRequest(uint64_t requestId);
    // `request`, or one begun now for a photo no press waits for any more.
    Request requestOr(std::optional<Request> request, const QString& what) const;
    void clearPhotoHalves();
    void savePreviewPhoto(SampleBufferRef left, SampleBufferRef right, Request request);
    void save2DPhoto(PixelBufferRef image, ImageProperties properties, Request request);
    static Status write2DPhoto(const QString& url, const PixelBufferRef& image, const ImageProperties& properties);
    void saveStereoPhoto(PhotoHalf ultraWide, PhotoHalf wideAngle, Request request);
    // The end of a photo's work, on any thread: a written photo goes into
    // the library (or the pending folder), a failed one's file goes, the
    // end is told, and the capture is no longer on its way.
    void keepPhoto(const CaptureSaveTracker::Job& job, const QString& url, Status status, const char* what);
    void report(const Status& status, const char* what);
    std::chrono::milliseconds engineTimeout() const { return std::chrono::milliseconds(m_engineTimeoutMs.load()); }

    const std::shared_ptr<SerialQueue> m_dataOutputQueue;
    std::atomic<int64_t> m_engineTimeoutMs{PhotoCapture::kDefaultTimeout.count()};

    // Data output queue.
    std::map<uint64_t, Request> m_requests;  // by request id, until their photos are in
    std::optional<PhotoHalf> m_ultraWidePhoto;
    std::optional<PhotoHalf> m_wideAnglePhoto;

    mutable std::mutex m_mutex;  // guards what follows
    mutable std::condition_variable m_changed;
    Reporter m_reporter;
    bool m_is2D = false;
    PhotoCapture::Conditions m_conditions;
    int m_openRequests = 0;  // expected and not yet closed or given up
    bool m_previewAsked = false;
    std::optional<Request> m_previewRequest;  // the press the next pair answers
};

}  // namespace lumo

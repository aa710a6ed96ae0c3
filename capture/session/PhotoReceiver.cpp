/*
 * Carries a photo from the shutter press to the library. Camera photos come in through expect and
 * didFinishProcessingPhoto, which both hop to the data output queue, where stereo halves are
 * paired; photos from the preview go through askPreviewPhoto and takePreviewPair. Both roads then
 * move to the global thread pool, where the file is written, and end in keepPhoto, which saves it,
 * reports and finishes the job. The mutex covers the state that other threads read and is let go
 * before the reporter is called or a save is started.
 */
#include "session/PhotoReceiver.h"

#include "image/ImageDestination.h"
#include "saving/PhotoLibraryStorage.h"
#include "saving/TemporaryOutputNames.h"
#include "media/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <utility>

namespace lumo {

namespace {

// Moves a finished photo into the library; the file goes with it.
Status savePhotoFile(const QString& url) {
    const auto saved = PhotoLibraryStorage::saveToPhotoLibrary(url, std::nullopt, AssetResourceType::photo, true,
                                                               PhotoLibraryStorage::captureLocation(), std::nullopt);
    if (!saved.ok())
        return saved.error();
    return {};
}

// The engine's answer after the photo's wait gave up: the photo is kept as
// if it had come in time (on the thread that answers).
PhotoCapture::EngineCompletion lateAnswer(std::function<void(Status)> keep) {
    // An answer without an error becomes a good Status, so `keep` moves the file into the library;
    // an error makes it remove the file instead.
    return [keep = std::move(keep)](std::optional<Error> error) {
        logLine("photo: the engine answered after the wait");
        keep(error ? Status(std::move(*error)) : Status());
    };
}

// The wait for the engine gave up: the photo stays on its way, and the
// engine's answer finishes it.
bool leftToTheEngine(const Status& status) {
    // On false (success, or a failure other than the timeout) the caller must run `keep` itself.
    // On true it must not: the late answer runs the same `keep`, and a second run would handle the
    // file and finish the job twice.
    if (!PhotoCapture::isTimeout(status))
        return false;
    logLine("photo: %s; it is kept when the engine answers", status.error().description.c_str());
    return true;
}

const char* kindOf(const PhotoReceiver::Request& request) { return request.is2D ? "2D photo" : "stereo photo"; }

// The file the photo of `request` is written to: the name its press took,
// or one taken now (on the pool) for a photo no press named.
QString photoFileOf(const PhotoReceiver::Request& request) {
    // The result may be empty when no temporary file could be made; the saves test for that before
    // they write.
    return request.file.isEmpty() ? TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"))
                                  : request.file;
}

}  // namespace

void PhotoReceiver::letGoOfName(const Request& request) {
    const QFileInfo name(request.file);
    // Zero bytes mark a name that holds no photo yet; a file with even one byte stays. The link
    // test is needed because isFile and size follow a symbolic link and describe its target.
    if (!request.file.isEmpty() && name.isFile() && !name.isSymLink() && name.size() == 0)
        QFile::remove(request.file);
}

PhotoReceiver::PhotoReceiver(std::shared_ptr<SerialQueue> dataOutputQueue)
    : m_dataOutputQueue(std::move(dataOutputQueue)) {}

void PhotoReceiver::setReporter(Reporter reporter) {
    std::lock_guard lock(m_mutex);
    m_reporter = std::move(reporter);
}

void PhotoReceiver::setCurrentState(bool is2D, const PhotoCapture::Conditions& conditions) {
    std::lock_guard lock(m_mutex);
    m_is2D = is2D;
    m_conditions = conditions;
}

void PhotoReceiver::report(const Status& status, const char* what) {
    Reporter reporter;
    {
        // The reporter is copied under the lock and called without it, so it may call back into
        // this object, even setReporter, without a deadlock on the non-recursive mutex.
        std::lock_guard lock(m_mutex);
        reporter = m_reporter;
    }
    if (reporter) {
        reporter(status, what);
        return;
    }
    // The screen that asked has closed: the log is the only one to tell.
    if (status.ok())
        logLine("photo (%s) saved after its camera screen closed", what);
    else
        logLine("photo (%s) after its camera screen closed: %s", what, status.error().description.c_str());
}

// --- Requests ----------------------------------------------------------------------

void PhotoReceiver::expect(uint64_t requestId, Request request) {
    {
        // Counted on the caller's thread, before the queue stores the request, so a waitForPhotos
        // that starts right after this call already waits for it.
        std::lock_guard lock(m_mutex);
        ++m_openRequests;
    }
    // The task holds a shared pointer to the receiver, which therefore lives until the task has
    // run; the object must be owned by a shared_ptr for this to work.
    m_dataOutputQueue->async([self = shared_from_this(), requestId, request = std::move(request)]() mutable {
        // emplace leaves an existing entry as it is, so an id must not be used again while its
        // request is open.
        self->m_requests.emplace(requestId, std::move(request));
    });
}

void PhotoReceiver::didFinishProcessingPhoto(const CapturedPhoto& photo, const std::optional<Error>& error) {
    m_dataOutputQueue->async([self = shared_from_this(), photo, error] { self->takePhotoHalf(photo, error); });
}

std::optional<PhotoReceiver::Request> PhotoReceiver::closeRequest(uint64_t requestId) {
    const auto found = m_requests.find(requestId);
    // With photosExpected 2, the first photo makes the count 1 and gives nothing; the second makes
    // it 2 and closes the request. An unknown id, such as one given up earlier, also gives
    // nothing.
    if (found == m_requests.end() || ++found->second.photosArrived < found->second.photosExpected)
        return std::nullopt;
    Request request = std::move(found->second);
    m_requests.erase(found);
    {
        std::lock_guard lock(m_mutex);
        --m_openRequests;
    }
    // Wakes waitForPhotos, whose condition may now hold. The request leaves the map here, and the
    // caller alone carries it from now on.
    m_changed.notify_all();
    return request;
}

PhotoReceiver::Request PhotoReceiver::requestOr(std::optional<Request> request, const QString& what) const {
    Request taken;
    if (request) {
        taken = std::move(*request);
    } else {
        // No request was found, so the photo takes the state last set by the manager in place of
        // the state at a press.
        std::lock_guard lock(m_mutex);
        taken.conditions = m_conditions;
        taken.is2D = m_is2D;
    }
    // The job is missing for a photo without a request, and already finished for a press that
    // deferPreviewPhoto put off. A new one makes the save count as on its way again.
    if (!taken.job.isActive())
        taken.job = CaptureSaveTracker::shared().begin(what, {}, CaptureSaveTracker::Kind::photo);
    return taken;
}

void PhotoReceiver::clearPhotoHalves() {
    m_ultraWidePhoto.reset();
    m_wideAnglePhoto.reset();
}

void PhotoReceiver::takePhotoHalf(const CapturedPhoto& photo, const std::optional<Error>& error) {
    // The request says whether the press asked for a 2D or a stereo photo;
    // the camera state may have changed since.
    bool is2D = false;
    // Looked up before closeRequest, which takes the entry out of the map when the last photo
    // arrives.
    if (const auto found = m_requests.find(photo.requestId); found != m_requests.end()) {
        is2D = found->second.is2D;
    } else {
        std::lock_guard lock(m_mutex);
        is2D = m_is2D;
    }
    // Held until the photo is saved; a request none of whose photos can
    // make one any more ends here (with `request`).
    std::optional<Request> request = closeRequest(photo.requestId);
    // A request that ends here without a photo lets its name go.
    struct LetGo {
        std::optional<Request>& request;
        // Acts on what `request` holds on the way out. The saves below empty it with
        // std::exchange, because an optional that is merely moved from stays engaged and would
        // still come in here.
        ~LetGo() {
            if (request)
                letGoOfName(*request);
        }
    } letGo{request};
    // closeRequest has already counted a failed photo as an arrival, so waitForPhotos is not held
    // up by it.
    if (error) {
        // A failed half spoils its request: nothing of it may pair with a later photo.
        clearPhotoHalves();
        report(*error, "capture");
        return;
    }
    Result<PixelBufferRef> image = photo.decodeImage();
    if (!image.ok()) {
        std::printf("Could not obtain photo data\n");
        clearPhotoHalves();
        report(image.error(), "capture");
        return;
    }
    // A 2D photo needs no partner and goes to its save at once, past the two slots.
    if (is2D) {
        save2DPhoto(image.value(), photo.properties,
                    requestOr(std::exchange(request, std::nullopt), QStringLiteral("2D photo")));
        return;
    }
    PhotoHalf half{photo.requestId, image.value(), photo.properties, photo.cameraCalibrationData};
    // The telephoto and the ultra-wide camera share one slot, since either is the partner of the
    // wide-angle camera; other device types go to the wide-angle slot.
    const bool widerSlot = photo.sourceDeviceType == CaptureDeviceType::builtInTelephotoCamera ||
                           photo.sourceDeviceType == CaptureDeviceType::builtInUltraWideCamera;
    std::optional<PhotoHalf>& slot = widerSlot ? m_ultraWidePhoto : m_wideAnglePhoto;
    std::optional<PhotoHalf>& other = widerSlot ? m_wideAnglePhoto : m_ultraWidePhoto;
    slot = std::move(half);
    // Only halves of one request make a photo; an older request's half goes.
    if (other && other->requestId != photo.requestId) {
        // The larger id counts as the newer request. If a half of request 7 waits and one of
        // request 8 arrives, 7 is dropped and 8 waits; if 8 waits and 7 arrives late, the arriving
        // half is dropped.
        if (other->requestId < photo.requestId)
            other.reset();
        else
            slot.reset();
    }
    if (!m_ultraWidePhoto || !m_wideAnglePhoto)
        return;
    PhotoHalf ultraWide = std::move(*m_ultraWidePhoto);
    PhotoHalf wideAngle = std::move(*m_wideAnglePhoto);
    // Moving out of the optionals leaves them engaged, so they must be reset, or the next half
    // would find a partner that is already used.
    clearPhotoHalves();
    saveStereoPhoto(std::move(ultraWide), std::move(wideAngle),
                    requestOr(std::exchange(request, std::nullopt), QStringLiteral("stereo photo")));
}

// --- Photos from the preview -----------------------------------------------------------

void PhotoReceiver::askPreviewPhoto(Request request) {
    {
        std::lock_guard lock(m_mutex);
        m_previewAsked = true;
        // A waiting request with an active job keeps its place. One whose job deferPreviewPhoto
        // finished gives way to the new press, and its unused name is let go.
        if (!m_previewRequest || !m_previewRequest->job.isActive()) {
            if (m_previewRequest)
                letGoOfName(*m_previewRequest);
            m_previewRequest = std::move(request);
            return;
        }
    }
    // The press waiting for the pair is the photo: this one adds nothing.
    letGoOfName(request);
}

bool PhotoReceiver::isPreviewPhotoAsked() const {
    std::lock_guard lock(m_mutex);
    return m_previewAsked;
}

bool PhotoReceiver::takePreviewPair(const SampleBufferRef& left, const SampleBufferRef& right) {
    std::optional<Request> request;
    {
        std::lock_guard lock(m_mutex);
        if (!m_previewAsked)
            return false;
        // The flag and the request are taken under one lock, so one pair answers the press and the
        // next pair gets false until someone asks again.
        m_previewAsked = false;
        request = std::exchange(m_previewRequest, std::nullopt);
    }
    m_changed.notify_all();
    // Called after the lock is released, because requestOr locks the same mutex when it has no
    // request.
    savePreviewPhoto(left, right, requestOr(std::move(request), QStringLiteral("stereo photo from the preview")));
    return true;
}

void PhotoReceiver::deferPreviewPhoto() {
    std::lock_guard lock(m_mutex);
    // The flag and the request stay in place, so the next pair still answers the press; requestOr
    // then begins a new job for it.
    if (m_previewRequest)
        m_previewRequest->job.finish();
}

// --- Waiting and giving up ------------------------------------------------------------

bool PhotoReceiver::waitForPreviewPhoto(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The result is the condition's value at the end, so it is true at once when nothing is asked,
    // and also when the wait ended because the photo was given up.
    return m_changed.wait_for(lock, timeout, [this] { return !m_previewAsked; });
}

bool PhotoReceiver::waitForPhotos(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // Zero means the camera's part is done, not that the photos are saved: the saves may still run
    // on the pool. Waiting on the data output queue would block the very tasks that lower the
    // count, until the timeout.
    return m_changed.wait_for(lock, timeout, [this] { return m_openRequests == 0; });
}

void PhotoReceiver::giveUpPreviewPhoto(const QString& why) {
    bool previewGivenUp = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_previewAsked) {
            // Cleared under the lock before the notification below, so a thread in
            // waitForPreviewPhoto finds its condition met when it wakes.
            m_previewAsked = false;
            if (m_previewRequest)
                letGoOfName(*m_previewRequest);
            m_previewRequest.reset();
            previewGivenUp = true;
        }
    }
    m_changed.notify_all();
    if (previewGivenUp)
        logLine("photo lost: the stereo photo from the preview was never taken: %s", why.toUtf8().constData());
}

void PhotoReceiver::giveUp(const QString& why) {
    giveUpPreviewPhoto(why);
    const QByteArray reason = why.toUtf8();
    // Queued behind the deliveries already handed in, so those photos are still taken with their
    // requests. The call returns before the requests are gone.
    m_dataOutputQueue->async([self = shared_from_this(), reason] {
        for (const auto& [id, request] : self->m_requests) {
            logLine("photo lost: %s %llu: %s", kindOf(request), static_cast<unsigned long long>(id),
                    reason.constData());
            letGoOfName(request);
        }
        // The number of stored requests is subtracted and the count is not set to zero, because
        // expect may have counted a request whose storing is still queued. With a count of 3 and 2
        // stored, 1 remains for that one.
        const int given = int(self->m_requests.size());
        self->m_requests.clear();
        self->clearPhotoHalves();
        {
            std::lock_guard lock(self->m_mutex);
            self->m_openRequests -= given;
        }
        self->m_changed.notify_all();
    });
}

// --- Saves (the pool) --------------------------------------------------------------------

void PhotoReceiver::keepPhoto(const CaptureSaveTracker::Job& job, const QString& url, Status status,
                              const char* what) {
    // From here `status` tells how the save into the library went, and that is what gets reported.
    if (status.ok())
        status = savePhotoFile(url);
    else if (!url.isEmpty())
        QFile::remove(url);
    report(status, what);
    // Finished last, so the capture still counts as on its way while the file is moved and the end
    // is told.
    job.finish();
}

void PhotoReceiver::savePreviewPhoto(SampleBufferRef left, SampleBufferRef right, Request request) {
    const auto timeout = engineTimeout();
    QThreadPool::globalInstance()->start([self = shared_from_this(), request, left, right, timeout] {
        const QString url = photoFileOf(request);
        // Holds its own copies of the receiver, the job and the file name, because the engine may
        // call it long after this task has returned.
        const auto keep = [self, job = request.job, url](Status status) {
            self->keepPhoto(job, url, std::move(status), "preview");
        };
        // Without a file name the engine is not asked. The error goes straight to `keep`, which
        // has no file to remove.
        const Status status = url.isEmpty() ? Status(Error::make(ErrorKind::Io, "no temporary photo file"))
                                            : PhotoCapture::capturePhotoWithPreview(left, right, url, request.conditions,
                                                                                    timeout, lateAnswer(keep));
        if (!leftToTheEngine(status))
            keep(status);
    });
}

void PhotoReceiver::save2DPhoto(PixelBufferRef image, ImageProperties properties, Request request) {
    QThreadPool::globalInstance()->start([self = shared_from_this(), request, image, properties] {
        // Kept as HEIC, like every photo of the camera.
        const QString url = photoFileOf(request);
        const CaptureSaveTracker::Job& job = request.job;
        // This road does not use the engine: the write has ended when the call returns, so
        // keepPhoto can follow without a timeout or a late answer.
        Status status = url.isEmpty() ? Status(Error::make(ErrorKind::Io, "no temporary photo file"))
                                      : write2DPhoto(url, image, properties);
        self->keepPhoto(job, url, std::move(status), "2D");
    });
}

Status PhotoReceiver::write2DPhoto(const QString& url, const PixelBufferRef& image, const ImageProperties& properties) {
    auto destination = ImageDestination::create(url.toStdString(), "public.heic", 1);
    if (!destination.ok())
        return destination.error();
    destination.value()->addImage(Image(image, properties), properties);
    // An error here makes keepPhoto remove the file, so a partly written photo does not reach the
    // library.
    return destination.value()->finalize();
}

void PhotoReceiver::saveStereoPhoto(PhotoHalf ultraWide, PhotoHalf wideAngle, Request request) {
    // Taken from the request's conditions, so a change of mode after the press does not alter how
    // this pair is made.
    const bool telescope = request.conditions.compatibilityMode == CameraCompatibilityMode::telescope;
    const auto timeout = engineTimeout();
    QThreadPool::globalInstance()->start([self = shared_from_this(), request, telescope, ultraWide, wideAngle,
                                          timeout] {
        const QString url = photoFileOf(request);
        const auto keep = [self, job = request.job, url](Status status) {
            self->keepPhoto(job, url, std::move(status), "stereo");
        };
        Status status;
        // The order of the tests matters: the missing calibration is caught before the telescope
        // branch dereferences both optionals. Other modes use the overload without calibration and
        // do not need it.
        if (url.isEmpty())
            status = Error::make(ErrorKind::Io, "no temporary photo file");
        else if (telescope && (!ultraWide.calibration || !wideAngle.calibration))
            status = Error::make(ErrorKind::InvalidInput, "the telephoto pair came without calibration data");
        else if (telescope)
            status = PhotoCapture::capturePhotoWith(Image(ultraWide.image, ultraWide.properties), *ultraWide.calibration,
                                                    Image(wideAngle.image, wideAngle.properties),
                                                    *wideAngle.calibration, url, request.conditions, timeout,
                                                    lateAnswer(keep));
        else
            status = PhotoCapture::capturePhotoWith(Image(ultraWide.image, ultraWide.properties),
                                                    Image(wideAngle.image, wideAngle.properties), url,
                                                    request.conditions, timeout, lateAnswer(keep));
        if (!leftToTheEngine(status))
            keep(status);
    });
}

}  // namespace lumo

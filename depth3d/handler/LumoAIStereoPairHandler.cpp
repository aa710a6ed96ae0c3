/*
 * Loads a depth model once for the whole process and runs photo conversions on it, blocking the
 * calling threads. The order is setUpDepthWarp(), then a load, then conversions; readyWarp() turns
 * conversions away until both earlier steps have succeeded. One mutex guards the warp, the loaded
 * state and the running load, and is not held while the model loads; a second one is held for the
 * length of a conversion. The properties are copies of that state, posted to the GUI thread by
 * postFlags().
 */
#include "handler/LumoAIStereoPairHandler.h"

#include "helpers/MainThreadExecutor.h"
#include "warp/PhotoLoader.h"
#include "files/FileHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace lumo {

namespace {

// Only -3, a photo that cannot be read, counts as an input/output error; the other codes mean that
// a step was left out.
Error handlerError(int code, const char* text) {
    const ErrorKind kind = code == -3 ? ErrorKind::Io : ErrorKind::Unsupported;
    return Error{kind, LumoAIStereoPairHandler::kErrorDomain, code, text};
}

// One line on standard output in the quoted debug form of a text.
void debugLine(const std::string& text) {
    // Quotes and backslashes get a backslash in front, so a"b is printed as "a\"b". The line is
    // built whole and written in one call, then flushed so that it shows at once even when the
    // output is a pipe.
    std::string line = "\"";
    for (char character : text) {
        if (character == '"' || character == '\\')
            line += '\\';
        line += character;
    }
    line += "\"\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string optionalUrlText(const std::optional<std::string>& path) {
    if (!path)
        return "nil";
    return "Optional(" + QUrl::fromLocalFile(QString::fromStdString(*path)).toString().toStdString() + ")";
}

}  // namespace

LumoAIStereoPairHandler::LumoAIStereoPairHandler(QObject* parent) : QObject(parent) {
    QCoreApplication* application = QCoreApplication::instance();
    // shared() may first be called on a worker thread; the move gives the handler the
    // application's thread all the same. An object with a parent is left alone, since Qt refuses
    // to move it.
    if (!parent && application && thread() != application->thread())
        moveToThread(application->thread());
}

LumoAIStereoPairHandler::~LumoAIStereoPairHandler() = default;

LumoAIStereoPairHandler& LumoAIStereoPairHandler::shared() {
    static LumoAIStereoPairHandler* handler = new LumoAIStereoPairHandler;  // kept until the process ends
    return *handler;
}

std::shared_ptr<DepthWarp> LumoAIStereoPairHandler::depthWrap() const {
    std::lock_guard lock(m_mutex);
    return m_depthWarp;
}

Status LumoAIStereoPairHandler::setUpDepthWarp(CommandQueueRef commandQueue) {
    std::lock_guard lock(m_mutex);
    if (m_depthWarp) {
        debugLine("DepthWarp 已初始化");
        return {};
    }
    // Created under the lock, so two callers cannot both make a warp. On failure the member stays
    // empty and a later call can try again.
    Result<std::shared_ptr<DepthWarp>> warp = DepthWarp::create(std::move(commandQueue));
    if (!warp.ok())
        return warp.error();
    m_depthWarp = std::move(warp.value());
    debugLine("DepthWarp 初始化成功");
    return {};
}

Status LumoAIStereoPairHandler::loadRelatedModels(std::optional<std::string> modelPath) {
    return load(std::move(modelPath), false);
}

Status LumoAIStereoPairHandler::loadRelatedModelsIfNeeded(std::optional<std::string> modelPath) {
    return load(std::move(modelPath), true);
}

// The first caller to find neither a loaded model nor a running load becomes the loader; the
// others wait for its result. Only the loader posts flags, so a caller that joins does not change
// what is shown as loading.
Status LumoAIStereoPairHandler::load(std::optional<std::string> modelPath, bool showLoading) {
    std::shared_ptr<std::shared_future<Status>> running;
    std::shared_ptr<DepthWarp> warp;
    auto promise = std::make_shared<std::promise<Status>>();
    {
        std::lock_guard lock(m_mutex);
        if (m_loaded)
            return {};
        if (m_runningLoad) {
            running = m_runningLoad;
        } else {
            warp = m_depthWarp;
            // Published in the same locked section that found no running load, which is what
            // limits loading to one thread at a time.
            m_runningLoad = std::make_shared<std::shared_future<Status>>(promise->get_future().share());
        }
    }
    // Waits without the mutex, because the loader needs it to record its outcome.
    if (running)
        return running->get();  // every waiter gets the running load's outcome

    if (showLoading)
        postFlags(std::nullopt, true);
    Status status = warp ? runWarpLoad(warp, modelPath) : Status(handlerError(-4, "DepthWarp 未初始化"));
    {
        std::lock_guard lock(m_mutex);
        // Both change under one lock, so a new caller sees either the running load or its result.
        // After a failure it finds neither and starts a fresh load.
        m_loaded = status.ok();
        m_runningLoad.reset();
    }
    if (status.ok()) {
        postFlags(true, showLoading ? std::optional<bool>(false) : std::nullopt);
    } else {
        debugLine("从" + optionalUrlText(modelPath) + "加载模型失败: " + status.error().description);
        if (showLoading)
            postFlags(std::nullopt, false);
    }
    promise->set_value(status);
    return status;
}

Status LumoAIStereoPairHandler::runWarpLoad(const std::shared_ptr<DepthWarp>& warp,
                                            const std::optional<std::string>& modelPath) {
    if (warp->state().kind == DepthWarp::StateKind::Ready)
        return {};
    // A promise accepts one value and throws on a second, so the once flag lets just the first
    // reported state through. Both are shared because the callback may outlive this call.
    auto reported = std::make_shared<std::promise<DepthWarp::State>>();
    auto once = std::make_shared<std::once_flag>();
    warp->setCallback([reported, once](const DepthWarp::State& state) {
        std::call_once(*once, [&] { reported->set_value(state); });
    });
    warp->loadModel(modelPath);
    // Any first state other than Ready is treated as a failed load.
    const DepthWarp::State state = reported->get_future().get();
    if (state.kind == DepthWarp::StateKind::Ready)
        return {};
    // A failed load is forgotten, so the next call loads again.
    warp->cancelModelLoading();
    return state.error ? *state.error
                       : Error{ErrorKind::Internal, DepthWarp::kErrorDomain, 0, "The depth model did not load"};
}

Result<std::shared_ptr<DepthWarp>> LumoAIStereoPairHandler::readyWarp() const {
    std::lock_guard lock(m_mutex);
    if (!m_depthWarp)
        return handlerError(-1, "DepthWarp 未初始化");
    if (!m_loaded)
        return handlerError(-2, "模型未加载");
    return m_depthWarp;
}

Result<std::string> LumoAIStereoPairHandler::convertImage(const std::string& path,
                                                          std::optional<std::string> outputPath) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile())
        return handlerError(-3, "无法获取图片Data数据");
    // Tested before the file is opened, so an oversized photo is not read into memory. The shift
    // by 20 turns bytes into MiB: 67108864 would print as 64.
    if (uint64_t(info.size()) > PhotoLoader::kMaxFileBytes)
        return Error{ErrorKind::InvalidInput, DepthWarp::kErrorDomain, int64_t(DepthWarp::ErrorCode::UndecodablePhoto),
                     "The photo cannot be used: more than " + std::to_string(PhotoLoader::kMaxFileBytes >> 20) +
                         " MiB"};
    const std::unique_ptr<QFile> file = openRegularFile(info.filePath());
    if (!file)
        return handlerError(-3, "无法获取图片Data数据");
    const QByteArray bytes = file->readAll();
    // readAll() returns what it managed to read without signalling an error, so a partial read is
    // noticed only here.
    if (file->error() != QFileDevice::NoError)
        return handlerError(-3, "无法获取图片Data数据");
    // The span merely points into `bytes`, which stays alive because the conversion ends before
    // this returns.
    return convertImageData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                     size_t(bytes.size())),
                            std::move(outputPath));
}

Result<std::string> LumoAIStereoPairHandler::convertImageData(std::span<const uint8_t> data,
                                                              std::optional<std::string> outputPath) {
    Result<std::shared_ptr<DepthWarp>> warp = readyWarp();
    if (!warp.ok())
        return warp.error();
    // Taken after the readiness check, so a call without a model fails at once instead of queueing
    // behind a running conversion.
    std::lock_guard job(m_jobMutex);
    return warp.value()->process(data, std::move(outputPath));
}

Result<std::string> LumoAIStereoPairHandler::convertPixelBuffer(const PixelBufferRef& pixelBuffer,
                                                                std::optional<std::string> outputPath) {
    Result<std::shared_ptr<DepthWarp>> warp = readyWarp();
    if (!warp.ok())
        return warp.error();
    std::lock_guard job(m_jobMutex);
    return warp.value()->process(pixelBuffer, std::move(outputPath));
}

// An empty value leaves its flag as it is. The pointer is tested when the posted call runs, as the
// handler may be gone by then, and a signal is emitted only when the value really changes.
void LumoAIStereoPairHandler::postFlags(std::optional<bool> loaded, std::optional<bool> loading) {
    QPointer<LumoAIStereoPairHandler> self(this);
    MainThreadExecutor::post([self, loaded, loading] {
        if (!self)
            return;
        if (loaded && *loaded != self->m_modelLoaded) {
            self->m_modelLoaded = *loaded;
            emit self->isModelLoadedChanged();
        }
        if (loading && *loading != self->m_modelLoading) {
            self->m_modelLoading = *loading;
            emit self->isModelLoadingChanged();
        }
    });
}

}  // namespace lumo

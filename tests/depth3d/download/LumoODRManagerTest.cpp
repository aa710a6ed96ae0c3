/*
 * Fetches resources from a loopback HTTP server, checks them against a manifest of sizes and
 * SHA-256 sums, and installs them in a store folder. The fixture derives both the served files and
 * the manifest from m_files, so a test creates a mismatch by altering one side only: a server
 * response, or files already in the store. The fetch blocks, so it runs on a worker thread while
 * the test's thread turns the Qt event loop that takes the manager's notifications. Outcomes are
 * read from the returned result, the manager's state, the server's request counts and what is left
 * in the store.
 */
#include "download/LumoODRManager.h"

#include "depth3d/support/DepthModelFiles.h"
#include "depth3d/support/LoopbackHttpServer.h"
#include "model/DepthAnythingV2SmallF16.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <future>
#include <thread>

namespace lumo {
namespace {

using test::LoopbackHttpServer;

// Serves as the manifest tag, the resource's folder name in the store and its folder on the
// server.
constexpr const char* kTag = "DepthAnythingV2SmallF16.mlmodelc";

// A linear congruential generator, so the same size and seed give the same bytes on each run. The
// unsigned state wraps at 32 bits, and the top byte is taken because the low bits of such a
// generator repeat quickly. Seed 0, for example, starts the state at 1, which becomes 1015568748
// and yields 60 as the first byte.
QByteArray patternBytes(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t state = uint32_t(seed) * 2654435761u + 1;
    for (int index = 0; index < size; ++index) {
        state = state * 1664525u + 1013904223u;
        bytes[index] = char(state >> 24);
    }
    return bytes;
}

// A file that cannot be opened reads as empty, so a comparison with the expected bytes fails
// instead of stopping the test.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One file as the server offers it and the manifest pins it. Files of the same resource must stand
// next to each other in a list, because manifestJson opens a new entry whenever the resource
// changes.
struct ServedFile {
    QString resource;
    QString name;
    QByteArray bytes;
};

// Builds the manifest by joining text, with size and checksum taken from the bytes themselves.
// Files x and y of resource A followed by z of B give two entries, A with x and y, then B with z.
// The list needs at least one file, since the closing brackets are added in any case.
QByteArray manifestJson(const QString& tag, const std::vector<ServedFile>& files) {
    QString resources;
    QString lastResource;
    for (const ServedFile& file : files) {
        const QString entry = QStringLiteral(R"({"name": "%1", "size": %2, "sha256": "%3"})")
                                  .arg(file.name)
                                  .arg(file.bytes.size())
                                  .arg(QString::fromLatin1(
                                      QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex()));
        if (file.resource != lastResource) {
            // Before the first resource no entry is open, so there is nothing to close.
            if (!lastResource.isEmpty())
                resources += QStringLiteral("]},");
            resources += QStringLiteral(R"({"resource": "%1", "files": [)").arg(file.resource) + entry;
            lastResource = file.resource;
        } else {
            resources += u',' + entry;
        }
    }
    resources += QStringLiteral("]}");
    // Both values are filled in by one call, so a percent sign followed by a digit inside the
    // resources is not taken for a placeholder.
    return QStringLiteral(R"({"tags": {"%1": [%2]}})").arg(tag, resources).toUtf8();
}

class LumoODRManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.isListening());
        // The order matters: tests slow down the first entry, the 300 KB model, and make the
        // second one fail once the first has been written.
        m_files = {{kTag, "model.onnx", patternBytes(300 * 1024, 1)}, {kTag, "config.json", patternBytes(2000, 2)}};
        serveFiles();
    }

    // Has to run again after a test changes m_files. The manifest needs no such call, because
    // bundle builds it anew each time.
    void serveFiles() {
        for (const ServedFile& file : m_files)
            m_server.serve(pathOf(file), file.bytes);
    }
    // Must match the address that bundle hands out, the server's base followed by /models; the
    // resource and the file name come after it.
    static std::string pathOf(const ServedFile& file) {
        return "/models/" + file.resource.toStdString() + "/" + file.name.toStdString();
    }

    QString storePath() const { return QString::fromStdString(m_store.file("OnDemandResources")); }

    // Reads m_files and m_deadline at the moment of the call, so a test sets both first; a bundle
    // made earlier keeps the old values. An empty source stands for the loopback server.
    OnDemandResourceBundle bundle(const QString& source = {}) const {
        Result<OnDemandResourceManifest> manifest = OnDemandResourceManifest::fromJson(manifestJson(kTag, m_files));
        EXPECT_TRUE(manifest.ok());
        OnDemandResourceBundle made(storePath(), manifest.valueOr({}),
                                    QUrl(source.isEmpty() ? m_server.baseUrl() + "/models" : source));
        if (m_deadline)
            made.setDownloadDeadline(*m_deadline);
        return made;
    }

    // The tag stays kTag whatever names are given. The names are what the fetch must find in the
    // store at the end, so a test can ask for more than the tag delivers.
    LumoODRBundle request(QStringList fileNames = {kTag}, const QString& source = {}) const {
        return LumoODRBundle{kTag, bundle(source), std::move(fileNames)};
    }

    // The model file one byte every ten seconds: alive, never done.
    void trickleTheModel() {
        LoopbackHttpServer::Response trickle;
        trickle.body = m_files[0].bytes;
        trickle.contentLength = trickle.body.size();
        // With one byte per piece, the model's 307,200 bytes would take about 35 days, so only a
        // deadline or a cancel can end the transfer.
        trickle.pieceSize = 1;
        trickle.pieceDelay = std::chrono::seconds(10);
        m_server.setResponse(pathOf(m_files[0]), trickle);
    }

    // Writes the resource's files into the store as the manifest pins them.
    void installFiles() const {
        const QDir resource(QDir(storePath()).filePath(kTag));
        ASSERT_TRUE(QDir().mkpath(resource.path()));
        for (const ServedFile& file : m_files) {
            QFile out(resource.filePath(file.name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(file.bytes), file.bytes.size());
        }
    }

    // Lists hidden entries too, so a staging folder whose name begins with a dot shows up. Sorting
    // by name keeps the comparison stable.
    std::vector<QString> storeEntries() const {
        const QStringList entries =
            QDir(storePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        return std::vector<QString>(entries.begin(), entries.end());
    }

    // Fetches on a worker thread, as the callers do, while this (the GUI)
    // thread runs its event loop; then lets the GUI thread take the last
    // notifications.
    Result<QStringList> fetch(LumoODRManager& manager, const LumoODRBundle& what) {
        // The manager is captured by reference and must outlive the worker; the request is copied.
        std::future<Result<QStringList>> result =
            std::async(std::launch::async, [&manager, what] { return manager.fetchResources(what); });
        // Polls with a zero wait because blocking in get() here would stop the event loop, and
        // with it the notifications meant for this thread.
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drainEvents(manager);
        return result.get();
    }

    // Turns the loop at least once, then until the manager no longer reports a download or the
    // hang limit is reached. The last round takes whatever the final turn has queued.
    static void drainEvents(LumoODRManager& manager) {
        const auto deadline = std::chrono::steady_clock::now() + test::kHang;
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while (manager.isDownloading() && std::chrono::steady_clock::now() < deadline);
        QCoreApplication::processEvents();
    }

    // A store folder that was never created lists as empty and passes as well.
    void expectNothingInstalled() const {
        const QDir store(storePath());
        const QStringList entries = store.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(entries.isEmpty()) << entries.join(", ").toStdString();
    }

    test::TemporaryDirectory m_store;
    LoopbackHttpServer m_server;
    std::vector<ServedFile> m_files;
    // Left empty, the bundle keeps its own deadline.
    std::optional<std::chrono::milliseconds> m_deadline;
};

TEST_F(LumoODRManagerTest, DownloadsVerifiesAndInstallsWithProgressOnTheGuiThread) {
    // The model file comes in pieces a little apart, as over a network.
    LoopbackHttpServer::Response paced;
    // The body is unchanged; only the pace differs, so that progress is reported more than twice
    // on the way.
    paced.body = m_files[0].bytes;
    paced.contentLength = paced.body.size();
    paced.pieceDelay = std::chrono::milliseconds(10);
    m_server.setResponse(pathOf(m_files[0]), paced);
    LumoODRManager manager;
    std::vector<double> progress;
    bool allOnGuiThread = true;
    // Connected without a context object, the lambda runs directly on the thread that emits the
    // signal. That is what makes the thread check below meaningful.
    QObject::connect(&manager, &LumoODRManager::downloadProgressChanged, [&] {
        progress.push_back(manager.downloadProgress());
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    std::vector<bool> downloading;
    QObject::connect(&manager, &LumoODRManager::downloadingChanged,
                     [&] { downloading.push_back(manager.isDownloading()); });

    ::testing::internal::CaptureStdout();
    Result<QStringList> urls = fetch(manager, request());
    const std::string log = ::testing::internal::GetCapturedStdout();

    ASSERT_TRUE(urls.ok()) << urls.error().description;
    const QString installed = QDir(storePath()).filePath(kTag);
    EXPECT_EQ(urls.value(), QStringList{installed});
    for (const ServedFile& file : m_files)
        EXPECT_EQ(readFile(installed + "/" + file.name), file.bytes) << file.name.toStdString();
    // Only the resource: no staging folder left behind.
    EXPECT_EQ(QDir(storePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kTag});

    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(allOnGuiThread);
    // Progress may repeat a value but must not go back, and it has to end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.size(), 2u) << "a 300 KB file arrives in several pieces";
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_DOUBLE_EQ(manager.downloadProgress(), 1.0);
    // One change to true and one to false: the flag must not flicker between the two files.
    EXPECT_EQ(downloading, (std::vector<bool>{true, false}));

    const std::shared_ptr<BundleResourceRequest> current = manager.currentRequest();
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isFinished());
    EXPECT_FALSE(current->error());
    EXPECT_EQ(m_server.requestCount(), int(m_files.size()));

    EXPECT_NE(log.find("\"开始下载ODR资源\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\"ODR资源下载完成\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\"ODR资源下载进度=\" Optional(1.0)\n"), std::string::npos) << log;

    // A fetch after success asks for nothing and changes nothing.
    ::testing::internal::CaptureStdout();
    Result<QStringList> again = fetch(manager, request());
    const std::string againLog = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), urls.value());
    EXPECT_EQ(m_server.requestCount(), int(m_files.size()));
    // The same request object as before shows that the second fetch was answered from the store
    // without creating a new one.
    EXPECT_EQ(manager.currentRequest(), current);
    EXPECT_EQ(againLog, "\"ODR资源之前已完整下载\"\n");
}

TEST_F(LumoODRManagerTest, ARequestLetGoByItsOwnCompletionEndsCleanly) {
    // Two references to one request: this one is dropped inside the completion, the other by the
    // test. The local name hides the fixture's request().
    auto request = std::make_shared<BundleResourceRequest>(QSet<QString>{kTag}, bundle());
    std::shared_ptr<BundleResourceRequest> caller = request;
    std::atomic<bool> callerLetGo{false};
    std::atomic<bool> done{false};
    // The completion runs on the download's thread and drops the last
    // reference there, once the caller has let go of its own.
    caller->beginAccessingResources([&](std::optional<Error> error) {
        EXPECT_FALSE(error.has_value());
        // If the completion dropped its reference first, the last one would go on the test's
        // thread and the case meant here would not occur.
        while (!callerLetGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        request.reset();
        done = true;
    });
    caller.reset();
    callerLetGo = true;
    const auto deadline = std::chrono::steady_clock::now() + test::kHang;
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done);
    // The thread ends and is deleted on this one.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(LumoODRManagerTest, EverythingPresentMakesNoRequest) {
    installFiles();
    // The manifest does not mention Second.bin, so there is nothing to check it against and its
    // presence is enough.
    ASSERT_TRUE(QDir().mkpath(QDir(storePath()).filePath("Second.bin")));
    LumoODRManager manager;
    ::testing::internal::CaptureStdout();
    Result<QStringList> urls = fetch(manager, request({kTag, "Second.bin"}));
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(urls.ok()) << urls.error().description;
    EXPECT_EQ(urls.value(), (QStringList{QDir(storePath()).filePath(kTag), QDir(storePath()).filePath("Second.bin")}));
    EXPECT_EQ(log, "\"ODR资源之前已完整下载\"\n");
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_FALSE(manager.currentRequest());
    // Still the starting value: a fetch answered from the store reports no progress, not even 1.0.
    EXPECT_EQ(manager.downloadProgress(), 0.0);
    EXPECT_FALSE(manager.isDownloading());
}

// A resource folder counts as installed only when it holds what the
// manifest pins; a damaged one is fetched again and replaced.
TEST_F(LumoODRManagerTest, DamagedResourceFoldersAreFetchedAgain) {
    struct Case {
        const char* name;
        // Gets an intact resource folder and spoils it in one way.
        std::function<void(const QDir& resource)> damage;
    };
    const std::vector<Case> cases = {
        {"empty folder",
         [](const QDir& resource) {
             for (const QString& name : resource.entryList(QDir::Files))
                 QFile::remove(resource.filePath(name));
         }},
        {"a file missing", [](const QDir& resource) { QFile::remove(resource.filePath(QStringLiteral("config.json"))); }},
        {"a file cut short",
         [](const QDir& resource) {
             QFile file(resource.filePath(QStringLiteral("model.onnx")));
             // 1000 bytes are left of the 307,200 that the manifest pins.
             ASSERT_TRUE(file.resize(1000));
         }},
        {"a byte changed",
         [](const QDir& resource) {
             QFile file(resource.filePath(QStringLiteral("model.onnx")));
             // Opening for reading and writing keeps the contents; opening for writing alone would
             // empty the file.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(500);
             char byte = 0;
             file.getChar(&byte);
             // Reading the byte moved the position to 501, so it goes back to overwrite the same
             // byte. One flipped bit leaves the size as it was, and only the checksum can tell.
             file.seek(500);
             file.putChar(char(byte ^ 0x40));
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts from a store that holds nothing but the intact files.
        QDir(storePath()).removeRecursively();
        installFiles();
        const QDir resource(QDir(storePath()).filePath(kTag));
        row.damage(resource);
        // The server counts across all rows, so each row compares with its own starting count.
        const int before = m_server.requestCount();

        LumoODRManager manager;
        Result<QStringList> urls = fetch(manager, request());
        ASSERT_TRUE(urls.ok()) << urls.error().description;
        // Both files are requested again, although some rows damage only one: the folder is
        // replaced as a whole.
        EXPECT_EQ(m_server.requestCount() - before, int(m_files.size())) << "the damaged folder is fetched again";
        for (const ServedFile& file : m_files)
            EXPECT_EQ(readFile(resource.filePath(file.name)), file.bytes) << file.name.toStdString();
        EXPECT_EQ(storeEntries(), std::vector<QString>{kTag}) << "nothing else left in the store";
    }
}

TEST_F(LumoODRManagerTest, LeftoversOfAKilledDownloadAreClearedBeforeTheNextFetch) {
    const QDir store(storePath());
    // Lays out a hidden staging folder with the first 5000 bytes of the model, as an interrupted
    // download would leave it.
    ASSERT_TRUE(QDir().mkpath(store.filePath(QStringLiteral(".download-Ab12Cd/") + kTag)));
    QFile partial(store.filePath(QStringLiteral(".download-Ab12Cd/") + kTag + QStringLiteral("/model.onnx")));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(m_files[0].bytes.left(5000));
    partial.close();

    LumoODRManager manager;
    Result<QStringList> urls = fetch(manager, request());
    ASSERT_TRUE(urls.ok()) << urls.error().description;
    // The exact list matters: the leftover must be gone, not merely ignored beside the new folder.
    EXPECT_EQ(storeEntries(), std::vector<QString>{kTag});
}

TEST_F(LumoODRManagerTest, ATricklingServerFailsAtTheDeadline) {
    trickleTheModel();
    // Set before request(), which copies it into the bundle.
    m_deadline = std::chrono::milliseconds(1500);
    LumoODRManager manager;
    Result<QStringList> urls = fetch(manager, request());
    ASSERT_FALSE(urls.ok());
    EXPECT_EQ(urls.error().domain, BundleResourceRequest::kErrorDomain);
    EXPECT_EQ(urls.error().code, int64_t(BundleResourceRequest::ErrorCode::TimedOut)) << urls.error().description;
    EXPECT_FALSE(manager.isDownloading());
    expectNothingInstalled();
}

TEST_F(LumoODRManagerTest, CancelStopsARunningDownload) {
    trickleTheModel();
    LumoODRManager manager;
    const LumoODRBundle what = request();
    ::testing::internal::CaptureStdout();
    std::future<Result<QStringList>> result =
        std::async(std::launch::async, [&manager, what] { return manager.fetchResources(what); });
    // Cancelled once the transfer is under way.
    const auto started = [&] { return m_server.requestCount(pathOf(m_files[0])) > 0 && manager.isDownloading(); };
    // Also ends when the fetch returns early, so a download that fails at once cannot keep this
    // loop running.
    while (!started() && result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    manager.cancelDownloads();
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drainEvents(manager);
    // The capture ends before the first ASSERT, which leaves the test on failure and would
    // otherwise leave stdout redirected.
    const std::string log = ::testing::internal::GetCapturedStdout();
    Result<QStringList> urls = result.get();
    ASSERT_FALSE(urls.ok());
    EXPECT_EQ(urls.error().code, int64_t(BundleResourceRequest::ErrorCode::Cancelled)) << urls.error().description;
    // The kind says Cancelled too, so a caller can recognise a cancel without knowing the
    // request's own codes.
    EXPECT_EQ(urls.error().kind, ErrorKind::Cancelled);
    EXPECT_FALSE(manager.isDownloading());
    expectNothingInstalled();
    EXPECT_NE(log.find("\"开始下载ODR资源\"\n"), std::string::npos) << log;
}

// Requests refused at once start no download and do not say they do.
TEST_F(LumoODRManagerTest, RefusedRequestsDoNotAnnounceADownload) {
    LumoODRManager manager;
    // The manifest is valid and knows the tag; the empty address is the only reason to refuse.
    OnDemandResourceBundle noSource(storePath(), bundle().manifest(), QUrl());
    ::testing::internal::CaptureStdout();
    Result<QStringList> unset = fetch(manager, LumoODRBundle{kTag, noSource, {kTag}});
    // Here the address is fine and the tag is missing from the manifest.
    Result<QStringList> unknown = fetch(manager, LumoODRBundle{"Other.mlmodelc", bundle(), {"Other.mlmodelc"}});
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(unset.ok());
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(log.find("开始下载ODR资源"), std::string::npos) << log;
}

TEST_F(LumoODRManagerTest, ResolveStopsAtTheFirstMissingName) {
    ASSERT_TRUE(QDir().mkpath(QDir(storePath()).filePath("Later.bin")));
    const OnDemandResourceBundle store = bundle();
    // Names are resolved in order and the search ends at the first gap, so Later.bin is not
    // reported although it exists.
    EXPECT_TRUE(LumoODRManager::resolveURLs({kTag, "Later.bin"}, store).isEmpty());
    // The reverse order returns the part found before the gap, a list shorter than the one asked
    // for.
    EXPECT_EQ(LumoODRManager::resolveURLs({"Later.bin", kTag}, store), QStringList{QDir(storePath()).filePath("Later.bin")});
    // This path leads out of the store and back to the store folder itself, which exists. It must
    // still not resolve, because it is no entry inside the store.
    EXPECT_TRUE(LumoODRManager::resolveURLs({"../OnDemandResources"}, store).isEmpty());
}

TEST_F(LumoODRManagerTest, FirstNameMissingAndALaterOnePresentMakesARequest) {
    ASSERT_TRUE(QDir().mkpath(QDir(storePath()).filePath("Later.bin")));
    LumoODRManager manager;
    Result<QStringList> urls = fetch(manager, request({kTag, "Later.bin"}));
    ASSERT_TRUE(urls.ok()) << urls.error().description;
    // Both names resolve after the download, Later.bin from the folder that was already there.
    EXPECT_EQ(urls.value().size(), 2);
    // Only the tag's own files are requested.
    EXPECT_EQ(m_server.requestCount(), int(m_files.size()));
}

TEST_F(LumoODRManagerTest, FilesStillMissingAfterTheDownloadFail) {
    LumoODRManager manager;
    Result<QStringList> urls = fetch(manager, request({kTag, "NotDelivered.mlmodelc"}));
    ASSERT_FALSE(urls.ok());
    // The transfer itself succeeded, so the error carries the manager's domain and not the
    // request's.
    EXPECT_EQ(urls.error().domain, LumoODRManager::kErrorDomain);
    EXPECT_EQ(urls.error().code, -1);
    EXPECT_EQ(urls.error().description, "文件没有下载全");
    // The tag's own resource did arrive.
    EXPECT_TRUE(QFileInfo(QDir(storePath()).filePath(kTag)).isDir());
    EXPECT_FALSE(manager.isDownloading());
}

TEST_F(LumoODRManagerTest, ConcurrentFetchesShareOneDownload) {
    for (const ServedFile& file : m_files) {
        LoopbackHttpServer::Response slow;
        slow.body = file.bytes;
        slow.contentLength = file.bytes.size();
        // Holds back each answer so that the second fetch has time to arrive during the first
        // download; otherwise it could find everything installed and show nothing about sharing.
        slow.delay = std::chrono::milliseconds(150);
        m_server.setResponse(pathOf(file), slow);
    }
    LumoODRManager manager;
    // Both workers get a copy of the same request and race for the manager; whichever comes first
    // starts the download.
    const LumoODRBundle what = request();
    std::future<Result<QStringList>> first =
        std::async(std::launch::async, [&manager, what] { return manager.fetchResources(what); });
    std::future<Result<QStringList>> second =
        std::async(std::launch::async, [&manager, what] { return manager.fetchResources(what); });
    while (first.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
           second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drainEvents(manager);
    Result<QStringList> firstUrls = first.get();
    Result<QStringList> secondUrls = second.get();
    ASSERT_TRUE(firstUrls.ok()) << firstUrls.error().description;
    ASSERT_TRUE(secondUrls.ok()) << secondUrls.error().description;
    EXPECT_EQ(firstUrls.value(), secondUrls.value());
    // One request per file for two callers: a second download would raise the count to two.
    for (const ServedFile& file : m_files)
        EXPECT_EQ(m_server.requestCount(pathOf(file)), 1) << file.name.toStdString();
}

TEST_F(LumoODRManagerTest, RefusedAddressesMakeNoRequest) {
    struct Case {
        const char* name;
        QString source;
    };
    // Plain HTTP is refused here because of the host; the other tests use a loopback server.
    const std::vector<Case> cases = {
        {"plain HTTP to another host", "http://198.51.100.7/models"},
        {"file address", "file:///tmp/models"},
        {"no host", "https:///models"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LumoODRManager manager;
        Result<QStringList> urls = fetch(manager, request({kTag}, row.source));
        ASSERT_FALSE(urls.ok());
        EXPECT_EQ(urls.error().domain, BundleResourceRequest::kErrorDomain);
        EXPECT_EQ(urls.error().code, int64_t(BundleResourceRequest::ErrorCode::Address));
        // A refused address still leaves a request behind, already finished and holding no running
        // download.
        ASSERT_TRUE(manager.currentRequest());
        EXPECT_TRUE(manager.currentRequest()->isFinished());
        EXPECT_FALSE(manager.isDownloading());
    }
    // Checked after the loop, so it covers all the rows.
    EXPECT_EQ(m_server.requestCount(), 0);
    expectNothingInstalled();
}

TEST_F(LumoODRManagerTest, UnsetAddressAndUnknownTagFail) {
    LumoODRManager manager;
    OnDemandResourceBundle noSource(storePath(), bundle().manifest(), QUrl());
    Result<QStringList> unset = fetch(manager, LumoODRBundle{kTag, noSource, {kTag}});
    ASSERT_FALSE(unset.ok());
    // A missing address gives the same code as a refused one.
    EXPECT_EQ(unset.error().code, int64_t(BundleResourceRequest::ErrorCode::Address));

    Result<QStringList> unknown = fetch(manager, LumoODRBundle{"Other.mlmodelc", bundle(), {"Other.mlmodelc"}});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code, int64_t(BundleResourceRequest::ErrorCode::UnknownTag));
    EXPECT_EQ(m_server.requestCount(), 0);
    expectNothingInstalled();
}

// A row builds its faulty answer from the correct bytes and the server's base address, and names
// the code it must lead to.
struct FailureCase {
    const char* name;
    std::function<LoopbackHttpServer::Response(const QByteArray& bytes, const QString& baseUrl)> response;
    BundleResourceRequest::ErrorCode code;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added.
class LumoODRManagerFailureTest : public LumoODRManagerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LumoODRManagerFailureTest, FailsFinishesTheRequestAndInstallsNothing) {
    const FailureCase& row = GetParam();
    // The second file fails, so the first has been written when it does.
    const ServedFile& failing = m_files[1];
    // Takes the place of the 2000-byte file, giving the rows room to cut, alter or extend the
    // body.
    m_files[1].bytes = patternBytes(200 * 1024, 3);
    // Serves the new bytes first; the row's faulty answer then replaces the one for the failing
    // file.
    serveFiles();
    m_server.setResponse(pathOf(failing), row.response(failing.bytes, m_server.baseUrl()));

    LumoODRManager manager;
    Result<QStringList> urls = fetch(manager, request());
    ASSERT_FALSE(urls.ok());
    EXPECT_EQ(urls.error().domain, BundleResourceRequest::kErrorDomain);
    EXPECT_EQ(urls.error().code, int64_t(row.code)) << urls.error().description;

    const std::shared_ptr<BundleResourceRequest> current = manager.currentRequest();
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isFinished());
    ASSERT_TRUE(current->error());
    EXPECT_EQ(current->error()->code, int64_t(row.code));
    EXPECT_FALSE(manager.isDownloading());
    // The progress keeps the last value reported, from the first file on.
    EXPECT_GT(manager.downloadProgress(), 0.0);
    EXPECT_LT(manager.downloadProgress(), 1.0);
    // The manager shows the value the request stopped at; it neither resets nor jumps to the end
    // on failure.
    EXPECT_DOUBLE_EQ(manager.downloadProgress(), current->fractionCompleted());
    expectNothingInstalled();
}

// The body's announced length is correct, so the status alone makes the download fail.
LoopbackHttpServer::Response statusResponse(int status) {
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = "failure page";
    response.contentLength = response.body.size();
    return response;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LumoODRManagerFailureTest,
    ::testing::Values(
        FailureCase{"NotFound", [](const QByteArray&, const QString&) { return statusResponse(404); },
                    BundleResourceRequest::ErrorCode::Http},
        FailureCase{"ServerError", [](const QByteArray&, const QString&) { return statusResponse(500); },
                    BundleResourceRequest::ErrorCode::Http},
        FailureCase{"ConnectionCutMidFile",
                    [](const QByteArray& bytes, const QString&) {
                        LoopbackHttpServer::Response response;
                        response.body = bytes;
                        response.contentLength = bytes.size();
                        // The header promises 204,800 bytes and the connection closes after
                        // 102,400, so this counts as a network error and not as a wrong file.
                        response.cutAfter = bytes.size() / 2;
                        return response;
                    },
                    BundleResourceRequest::ErrorCode::Network},
        FailureCase{"ShorterThanPinned",
                    [](const QByteArray& bytes, const QString&) {
                        LoopbackHttpServer::Response response;
                        // Announces its shorter length correctly, so the transfer completes and
                        // only the comparison with the manifest finds the 10 missing bytes.
                        response.body = bytes.left(bytes.size() - 10);
                        response.contentLength = response.body.size();
                        return response;
                    },
                    BundleResourceRequest::ErrorCode::Integrity},
        FailureCase{"ChecksumMismatch",
                    [](const QByteArray& bytes, const QString&) {
                        LoopbackHttpServer::Response response;
                        response.body = bytes;
                        // Flips the lowest bit of one byte. The length still matches, which leaves
                        // the checksum as the only sign.
                        response.body[1000] = char(response.body[1000] ^ 1);
                        response.contentLength = response.body.size();
                        return response;
                    },
                    BundleResourceRequest::ErrorCode::Integrity},
        FailureCase{"OversizeAnnounced",
                    [](const QByteArray& bytes, const QString&) {
                        LoopbackHttpServer::Response response;
                        // 300 KB against the 200 KB pinned, with the full length announced in the
                        // header.
                        response.body = bytes + patternBytes(100 * 1024, 4);
                        response.contentLength = response.body.size();
                        return response;
                    },
                    BundleResourceRequest::ErrorCode::Oversize},
        FailureCase{"OversizeUnannounced",
                    [](const QByteArray& bytes, const QString&) {
                        LoopbackHttpServer::Response response;
                        // The same body with contentLength left unset, so the excess has to be
                        // noticed from the bytes as they arrive.
                        response.body = bytes + patternBytes(100 * 1024, 4);
                        return response;
                    },
                    BundleResourceRequest::ErrorCode::Oversize},
        FailureCase{"RedirectToPlainHttp",
                    [](const QByteArray&, const QString& baseUrl) {
                        LoopbackHttpServer::Response response;
                        response.status = 302;
                        response.contentLength = 0;
                        // The target is on the same loopback server that is accepted as a source,
                        // yet a redirect to it must end with the Address code.
                        response.location = (baseUrl + "/elsewhere/config.json").toUtf8();
                        return response;
                    },
                    BundleResourceRequest::ErrorCode::Address}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(LumoODRManagerTest, DownloadedModelLoadsAndPredicts) {
    test::TemporaryDirectory models;
    ASSERT_TRUE(test::writeDepthModel(models.file("model.onnx")));
    // Replaces the pattern files with one real model under the name the loader looks for; the
    // manifest then pins its actual size and checksum.
    m_files = {{kTag, MLModel::kModelFileName, readFile(QString::fromStdString(models.file("model.onnx")))}};
    serveFiles();

    LumoODRManager manager;
    Result<QStringList> urls = fetch(manager, request());
    ASSERT_TRUE(urls.ok()) << urls.error().description;
    // The model is created from the installed folder that the fetch returned, not from the
    // temporary file it was copied from.
    Result<DepthAnythingV2SmallF16> model = DepthAnythingV2SmallF16::create(urls.value().front().toStdString());
    ASSERT_TRUE(model.ok()) << model.error().description;
    // The picture has exactly the model's input size; its contents do not matter, since only the
    // shape of the result is checked.
    PixelBufferRef picture = PixelBuffer::create(PixelFormat::BGRA32, DepthAnythingV2SmallF16Input::kWidth,
                                                 DepthAnythingV2SmallF16Input::kHeight);
    Result<DepthAnythingV2SmallF16Output> output = model.value().predict(picture);
    ASSERT_TRUE(output.ok()) << output.error().description;
    EXPECT_EQ(output.value().depth().cols, DepthAnythingV2SmallF16Input::kWidth);
}

}  // namespace
}  // namespace lumo

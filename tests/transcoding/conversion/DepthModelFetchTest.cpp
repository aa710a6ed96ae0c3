// Where the application's conversions take the depth model from: a model
// installed by hand in the Models folders (the user's, then the system's)
// before any download; without a usable one, an error that names the
// missing model and where it goes. A download the conversion waits on stops
// with the conversion's cancel.

#include "conversion/TranscodingConversion.h"
#include "conversion/TranscodingError.h"
#include "depth3d/support/DepthModelFiles.h"
#include "depth3d/support/LoopbackHttpServer.h"
#include "download/LumoODRManager.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "support/PhotoFixtures.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/conversion/ConversionTestSupport.h"
#include "transcoding/support/Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <functional>
#include <optional>

namespace lumo {
namespace {

// Relative to a data folder. The .mlmodelc part is a folder, and model.onnx is the file in it.
const QString kModelFile = QStringLiteral("LumoStereoShooter/Models/DepthAnythingV2SmallF16.mlmodelc/model.onnx");

// XDG_DATA_HOME and XDG_DATA_DIRS in folders of the test's own.
class DepthModelFetchTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the old values are saved before they are
    // replaced. An unset variable is kept as nullopt, since unset and empty are different states
    // to restore.
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", m_user.path().c_str(), 1);
        ::setenv("XDG_DATA_DIRS", m_system.path().c_str(), 1);
    }
    // Runs after a failed test too, so later tests in the process get their own environment back.
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    static QString modelPath(const test::TemporaryDirectory& data) {
        return QDir(QString::fromStdString(data.path().string())).filePath(kModelFile);
    }
    // Creates the folders first, as the writers are handed just a file path. A failed ASSERT
    // returns from this function alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    static void install(const test::TemporaryDirectory& data, const std::function<void(const QString&)>& write) {
        const QString path = modelPath(data);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        write(path);
    }

    // Members are built before SetUp and destroyed after TearDown, so the folders exist for as
    // long as the variables name them.
    test::TemporaryDirectory m_user;
    test::TemporaryDirectory m_system;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

void goodModel(const QString& path) {
    ASSERT_TRUE(test::writeDepthModel(path.toStdString()));
}

// A graph written like the good one but with its output named "disparity", so it gets as far as
// the check for "depth".
void wrongOutputModel(const QString& path) {
    test::DepthModelOptions options;
    options.outputName = "disparity";
    ASSERT_TRUE(test::writeDepthModel(path.toStdString(), options));
}

// Plain text under the model's file name: the file exists, but reading it as a graph must fail.
void notAModel(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these bytes are no ONNX graph");
}

TEST_F(DepthModelFetchTest, TakesTheFirstUsableInstalledModel) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> user;    // none: nothing installed there
        std::function<void(const QString&)> system;
        const char* expected;  // "user", "system", or the text the failure must hold
    };
    // The first four rows settle the order: the user's folder wins, and a broken model there does
    // not end the search. The last three share one error code and differ in the reason the text
    // gives.
    const std::vector<Case> cases = {
        {"in the user's folder", goodModel, {}, "user"},
        {"in the user's and the system's folders", goodModel, goodModel, "user"},
        {"only in the system's folder", {}, goodModel, "system"},
        {"a broken one in the user's folder, a good one in the system's", notAModel, goodModel, "system"},
        {"nothing installed", {}, {}, "is missing"},
        {"a graph without the output \"depth\"", wrongOutputModel, {}, "has no output \"depth\""},
        {"a file that is no model", notAModel, {}, "is not a model OpenCV can read"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Removes the folders themselves, not just their contents; install makes them again with
        // mkpath. Without this a model from the row before would be found.
        QDir(QString::fromStdString(m_user.path().string())).removeRecursively();
        QDir(QString::fromStdString(m_system.path().string())).removeRecursively();
        // An empty {} in the table is an empty std::function, which tests false, so nothing is
        // written there.
        if (row.user) {
            ASSERT_NO_FATAL_FAILURE(install(m_user, row.user));
        }
        if (row.system) {
            ASSERT_NO_FATAL_FAILURE(install(m_system, row.system));
        }

        // Must reflect the folders as they are now: the second row expects the user's path and the
        // third, in the same process, the system's.
        const Result<QStringList> fetched = ConversionServices::shared().fetchDepthModel();
        const std::string expected = row.expected;
        if (expected == "user" || expected == "system") {
            ASSERT_TRUE(fetched.ok()) << fetched.error().description;
            const test::TemporaryDirectory& data = expected == "user" ? m_user : m_system;
            // The result is the folder that holds the model, ending in .mlmodelc, not the path of
            // model.onnx.
            EXPECT_EQ(fetched.value(), QStringList{QFileInfo(modelPath(data)).path()});
            continue;
        }
        ASSERT_FALSE(fetched.ok());
        EXPECT_EQ(fetched.error().domain, TranscodingError::kDomain);
        EXPECT_EQ(fetched.error().code, TranscodingError::kModelMissing);
        const std::string& text = fetched.error().description;
        EXPECT_NE(text.find("The depth model DepthAnythingV2SmallF16 is missing"), std::string::npos) << text;
        // The path named is the one in the user's folder, in each of the failing rows.
        EXPECT_NE(text.find(modelPath(m_user).toStdString()), std::string::npos) << "where to put it: " << text;
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

// The conversion's cancel reaches a model download it waits on, which then
// fails at once and leaves no file.
TEST_F(DepthModelFetchTest, CancelStopsTheModelDownloadAConversionWaitsOn) {
    test::TemporaryDirectory store;
    test::TemporaryDirectory output;
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // 200 * 1024 = 204800 bytes, sent one byte every 10 seconds, would take more than 23 days. The
    // download therefore cannot finish during the test, and its end must come from the cancel.
    const QByteArray model(200 * 1024, 'm');
    test::LoopbackHttpServer::Response trickle;
    trickle.body = model;
    trickle.contentLength = model.size();
    trickle.pieceSize = 1;
    trickle.pieceDelay = std::chrono::seconds(10);
    // The path has to equal the bundle's base address plus resource and file name, or the request
    // would miss this slow response.
    server.setResponse("/models/DepthAnythingV2SmallF16.mlmodelc/model.onnx", trickle);
    // Size and digest are those of the body really served, so a mismatch with the manifest cannot
    // be what ends the download.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex());
    Result<OnDemandResourceManifest> manifest = OnDemandResourceManifest::fromJson(
        QStringLiteral(R"({"tags": {"DepthAnythingV2SmallF16.mlmodelc": [{"resource": "DepthAnythingV2SmallF16.mlmodelc",)"
                       R"( "files": [{"name": "model.onnx", "size": %1, "sha256": "%2"}]}]}})")
            .arg(model.size())
            .arg(digest)
            .toUtf8());
    ASSERT_TRUE(manifest.ok()) << manifest.error().description;
    const OnDemandResourceBundle bundle(QString::fromStdString(store.file("OnDemandResources")), manifest.value(),
                                        QUrl(server.baseUrl() + QStringLiteral("/models")));

    // Manager and handler are captured by reference in the services below, so they are declared
    // before the conversion that uses them and outlive it.
    LumoODRManager manager;
    LumoAIStereoPairHandler handler;
    ConversionServices services = ConversionServices::shared();
    services.setUpDepthWarp = [&handler] { return handler.setUpDepthWarp(nullptr); };
    services.fetchDepthModel = [&manager, bundle] {
        return manager.fetchResources(LumoODRBundle{QStringLiteral("DepthAnythingV2SmallF16.mlmodelc"), bundle,
                                                    {QStringLiteral("DepthAnythingV2SmallF16.mlmodelc")}});
    };
    // Links the conversion's cancel to the manager. Without it the slow download would go on, and
    // the wait below would end in its own "timed out" error.
    services.cancelDepthModelFetch = [&manager] { manager.cancelDownloads(); };
    TranscodingConversion entry(services, QString::fromStdString(output.path().string()),
                                [] { return QStringLiteral("LumoMaker"); });

    test::TemporaryDirectory input;
    const std::string photo = input.file("flat.jpg");
    ASSERT_EQ(test::writePhotoFixture(photo, {}), "");
    // A flat photo has no view for a second eye, so asking for Spatial Photo makes the conversion
    // need the depth model.
    auto inputModel = std::make_shared<ImageInfoModel>(Image3DFormat::mono, ImageCompressFormat::jpg);
    inputModel->setFileURL(QUrl::fromLocalFile(QString::fromStdString(photo)));
    ImageInfoModel outputModel(Image3DFormat::SpatialPhoto, ImageCompressFormat::heic);
    QFuture<std::optional<QUrl>> future = entry.transcodingImage(*inputModel, outputModel, false, "cancelled");
    QDeadlineTimer patience(test::kHangMs);
    // Waits until the manager reports a download and the server has had a request. A cancel sent
    // earlier could end the conversion before any download began, and the test would prove
    // nothing.
    while (!(manager.isDownloading() && server.requestCount() > 0) && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(server.requestCount(), 0) << "the download is under way";
    entry.cancelConversion();
    const test::ConversionOutcome outcome = test::waitForConversion(future);
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    // The kind matters: a wait that runs out yields ErrorKind::Internal, so Cancelled shows that
    // the conversion itself ended, and as a cancel.
    EXPECT_EQ(std::get<Error>(outcome).kind, ErrorKind::Cancelled) << std::get<Error>(outcome).description;
    EXPECT_TRUE(test::filesIn(output.path().string()).isEmpty());
}

}  // namespace
}  // namespace lumo

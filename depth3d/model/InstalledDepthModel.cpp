/*
 * Searches the data folders for a hand-installed depth model and builds the texts that tell the
 * user where to put one. find walks the folders in order and asks graphProblem about each model
 * file present, which loads the graph once per file stamp and remembers the verdict for the life
 * of the process. folders supplies both the search order and, by its first entry, the place named
 * by userModelFile and missingText.
 */
#include "model/InstalledDepthModel.h"

#include "ml/MLModel.h"
#include "model/DepthAnythingV2SmallF16.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace lumo {

namespace {

// A file as it was when its graph was read.
using FileStamp = std::tuple<QString, qint64, qint64>;

// Guards the map from verdicts(). It is held for the lookup and for the store but not during the
// load, so two threads may both load the same new file; they then store under the same key.
std::mutex verdictMutex;
// Hands out a reference to the shared map, so a caller must hold verdictMutex for as long as it
// uses it.
std::map<FileStamp, std::optional<std::string>>& verdicts() {
    static std::map<FileStamp, std::optional<std::string>> known;  // the failure, or none when usable
    return known;
}

// Nothing when the file's graph has the contract, else why not.
std::optional<std::string> graphProblem(const QFileInfo& file) {
    // A file replaced by one of another size or modification time gets a new key and is loaded
    // again.
    const FileStamp stamp{file.absoluteFilePath(), file.size(), file.lastModified().toMSecsSinceEpoch()};
    {
        std::lock_guard lock(verdictMutex);
        const auto known = verdicts().find(stamp);
        // A found entry holding nullopt means "usable", which is not the same as no entry at all.
        if (known != verdicts().end())
            return known->second;
    }
    // Loaded only for the verdict: the model is dropped on return, and find gives back a directory
    // to load from.
    Result<std::shared_ptr<MLModel>> model =
        MLModel::load(file.absoluteFilePath().toStdString(), DepthAnythingV2SmallF16::modelDescription(), {});
    std::optional<std::string> problem;
    if (!model.ok())
        problem = model.error().description;
    std::lock_guard lock(verdictMutex);
    verdicts()[stamp] = problem;
    return problem;
}

}  // namespace

QStringList InstalledDepthModel::folders() {
    QStringList folders;
    // Paths are cleaned before the comparison, so "/usr/share" and "/usr/share/" count as one
    // folder and the first keeps its place.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = QDir::cleanPath(QDir(data).filePath(QString::fromLatin1(kModelsFolder)));
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString InstalledDepthModel::userModelFile() {
    const QStringList searched = folders();
    const QString folder = searched.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share/") +
                                                    QString::fromLatin1(kModelsFolder)
                                              : searched.first();
    return folder + u'/' + QString::fromLatin1(kResourceName) + u'/' + QString::fromLatin1(MLModel::kModelFileName);
}

// A folder without the file is skipped silently, while a file that fails the check is noted and
// the search goes on. A bad model in the user's folder therefore doesn't hide a good one in a
// system folder.
Result<QString> InstalledDepthModel::find(const QStringList& folders) {
    QStringList rejected;
    for (const QString& folder : folders) {
        const QString directory = QDir(folder).filePath(QString::fromLatin1(kResourceName));
        const QFileInfo file(QDir(directory).filePath(QString::fromLatin1(MLModel::kModelFileName)));
        if (!file.isFile())
            continue;
        const std::optional<std::string> problem = graphProblem(file);
        if (!problem)
            return QDir::cleanPath(directory);
        rejected << QString::fromStdString(*problem);
    }
    if (!rejected.isEmpty())
        return Error{ErrorKind::InvalidInput, kErrorDomain, 2,
                     "No installed depth model can be used: " + rejected.join(QStringLiteral("; ")).toStdString()};
    return Error{ErrorKind::Io, kErrorDomain, 1,
                 "No depth model is installed in " + folders.join(QStringLiteral(", ")).toStdString()};
}

QString InstalledDepthModel::missingText(const QString& reason, const QString& home) {
    QString place = userModelFile();
    // The slash is part of the test so that home "/home/a" does not shorten "/home/ab/x";
    // "/home/a/x" becomes "~/x".
    if (!home.isEmpty() && place.startsWith(home + u'/'))
        place = u'~' + place.mid(home.size());
    QString text = QStringLiteral("The depth model DepthAnythingV2SmallF16 is missing. Put its ONNX export at %1")
                       .arg(place);
    if (!reason.isEmpty())
        text += QStringLiteral(" (%1)").arg(reason);
    return text;
}

}  // namespace lumo

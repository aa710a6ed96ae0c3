/*
 * Makes names for new capture files and claims each by creating it empty on disk. A fixed table
 * turns the type identifier into an extension, with heic or mov as the fallback, and createName()
 * puts a timestamp before it. The returned path already exists as an empty file, so the caller
 * must fill, replace or remove it; an empty string means none could be made.
 */
#include "saving/TemporaryOutputNames.h"

#include "saving/CaptureFolder.h"
#include "format/DateFormatter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <array>

namespace lumo {
namespace {

struct TypeExtension {
    const char* identifier;
    const char* extension;
};

constexpr std::array<TypeExtension, 9> kExtensions{{
    {"public.heic", "heic"},
    {"public.heif", "heif"},
    {"public.jpeg", "jpeg"},
    {"public.png", "png"},
    {"public.tiff", "tiff"},
    {"com.apple.quicktime-movie", "mov"},
    {"public.mpeg-4", "mp4"},
    {"com.apple.m4v-video", "m4v"},
    {"public.avi", "avi"},
}};

QString createName(const QString& extension, const QString& folder) {
    const QString directory = folder.isEmpty() ? CaptureFolder::of() : folder;
    // A folder that cannot be made shows up below, as a file that neither opens nor exists.
    QDir().mkpath(directory);
    const QString stem = DateFormatter(QStringLiteral("yyyyMMddHHmmss")).string(QDateTime::currentDateTime());
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString name = attempt == 0 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
        const QString path = QDir(directory).filePath(name + QLatin1Char('.') + extension);
        QFile file(path);
        // NewOnly fails on an existing file, so two threads cannot claim one name. Within one
        // second the names run 20240102030405.HEIC, 20240102030405-1.HEIC and so on, up to -9999.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!file.exists())
            return {};  // not taken, yet not creatable: the folder refuses
    }
    return {};
}

}  // namespace

QString TemporaryOutputNames::preferredFilenameExtension(const QString& typeIdentifier) {
    for (const auto& entry : kExtensions)
        if (typeIdentifier == QLatin1String(entry.identifier))
            return QString::fromLatin1(entry.extension);
    return {};
}

QString TemporaryOutputNames::temporaryPhotoFileURL(const QString& typeIdentifier, const QString& folder) {
    QString extension = preferredFilenameExtension(typeIdentifier);
    if (extension.isEmpty())
        extension = QStringLiteral("heic");
    return createName(extension.toUpper(), folder);
}

QString TemporaryOutputNames::temporaryVideoFileURL(const QString& typeIdentifier, const QString& folder) {
    QString extension = preferredFilenameExtension(typeIdentifier);
    if (extension.isEmpty())
        extension = QStringLiteral("mov");
    return createName(extension.toUpper(), folder);
}

}  // namespace lumo

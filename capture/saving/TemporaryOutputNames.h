#pragma once

#include <QString>

namespace lumo {

// Names of the files captures are first written to: the local time as
// "yyyyMMddHHmmss", then the type's preferred extension in upper case
// ("HEIC", "MOV"; the photo default when the type has none is HEIC, the
// movie default MOV). Each call creates its file, empty and exclusively,
// so two captures in one second never share a name: a taken name gets a
// suffix ("20240102030405-1.HEIC"). Returns the path; empty when the folder
// cannot be written.
class TemporaryOutputNames {
public:
    TemporaryOutputNames() = delete;

    // `typeIdentifier` is a uniform type ("public.heic", "public.jpeg",
    // "com.apple.quicktime-movie", "public.movie"...). `folder` defaults to
    // this process's capture folder in the application's temporary directory
    // (CaptureFolder).
    static QString temporaryPhotoFileURL(const QString& typeIdentifier = QStringLiteral("public.heic"),
                                         const QString& folder = {});
    static QString temporaryVideoFileURL(const QString& typeIdentifier = QStringLiteral("public.movie"),
                                         const QString& folder = {});
    // The type's preferred extension in lower case; empty when it has none.
    static QString preferredFilenameExtension(const QString& typeIdentifier);
};

}  // namespace lumo

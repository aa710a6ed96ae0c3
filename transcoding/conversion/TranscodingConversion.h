#pragma once
#include "conversion/ConversionServices.h"
#include "image/ImageInfoModel.h"
#include "video/VideoInfoModel.h"
#include <QFuture>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace lumo {

// The two conversion entries the batch list and the single screens call.
// Each works out its job from the models at once (on the GUI thread, where
// it also writes the output model's forced codec or compression), reserves a
// fresh output name in the temporary directory and converts off the GUI
// thread. The future resolves on the GUI thread with the file's URL, with no
// URL when the source has nothing to read, or throws a TranscodingError
// (the engine's or the depth stack's error object unchanged; for a photo
// that cannot be read, one that names it and says why, before either road
// takes it); a failed or cancelled conversion leaves no file. One movie
// conversion runs at a time.
class TranscodingConversion {
public:
    using ProgressBlock = std::function<void(float fraction)>;

    // The application's: the shared engine and depth stack, the process's
    // capture folder (CaptureFolder) and the settings record's maker text.
    static TranscodingConversion& shared();

    // `temporaryDirectory` empty: the process's capture folder, as it is at
    // each conversion.
    TranscodingConversion(ConversionServices services, QString temporaryDirectory,
                          std::function<QString()> maker);

    const QString& temporaryDirectory() const { return m_temporaryDirectory; }

    // Progress fractions arrive on the GUI thread in order, before the outcome.
    QFuture<std::optional<QUrl>> transcodingVideo(VideoInfoModel& inputModel, VideoInfoModel& outputModel,
                                                  const QString& title, ProgressBlock progressBlock = {});
    QFuture<std::optional<QUrl>> transcodingImage(ImageInfoModel& inputModel, ImageInfoModel& outputModel,
                                                  bool inverse, const QString& title);
    // Stops the running movie conversion (it then fails with the engine's
    // cancellation error) and a depth model download a photo conversion
    // waits on (it then fails with the download's). A photo conversion
    // itself cannot be stopped.
    void cancelConversion();

private:
    // A new empty file "<name>" or "<stem>-<n>.<extension>" that no other
    // conversion holds; the engine replaces it with the output.
    Result<QString> reserveOutput(const QString& fileName) const;

    ConversionServices m_services;
    QString m_temporaryDirectory;
    std::function<QString()> m_maker;
};

}  // namespace lumo

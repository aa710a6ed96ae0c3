#pragma once

#include "movie/Asset.h"
#include "media/Error.h"
#include "media/Geometry.h"
#include "media/MediaTime.h"
#include "movie/MovieWriter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumo {

// The kinds of movie an export can write.
enum class ExportPreset {
    Unset = 0,
    HighestQuality,      // H.264 at high constant quality, AAC sound
    HEVCHighestQuality,  // HEVC at high constant quality, AAC sound
};

// One source video track placed in the exported frame: its pictures are
// drawn through `transform` (source pixels to frame pixels), later layers
// over earlier ones.
struct ExportLayer {
    AssetRef asset;
    AssetTrack track;
    AffineTransform transform;
};

// What an export draws: a frame of `renderSize` every `frameDuration`, from
// time zero to `duration`, made of the layers, with the first sound track
// of `audioSource` (none when null).
struct ExportComposition {
    Size renderSize;
    MediaTime frameDuration = MediaTime::make(1, 30);
    MediaTime duration = MediaTime::invalid();  // invalid: the longest layer's track
    std::vector<ExportLayer> layers;
    AssetRef audioSource;

    // A whole asset as it plays: its first video track filling `renderSize`
    // (stretched), at its own frame rate, with its sound. Layers are empty
    // when the asset has no video track.
    static ExportComposition compositionWithAsset(const AssetRef& asset, Size renderSize);
};

// Re-encodes a composition of movies into one movie, on its own thread.
// Status goes Unknown, Exporting, then Completed, Failed or Cancelled; a
// movie that is not Completed leaves no file at the output path.
class ExportSession {
public:
    enum class Status { Unknown = 0, Waiting, Exporting, Completed, Failed, Cancelled };
    using Completion = std::function<void()>;

    // The presets this build can write.
    static std::vector<ExportPreset> allExportPresets();
    // Unsupported for a preset this build cannot write, InvalidInput for a
    // composition with no layer, a layer without a video track or no size.
    static Result<std::unique_ptr<ExportSession>> exportSessionWithComposition(ExportComposition composition,
                                                                                ExportPreset preset);
    // Joins the export thread.
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    void setOutputPath(std::string path) { m_outputPath = std::move(path); }
    const std::string& outputPath() const { return m_outputPath; }
    void setOutputFileType(MovieFileType type) { m_outputFileType = type; }
    MovieFileType outputFileType() const { return m_outputFileType; }
    ExportPreset preset() const { return m_preset; }
    const ExportComposition& composition() const { return m_composition; }

    // Starts the export; `completion` runs once on the export thread when it
    // has ended, whatever the outcome. Only the first call starts anything.
    void exportAsynchronously(Completion completion);
    // Stops the export; the completion still runs, with status Cancelled.
    void cancelExport();

    Status status() const;
    std::optional<Error> error() const;
    // 0 to 1 as frames are written.
    double progress() const { return m_progress; }

private:
    ExportSession(ExportComposition composition, ExportPreset preset);
    lumo::Status run();
    void finish(Status status, std::optional<Error> error);

    const ExportComposition m_composition;
    const ExportPreset m_preset;
    std::string m_outputPath;
    MovieFileType m_outputFileType = MovieFileType::QuickTimeMovie;

    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    std::optional<Error> m_error;
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_progress{0};
    std::thread m_thread;
};

}  // namespace lumo

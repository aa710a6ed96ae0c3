#pragma once

#include "compatibility/CameraCompatibilityMode.h"
#include "settings/ResolutionAndFPSOption.h"
#include "state/CameraAspectRatio.h"
#include "state/CameraMode.h"
#include "vocabulary/Image3DFormat.h"
#include "vocabulary/ImageCompressFormat.h"
#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoBitrateType.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFileType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumo {

// The one persisted record of the user's settings: capture preferences, the
// last camera mode, composition aids, location tagging, the maker text of
// captured media, and the default outputs of conversions. Stored as one JSON
// object whose members are named after the fields ("cameraCompatabilityMode"
// keeps its historic spelling); enumerations as their raw texts; the two
// optional modes left out when absent.
struct SettingsModel {
    bool directlyLaunchCamera = false;
    CameraCompatibilityMode cameraCompatabilityMode = CameraCompatibilityMode::perfect;
    ResolutionAndFPSOption resolutionAndFPS = ResolutionAndFPSOption::res4K_30FPS;
    std::optional<CameraMode> defaultCameraMode = CameraMode::video;
    std::optional<CameraMode> lastCameraMode;
    CameraAspectRatio lastCameraVideoRatio = CameraAspectRatio::ratio_16_9;
    CameraAspectRatio lastCameraPhotoRatio = CameraAspectRatio::ratio_16_9;
    bool gridOn = false;
    bool levelOn = true;
    bool videoStabilization = true;
    bool videoHDR = false;
    Video3DFormat video3DFormat = Video3DFormat::mvhevc;
    Image3DFormat photo3DFormat = Image3DFormat::SpatialPhoto;
    QString maker;
    bool locationOn = false;
    Video3DFormat videoTranscoding3DFormat = Video3DFormat::hsbs;
    ResolutionType transcodingResolution = ResolutionType::res_original;
    VideoBitrateType bitrateType = VideoBitrateType::best;
    VideoCodec codec = VideoCodec::h265;
    VideoFileType videoFileType = VideoFileType::MOV;
    ImageCompressFormat compressFormat = ImageCompressFormat::jpg;

    bool operator==(const SettingsModel&) const = default;

    // A fresh record for the running device: its first camera pairing
    // (perfect when it has none), 1080p on the XS series and 4K elsewhere,
    // 4:3 photos on "iPhone16,1" and "iPhone16,2", the product name as maker.
    static SettingsModel defaultSettings();
    // The product name written as the maker of captured media.
    static QString defaultMaker();

    // What a decode could not read: one line per member that fell back.
    struct DecodeReport {
        QStringList problems;
        bool unreadable = false;  // not a JSON object at all
    };

    // Reads a stored record. A member that is absent or null takes the
    // device-dependent fallback; so does a member of the wrong JSON type or
    // an enumeration text that is no raw value (each noted in the report),
    // so one damaged member never costs the others. Unknown members are
    // ignored. Nothing when the data is not a JSON object.
    static std::optional<SettingsModel> decode(const QByteArray& json, DecodeReport* report = nullptr);
    // Compact JSON, one member per field, absent optionals left out.
    QByteArray encode() const;
};

}  // namespace lumo

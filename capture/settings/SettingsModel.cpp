/*
 * Turns the settings into a JSON record and back, and works out defaults that depend on the
 * device. decode starts from defaultSettings and lets a MemberReader overwrite the members it can
 * read, so one bad member costs its own value and not the rest; text that is no JSON object fails
 * as a whole. encode writes the same keys with the raw texts that decode looks up, so the two must
 * be changed together.
 */
#include "settings/SettingsModel.h"

#include "compatibility/CameraCompatibility.h"
#include "vocabulary/Localized.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace lumo {
namespace {

bool isIPhone15Pro() {
    const auto model = CameraCompatibility::deviceModel();
    // The hardware identifier runs one ahead of the product name: iPhone16_1 is an iPhone 15 Pro.
    // An unknown model gives false.
    return model && (*model == DeviceModel::iPhone16_1 || *model == DeviceModel::iPhone16_2);
}

CameraCompatibilityMode firstAvailableMode() {
    const auto modes = CameraCompatibility::availableModes();
    // front() on an empty list is undefined, hence the fixed mode when none is available.
    return modes.empty() ? CameraCompatibilityMode::perfect : modes.front();
}

// Reads members one by one; a member it cannot read keeps the fallback the
// caller put in place and is noted.
class MemberReader {
public:
    MemberReader(const QJsonObject& object, SettingsModel::DecodeReport* report) : m_object(object), m_report(report) {}

    void boolean(const char* key, bool& field) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // Absent and null are not problems: the field keeps its fallback and nothing is noted. A
        // record without a newer member therefore reads without complaint.
        if (value.isUndefined() || value.isNull())
            return;
        // No conversion is tried: the number 1 or the text "true" is noted, and the field keeps
        // its fallback.
        if (!value.isBool())
            return note(key, "is not true or false");
        field = value.toBool();
    }

    void text(const char* key, QString& field) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isString())
            return note(key, "is not a text");
        field = value.toString();
    }

    // `fromRawValue` is the enumeration's lookup; absent or null keeps the fallback.
    template <typename Enum, typename Lookup>
    void enumeration(const char* key, Enum& field, Lookup fromRawValue) {
        // Starts from the present value and passes false for absentClears, so an absent, null or
        // unknown text leaves `read` as it was and `field` gets its own value back.
        std::optional<Enum> read = field;
        optionalEnumeration(key, read, fromRawValue, false);
        if (read)
            field = *read;
    }

    // Absent or null reads as absent.
    template <typename Enum, typename Lookup>
    void optionalEnumeration(const char* key, std::optional<Enum>& field, Lookup fromRawValue, bool absentClears = true) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            // Here the two kinds of enumeration part: a null lastCameraMode is cleared, while a
            // null codec keeps its fallback.
            if (absentClears)
                field.reset();
            return;
        }
        if (!value.isString())
            return note(key, "is not a text");
        const auto parsed = fromRawValue(value.toString());
        // An unknown text is noted and does not clear the field, not even an optional one; this
        // happens when a record holds a value this program does not have.
        if (!parsed)
            return note(key, "\"" + value.toString() + "\" is none of its values");
        field = *parsed;
    }

private:
    void note(const char* key, const QString& what) {
        // Gives a line such as "gridOn: is not true or false". Both texts go in through one arg
        // call, so a "%1" inside a stored value is not taken for a placeholder.
        if (m_report)
            m_report->problems.push_back(QStringLiteral("%1: %2").arg(QLatin1String(key), what));
    }

    // A reference, not a copy: the object must outlive the reader, as the local one in decode
    // does. The report may be null, and problems are then dropped.
    const QJsonObject& m_object;
    SettingsModel::DecodeReport* m_report;
};

}  // namespace

QString SettingsModel::defaultMaker() {
    return localized("StereoShooter");
}

SettingsModel SettingsModel::defaultSettings() {
    // Members not set below keep the values SettingsModel itself starts with.
    SettingsModel settings;
    settings.cameraCompatabilityMode = firstAvailableMode();
    settings.resolutionAndFPS = CameraCompatibility::isIPhoneXSSeries() ? ResolutionAndFPSOption::res1080p_30FPS
                                                                        : ResolutionAndFPSOption::res4K_30FPS;
    settings.lastCameraPhotoRatio = isIPhone15Pro() ? CameraAspectRatio::ratio_4_3 : CameraAspectRatio::ratio_16_9;
    settings.maker = defaultMaker();
    return settings;
}

std::optional<SettingsModel> SettingsModel::decode(const QByteArray& json, DecodeReport* report) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Two cases fail as a whole: text that does not parse, and valid JSON of another kind, such as
    // the array [1, 2], for which the parser has no error and the message is supplied here.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (report) {
            report->unreadable = true;
            report->problems.push_back(parseError.error != QJsonParseError::NoError
                                           ? parseError.errorString()
                                           : QStringLiteral("the record is not a JSON object"));
        }
        return std::nullopt;
    }
    const QJsonObject object = document.object();

    // The fallbacks of absent members: the defaults, except that the
    // optional modes read as absent.
    SettingsModel settings = defaultSettings();
    // Collects problems while it reads on; `unreadable` stays untouched, so a caller can tell a
    // record with bad members from one that could not be read at all.
    MemberReader read(object, report);
    // The keys are the stored format. A key renamed here would read as absent in existing records,
    // and the setting would quietly return to its default.
    read.boolean("directlyLaunchCamera", settings.directlyLaunchCamera);
    read.enumeration("cameraCompatabilityMode", settings.cameraCompatabilityMode, cameraCompatibilityMode::fromRawValue);
    read.enumeration("resolutionAndFPS", settings.resolutionAndFPS, resolutionAndFPSOption::fromRawValue);
    read.optionalEnumeration("defaultCameraMode", settings.defaultCameraMode, cameraMode::fromRawValue);
    read.optionalEnumeration("lastCameraMode", settings.lastCameraMode, cameraMode::fromRawValue);
    read.enumeration("lastCameraVideoRatio", settings.lastCameraVideoRatio, cameraAspectRatio::fromRawValue);
    read.enumeration("lastCameraPhotoRatio", settings.lastCameraPhotoRatio, cameraAspectRatio::fromRawValue);
    read.boolean("gridOn", settings.gridOn);
    read.boolean("levelOn", settings.levelOn);
    read.boolean("videoStabilization", settings.videoStabilization);
    read.boolean("videoHDR", settings.videoHDR);
    read.enumeration("video3DFormat", settings.video3DFormat, video3DFormat::fromRawValue);
    read.enumeration("photo3DFormat", settings.photo3DFormat, image3DFormat::fromRawValue);
    // An empty text counts as readable, so it replaces the default maker.
    read.text("maker", settings.maker);
    read.boolean("locationOn", settings.locationOn);
    read.enumeration("videoTranscoding3DFormat", settings.videoTranscoding3DFormat, video3DFormat::fromRawValue);
    read.enumeration("transcodingResolution", settings.transcodingResolution, resolutionType::fromRawValue);
    read.enumeration("bitrateType", settings.bitrateType, videoBitrateType::fromRawValue);
    read.enumeration("codec", settings.codec, videoCodec::fromRawValue);
    read.enumeration("videoFileType", settings.videoFileType, videoFileType::fromRawValue);
    read.enumeration("compressFormat", settings.compressFormat, imageCompressFormat::fromRawValue);
    // Keys that were not asked for are ignored without a note, and they are gone once these
    // settings are encoded again.
    return settings;
}

QByteArray SettingsModel::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("directlyLaunchCamera"), directlyLaunchCamera);
    object.insert(QStringLiteral("cameraCompatabilityMode"), cameraCompatibilityMode::rawValue(cameraCompatabilityMode));
    object.insert(QStringLiteral("resolutionAndFPS"), resolutionAndFPSOption::rawValue(resolutionAndFPS));
    // An empty mode is left out of the record; decode reads the missing key as empty again, so the
    // round trip keeps it.
    if (defaultCameraMode)
        object.insert(QStringLiteral("defaultCameraMode"), cameraMode::rawValue(*defaultCameraMode));
    if (lastCameraMode)
        object.insert(QStringLiteral("lastCameraMode"), cameraMode::rawValue(*lastCameraMode));
    object.insert(QStringLiteral("lastCameraVideoRatio"), cameraAspectRatio::rawValue(lastCameraVideoRatio));
    object.insert(QStringLiteral("lastCameraPhotoRatio"), cameraAspectRatio::rawValue(lastCameraPhotoRatio));
    object.insert(QStringLiteral("gridOn"), gridOn);
    object.insert(QStringLiteral("levelOn"), levelOn);
    object.insert(QStringLiteral("videoStabilization"), videoStabilization);
    object.insert(QStringLiteral("videoHDR"), videoHDR);
    // The name before `::` is the namespace and the argument is the member of the same name; C++
    // skips data members when it looks up a name before `::`.
    object.insert(QStringLiteral("video3DFormat"), video3DFormat::rawValue(video3DFormat));
    object.insert(QStringLiteral("photo3DFormat"), image3DFormat::rawValue(photo3DFormat));
    object.insert(QStringLiteral("maker"), maker);
    object.insert(QStringLiteral("locationOn"), locationOn);
    object.insert(QStringLiteral("videoTranscoding3DFormat"), video3DFormat::rawValue(videoTranscoding3DFormat));
    object.insert(QStringLiteral("transcodingResolution"), resolutionType::rawValue(transcodingResolution));
    object.insert(QStringLiteral("bitrateType"), videoBitrateType::rawValue(bitrateType));
    object.insert(QStringLiteral("codec"), videoCodec::rawValue(codec));
    object.insert(QStringLiteral("videoFileType"), videoFileType::rawValue(videoFileType));
    object.insert(QStringLiteral("compressFormat"), imageCompressFormat::rawValue(compressFormat));
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not affect the
    // bytes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace lumo

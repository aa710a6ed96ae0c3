/*
 * Holds the table behind the names, symbols and codes of the permission kinds, together with the
 * shared helpers of Permission. A Kind stores just its case and access; its text accessors look up
 * the matching row through rowFor() and return one column of it. localizedName() also makes sure
 * translations are loaded and then asks Qt. The factories build a new object per call, which is
 * enough because permissions carry no state.
 */
#include "PermissionsKit/Permission.h"

#include "PermissionsKit/CameraPermission.h"
#include "PermissionsKit/MicrophonePermission.h"
#include "PermissionsKit/PermissionPlatform.h"
#include "PermissionsKit/PhotoLibraryPermission.h"
#include "PermissionsKit/PermissionsKit.h"

#include "system/MainThread.h"

#include <QCoreApplication>

#include <array>

namespace lumo {
namespace {

using Case = Permission::Kind::Case;

// A translatable text: the English source (also the translation key) and the
// string-table key of the kind as the translators' comment.
struct TranslatableName {
    // QT_TRANSLATE_NOOP3 expands to {source, comment}, so these two fields must keep this order.
    const char* source;
    const char* comment;
};

// kindCase and access form the lookup key and the other fields are the answer. The table has 18
// rows for 16 cases because calendar and location take two each. A new case needs its own row, or
// rowFor() falls back to the camera row.
struct KindRow {
    Case kindCase;
    int access;  // -1: the case has none
    const char* debugName;
    TranslatableName name;
    const char* symbolName;
    const char* code;
};

// One row per kind and access, in declaration order. The English names are the
// translation keys (context "PermissionsKit").
constexpr std::array<KindRow, 18> kKinds{{
    {Case::camera, -1, "Camera", QT_TRANSLATE_NOOP3("PermissionsKit", "Camera", "permission camera name"), "camera", "camera"},
    {Case::notification, -1, "Notification", QT_TRANSLATE_NOOP3("PermissionsKit", "Notifications", "permission notification name"), "message.badge", "notification"},
    {Case::photoLibrary, -1, "Photo Library", QT_TRANSLATE_NOOP3("PermissionsKit", "Photo Library", "permission photoLibrary name"), "photo", "photoLibrary"},
    {Case::microphone, -1, "Microphone", QT_TRANSLATE_NOOP3("PermissionsKit", "Microphone", "permission microphone name"), "mic", "microphone"},
    {Case::calendar, 0, "Calendar", QT_TRANSLATE_NOOP3("PermissionsKit", "Calendar", "permission calendar name"), "calendar", "calendar.full"},
    {Case::calendar, 1, "Calendar Only Write", QT_TRANSLATE_NOOP3("PermissionsKit", "Calendar", "permission calendar name"), "calendar", "calendar.write"},
    {Case::contacts, -1, "Contacts", QT_TRANSLATE_NOOP3("PermissionsKit", "Contacts", "permission contacts name"), "person", "contacts"},
    {Case::reminders, -1, "Reminders", QT_TRANSLATE_NOOP3("PermissionsKit", "Reminders", "permission reminders name"), "note", "reminders"},
    {Case::speech, -1, "Speech", QT_TRANSLATE_NOOP3("PermissionsKit", "Speech Recognition", "permission speech name"), "bubble.left.and.text.bubble.right", "speech"},
    {Case::location, 0, "Location When Use", QT_TRANSLATE_NOOP3("PermissionsKit", "Location When In Use", "permission location when in use name"), "location", "location.whenInUse"},
    {Case::location, 1, "Location Always", QT_TRANSLATE_NOOP3("PermissionsKit", "Location Always", "permission location always name"), "location", "location.always"},
    {Case::motion, -1, "Motion", QT_TRANSLATE_NOOP3("PermissionsKit", "Motion", "permission motion name"), "figure.walk.motion", "motion"},
    {Case::mediaLibrary, -1, "Media Library", QT_TRANSLATE_NOOP3("PermissionsKit", "Media Library", "permission media library name"), "music.note.tv", "mediaLibrary"},
    {Case::bluetooth, -1, "Bluetooth", QT_TRANSLATE_NOOP3("PermissionsKit", "Bluetooth", "permission bluetooth name"), "antenna.radiowaves.left.and.right", "bluetooth"},
    {Case::tracking, -1, "Tracking", QT_TRANSLATE_NOOP3("PermissionsKit", "Tracking", "permission tracking name"), "hand.raised", "tracking"},
    {Case::faceID, -1, "FaceID", QT_TRANSLATE_NOOP3("PermissionsKit", "Face ID", "permission faceid name"), "faceid", "faceID"},
    {Case::siri, -1, "Siri", QT_TRANSLATE_NOOP3("PermissionsKit", "Siri", "permission siri name"), "mic.circle.fill", "siri"},
    {Case::health, -1, "Health", QT_TRANSLATE_NOOP3("PermissionsKit", "Health", "permission health name"), "figure", "health"},
}};

// Returns the first row that fits. A row with access -1 fits its case whatever access is passed,
// while calendar and location rows need the exact one: calendar with access 1 passes over
// "calendar.full" and yields "calendar.write".
const KindRow& rowFor(Case kindCase, int access) {
    for (const KindRow& row : kKinds) {
        if (row.kindCase == kindCase && (row.access == access || row.access < 0))
            return row;
    }
    return kKinds.front();  // unreachable: every case has a row
}

// Indexed by the numeric value of Status, so the order must follow that enum.
constexpr std::array<const char*, 4> kStatusDescriptions{"authorized", "denied", "not determined", "not supported"};

}  // namespace

// Hides the -1 marker from callers: a camera kind gives nothing, calendar with write access gives
// 1.
std::optional<int> Permission::Kind::accessPosition() const {
    if (m_access < 0)
        return std::nullopt;
    return m_access;
}

QString Permission::Kind::debugName() const {
    return QString::fromLatin1(rowFor(m_case, m_access).debugName);
}

QString Permission::Kind::localizationKey() const {
    // The translators' comment doubles as the string-table key, so editing it in the table changes
    // this result too.
    return QString::fromLatin1(rowFor(m_case, m_access).name.comment);
}

QString Permission::Kind::englishName() const {
    return QString::fromLatin1(rowFor(m_case, m_access).name.source);
}

QString Permission::Kind::localizedName() const {
    const KindRow& row = rowFor(m_case, m_access);
    // Has to come before translate(), which returns the English source when it finds no
    // translation.
    PermissionsKit::ensureTranslations();
    return QCoreApplication::translate("PermissionsKit", row.name.source, row.name.comment);
}

QString Permission::Kind::symbolName() const {
    return QString::fromLatin1(rowFor(m_case, m_access).symbolName);
}

QString Permission::Kind::code() const {
    return QString::fromLatin1(rowFor(m_case, m_access).code);
}

std::size_t Permission::Kind::hash() const {
    std::size_t seed = std::hash<int>()(position());
    // Mixing in the access lets the two calendar kinds, both at position 4, hash differently.
    // Kinds without an access hash by position alone. Equality compares the same two fields, so
    // equal kinds get equal hashes.
    if (m_access >= 0)
        seed ^= std::hash<int>()(m_access) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::shared_ptr<Permission> Permission::camera() {
    return std::make_shared<CameraPermission>();
}

std::shared_ptr<Permission> Permission::microphone() {
    return std::make_shared<MicrophonePermission>();
}

std::shared_ptr<Permission> Permission::photoLibrary() {
    return std::make_shared<PhotoLibraryPermission>();
}

std::optional<Permission::Status> Permission::statusFromRawValue(int rawValue) {
    // The cast below does not check its input, so the range is tested first: 2 becomes
    // notDetermined, 4 gives nothing. The upper bound must grow with the enum.
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<Status>(rawValue);
}

QString Permission::description(Status status) {
    // at() throws for a value outside the table instead of reading past its end.
    return QString::fromLatin1(kStatusDescriptions.at(static_cast<std::size_t>(status)));
}

void Permission::openSettingPage() {
    // The platform belongs to the GUI thread, so both the check and the opening wait for the
    // posted call. What counts is whether a page is available then, not when this method was
    // called.
    MainThread::post([] {
        PermissionPlatform& platform = PermissionPlatform::shared();
        if (!platform.canOpenSettingsPage())
            return;
        platform.openSettingsPage();
    });
}

}  // namespace lumo

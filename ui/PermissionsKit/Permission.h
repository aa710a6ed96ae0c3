#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

// A permission a screen may have to ask for: what kind it is, its current
// status, the key of its usage text, its names, and operations to ask for it
// or to send the user to the application's settings.
//
// Permission objects hold no state: every status answer is read from the
// PermissionPlatform at the moment it is asked, so two objects of one kind
// are interchangeable, and they are equal and hash alike by kind. The
// concrete kinds (CameraPermission, MicrophonePermission,
// PhotoLibraryPermission) supply kind(), status(), usageDescriptionKey() and
// request(); opening the settings page needs no object at all.
class Permission {
public:
    // Raw values as stored and compared; fromRawValue() rejects others.
    enum class Status {
        authorized = 0,
        denied = 1,
        notDetermined = 2,
        notSupported = 3,
    };

    enum class CalendarAccess { full = 0, write = 1 };
    enum class LocationAccess { whenInUse = 0, always = 1 };

    // What a permission is about. Two cases carry an access: calendar and
    // location. The position of a case is its place in the declaration order.
    class Kind {
    public:
        enum class Case {
            camera = 0,
            notification,
            photoLibrary,
            microphone,
            calendar,
            contacts,
            reminders,
            speech,
            location,
            motion,
            mediaLibrary,
            bluetooth,
            tracking,
            faceID,
            siri,
            health,
        };
        static constexpr int kCaseCount = 16;

        static Kind camera() { return Kind(Case::camera); }
        static Kind notification() { return Kind(Case::notification); }
        static Kind photoLibrary() { return Kind(Case::photoLibrary); }
        static Kind microphone() { return Kind(Case::microphone); }
        static Kind calendar(CalendarAccess access) { return Kind(Case::calendar, static_cast<int>(access)); }
        static Kind contacts() { return Kind(Case::contacts); }
        static Kind reminders() { return Kind(Case::reminders); }
        static Kind speech() { return Kind(Case::speech); }
        static Kind location(LocationAccess access) { return Kind(Case::location, static_cast<int>(access)); }
        static Kind motion() { return Kind(Case::motion); }
        static Kind mediaLibrary() { return Kind(Case::mediaLibrary); }
        static Kind bluetooth() { return Kind(Case::bluetooth); }
        static Kind tracking() { return Kind(Case::tracking); }
        static Kind faceID() { return Kind(Case::faceID); }
        static Kind siri() { return Kind(Case::siri); }
        static Kind health() { return Kind(Case::health); }

        Case kindCase() const { return m_case; }
        int position() const { return static_cast<int>(m_case); }
        // The access position for calendar and location; nothing for the others.
        std::optional<int> accessPosition() const;

        // "Camera", "Calendar Only Write", "Location When Use" ...
        QString debugName() const;
        // The name shown to people, in the user's language.
        QString localizedName() const;
        // The kind's string-table key ("permission camera name"); the two
        // calendar accesses share one key.
        QString localizationKey() const;
        // The English text of that key, which is also its translation key.
        QString englishName() const;
        // The symbol image for the kind ("camera", "mic", "photo" ...).
        QString symbolName() const;
        // A short code for the kind ("camera", "calendar.write" ...), used to
        // name rows in views and tests; never translated.
        QString code() const;

        std::size_t hash() const;
        bool operator==(const Kind& other) const = default;

    private:
        explicit Kind(Case kindCase, int access = -1) : m_case(kindCase), m_access(access) {}

        Case m_case;
        int m_access;  // -1 for the cases without an access
    };

    Permission() = default;
    virtual ~Permission() = default;

    // Factories of the concrete kinds.
    static std::shared_ptr<Permission> camera();
    static std::shared_ptr<Permission> microphone();
    static std::shared_ptr<Permission> photoLibrary();

    static std::optional<Status> statusFromRawValue(int rawValue);
    // "authorized", "denied", "not determined", "not supported".
    static QString description(Status status);

    bool authorized() const { return status() == Status::authorized; }
    bool denied() const { return status() == Status::denied; }
    bool notDetermined() const { return status() == Status::notDetermined; }
    QString debugName() const { return kind().debugName(); }
    QString localizedName() const { return kind().localizedName(); }
    bool isSupported() const { return true; }

    // Sends the user to the application's settings page. Returns at once; the
    // page opens later from the GUI thread, and only when the application has
    // one (PermissionPlatform::canOpenSettingsPage()). Callable from any thread.
    static void openSettingPage();

    virtual Kind kind() const = 0;
    virtual Status status() const = 0;
    // The key of the usage text in the application's info dictionary.
    virtual std::optional<QString> usageDescriptionKey() const = 0;
    // Asks the platform for the permission. `completion` runs exactly once, on
    // the GUI thread, after the platform has answered; read status() then.
    virtual void request(std::function<void()> completion) = 0;

    bool operator==(const Permission& other) const { return kind() == other.kind(); }
};

struct PermissionKindHash {
    std::size_t operator()(const Permission::Kind& kind) const { return kind.hash(); }
};

}  // namespace lumo

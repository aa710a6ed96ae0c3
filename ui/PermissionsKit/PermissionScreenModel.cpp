/*
 * Drives the permission screen: it turns the statuses of a permission list into rows and chooses
 * between the normal and the denied texts. refresh() is the centre, reached when the list, the
 * icon action or the usage text provider is set, when the platform reports a change and when the
 * application becomes active. activate() opens the settings page or starts a request sequence,
 * which m_run holds until finishRun() clears it from the event loop.
 */
#include "PermissionsKit/PermissionScreenModel.h"

#include "PermissionsKit/CameraPermission.h"
#include "PermissionsKit/MicrophonePermission.h"
#include "PermissionsKit/PermissionPlatform.h"
#include "PermissionsKit/PermissionRequestSequence.h"
#include "PermissionsKit/PhotoLibraryPermission.h"

#include "files/Bundle.h"

#include <QGuiApplication>
#include <QPointer>

#include <unordered_set>

namespace lumo {
namespace {

// The application's information values (Info.json, through foundation's Bundle).
QVariant bundleInfoValue(const QString& key) {
    // An absent key becomes an invalid QVariant, which refresh() treats as no usage text.
    return Bundle::infoValue(key).value_or(QVariant());
}

}  // namespace

PermissionScreenModel::PermissionScreenModel(QObject* parent)
    : QObject(parent), m_usageTextProvider(bundleInfoValue), m_rows(new PermissionListModel(this)) {
    connect(&PermissionPlatform::shared(), &PermissionPlatform::statusesChanged, this, &PermissionScreenModel::refresh);
    // The cast gives null under a plain QCoreApplication, which has no application state to
    // follow.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Statuses may have changed while the user was elsewhere, so they are read again on
            // return.
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

PermissionScreenModel::~PermissionScreenModel() = default;

// Builds a permission for the three kinds that have a class here. Other codes give null, even
// those of a known kind such as "calendar.full".
std::shared_ptr<Permission> PermissionScreenModel::permissionForCode(const QString& code) {
    if (code == Permission::Kind::camera().code())
        return std::make_shared<CameraPermission>();
    if (code == Permission::Kind::microphone().code())
        return std::make_shared<MicrophonePermission>();
    if (code == Permission::Kind::photoLibrary().code())
        return std::make_shared<PhotoLibraryPermission>();
    return nullptr;
}

// Generates a setter that ignores an unchanged text. statusesChanged() goes out as well because
// shownTitle(), shownDesc() and shownButtonText() pick from these members.
#define LUMO_TEXT_SETTER(setter, member)               \
    void PermissionScreenModel::setter(const QString& text) { \
        if (text == member)                             \
            return;                                     \
        member = text;                                  \
        emit textsChanged();                            \
        emit statusesChanged();                         \
    }
LUMO_TEXT_SETTER(setTitle, m_title)
LUMO_TEXT_SETTER(setDeniedTitle, m_deniedTitle)
LUMO_TEXT_SETTER(setDesc, m_desc)
LUMO_TEXT_SETTER(setDeniedDesc, m_deniedDesc)
LUMO_TEXT_SETTER(setButtonText, m_buttonText)
LUMO_TEXT_SETTER(setDeniedButtonText, m_deniedButtonText)
#undef LUMO_TEXT_SETTER

void PermissionScreenModel::setBackgroundColor(const QColor& color) {
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    emit colorsChanged();
}

void PermissionScreenModel::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    emit colorsChanged();
}

void PermissionScreenModel::setPermissions(std::vector<std::shared_ptr<Permission>> permissions) {
    // Dropping null entries here lets the loops over m_permissions dereference without a check.
    std::erase(permissions, nullptr);
    m_permissions = std::move(permissions);
    emit permissionsChanged();
    refresh();
}

QStringList PermissionScreenModel::permissionCodes() const {
    QStringList codes;
    for (const std::shared_ptr<Permission>& permission : m_permissions)
        codes << permission->kind().code();
    return codes;
}

void PermissionScreenModel::setPermissionCodes(const QStringList& codes) {
    if (codes == permissionCodes())
        return;
    std::vector<std::shared_ptr<Permission>> permissions;
    for (const QString& code : codes) {
        // Codes without a class are left out, while order and repeats are kept: "camera", "siri",
        // "camera" stores two camera permissions.
        if (std::shared_ptr<Permission> permission = permissionForCode(code))
            permissions.push_back(std::move(permission));
    }
    setPermissions(std::move(permissions));
}

void PermissionScreenModel::setIconAction(IconAction action) {
    m_iconAction = std::move(action);
    refresh();
}

void PermissionScreenModel::setUsageTextProvider(UsageTextProvider provider) {
    m_usageTextProvider = std::move(provider);
    refresh();
}

bool PermissionScreenModel::anyDenied() const {
    for (const std::shared_ptr<Permission>& permission : m_permissions) {
        if (permission->denied())
            return true;
    }
    return false;
}

// An empty list counts as authorized, so a run over no permissions ends with completed(true).
bool PermissionScreenModel::allAuthorized() const {
    for (const std::shared_ptr<Permission>& permission : m_permissions) {
        if (!permission->authorized())
            return false;
    }
    return true;
}

QString PermissionScreenModel::shownTitle() const {
    return anyDenied() ? m_deniedTitle : m_title;
}

QString PermissionScreenModel::shownDesc() const {
    return anyDenied() ? m_deniedDesc : m_desc;
}

QString PermissionScreenModel::shownButtonText() const {
    return anyDenied() ? m_deniedButtonText : m_buttonText;
}

void PermissionScreenModel::refresh() {
    std::vector<PermissionListModel::Row> rows;
    // Rows are identified by kind: a kind listed twice shows once.
    std::unordered_set<Permission::Kind, PermissionKindHash> shown;
    for (const std::shared_ptr<Permission>& permission : m_permissions) {
        const Permission::Kind kind = permission->kind();
        // The authorized test comes first, so only kinds that get a row enter the set; insert()
        // reports false for a kind already in it.
        if (permission->authorized() || !shown.insert(kind).second)
            continue;
        PermissionListModel::Row row;
        row.code = kind.code();
        row.name = permission->localizedName();
        // The icon action may decline a kind by returning nothing, and the kind's own symbol is
        // used then.
        std::optional<QString> symbol = m_iconAction ? m_iconAction(kind) : std::nullopt;
        row.symbolName = symbol ? *symbol : kind.symbolName();
        if (const std::optional<QString> key = permission->usageDescriptionKey(); key && m_usageTextProvider) {
            const QVariant value = m_usageTextProvider(*key);
            // Only a value stored as a string counts; a number or an absent key leaves
            // hasUsageText false.
            if (value.typeId() == QMetaType::QString) {
                row.usageText = value.toString();
                row.hasUsageText = true;
            }
        }
        rows.push_back(std::move(row));
    }
    m_rows->setRows(std::move(rows));
    m_lastAnyDenied = anyDenied();
    // Emitted even when the rows stayed the same: a permission going from not determined to denied
    // keeps an identical row but switches the shown texts.
    emit statusesChanged();
}

bool PermissionScreenModel::activate() {
    // A single denied permission sends the user to the settings, even if others could still be
    // requested.
    if (anyDenied()) {
        Permission::openSettingPage();
        return false;
    }
    // A run is still going, so a second tap starts nothing.
    if (m_run)
        return false;
    // Pending completions keep the sequence alive and it can outlive this model; the guard turns
    // null when the model is destroyed.
    QPointer<PermissionScreenModel> guard(this);
    std::vector<std::shared_ptr<Permission>> permissions = m_permissions;
    m_run = PermissionRequestSequence::start(std::move(permissions), [guard] {
        if (guard)
            guard->finishRun();
    });
    emit busyChanged();
    return true;
}

void PermissionScreenModel::finishRun() {
    // Called from inside start() for an empty list, before m_run is set:
    // defer so the run is always over when completed() is seen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signals, so a slot on busyChanged() or completed() can call
            // activate() and start a new run. refresh() also comes first, so the rows are current
            // by then.
            m_run.reset();
            refresh();
            emit busyChanged();
            emit completed(allAuthorized());
        },
        Qt::QueuedConnection);
}

}  // namespace lumo

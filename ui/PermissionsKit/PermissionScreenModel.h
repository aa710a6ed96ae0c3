#pragma once

#include "PermissionsKit/Permission.h"
#include "PermissionsKit/PermissionListModel.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

class PermissionRequestSequence;

// The model of the permission request screen (LumoPermissionUI.qml): the
// caller's texts, colours and permissions, the rows still to grant, and the
// button's action.
//
// While no listed permission is denied the screen shows (title, desc,
// buttonText) and the button asks for every listed permission in turn, then
// emits completed(allAuthorized). Once one is denied it shows (deniedTitle,
// deniedDesc, deniedButtonText) and the button opens the settings page.
// One request run at a time: a tap while a run is busy does nothing, and each
// run completes exactly once. Statuses are read again after every request,
// when the platform reports a change and when the application becomes active.
class PermissionScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textsChanged)
    Q_PROPERTY(QString deniedTitle READ deniedTitle WRITE setDeniedTitle NOTIFY textsChanged)
    Q_PROPERTY(QString desc READ desc WRITE setDesc NOTIFY textsChanged)
    Q_PROPERTY(QString deniedDesc READ deniedDesc WRITE setDeniedDesc NOTIFY textsChanged)
    Q_PROPERTY(QString buttonText READ buttonText WRITE setButtonText NOTIFY textsChanged)
    Q_PROPERTY(QString deniedButtonText READ deniedButtonText WRITE setDeniedButtonText NOTIFY textsChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY colorsChanged)
    // The permissions by kind code, in request order: "camera", "microphone",
    // "photoLibrary" (the kinds with a concrete permission).
    Q_PROPERTY(QStringList permissionCodes READ permissionCodes WRITE setPermissionCodes NOTIFY permissionsChanged)
    Q_PROPERTY(bool anyDenied READ anyDenied NOTIFY statusesChanged)
    Q_PROPERTY(bool allAuthorized READ allAuthorized NOTIFY statusesChanged)
    // The texts of the triple anyDenied chooses.
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY statusesChanged)
    Q_PROPERTY(QString shownDesc READ shownDesc NOTIFY statusesChanged)
    Q_PROPERTY(QString shownButtonText READ shownButtonText NOTIFY statusesChanged)
    Q_PROPERTY(lumo::PermissionListModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    using IconAction = std::function<std::optional<QString>(const Permission::Kind&)>;
    using UsageTextProvider = std::function<QVariant(const QString& key)>;

    explicit PermissionScreenModel(QObject* parent = nullptr);
    ~PermissionScreenModel() override;

    // The permission for a kind code, or nullptr for a code without one.
    static std::shared_ptr<Permission> permissionForCode(const QString& code);

    QString title() const { return m_title; }
    void setTitle(const QString& text);
    QString deniedTitle() const { return m_deniedTitle; }
    void setDeniedTitle(const QString& text);
    QString desc() const { return m_desc; }
    void setDesc(const QString& text);
    QString deniedDesc() const { return m_deniedDesc; }
    void setDeniedDesc(const QString& text);
    QString buttonText() const { return m_buttonText; }
    void setButtonText(const QString& text);
    QString deniedButtonText() const { return m_deniedButtonText; }
    void setDeniedButtonText(const QString& text);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);

    const std::vector<std::shared_ptr<Permission>>& permissions() const { return m_permissions; }
    void setPermissions(std::vector<std::shared_ptr<Permission>> permissions);
    QStringList permissionCodes() const;
    void setPermissionCodes(const QStringList& codes);

    // Gives a row's icon symbol for a kind; nothing means the kind's own.
    void setIconAction(IconAction action);
    // Where usage texts come from; the application's information values
    // (Bundle::infoValue) by default.
    void setUsageTextProvider(UsageTextProvider provider);

    // Read from the permissions at each call.
    bool anyDenied() const;
    bool allAuthorized() const;
    QString shownTitle() const;
    QString shownDesc() const;
    QString shownButtonText() const;
    PermissionListModel* rows() const { return m_rows; }
    bool busy() const { return static_cast<bool>(m_run); }

    // The button. Opens the settings page when a permission is denied;
    // otherwise starts a request run unless one is busy. Returns whether a
    // run started.
    Q_INVOKABLE bool activate();
    // Reads the statuses again and updates rows and texts.
    Q_INVOKABLE void refresh();

signals:
    void textsChanged();
    void colorsChanged();
    void permissionsChanged();
    void statusesChanged();
    void busyChanged();
    // Once per request run, after the last request: whether every listed
    // permission is then authorized.
    void completed(bool allAuthorized);

private:
    void finishRun();

    QString m_title;
    QString m_deniedTitle;
    QString m_desc;
    QString m_deniedDesc;
    QString m_buttonText;
    QString m_deniedButtonText;
    QColor m_backgroundColor = Qt::black;
    QColor m_textColor = Qt::white;
    std::vector<std::shared_ptr<Permission>> m_permissions;
    IconAction m_iconAction;
    UsageTextProvider m_usageTextProvider;
    PermissionListModel* m_rows;
    std::shared_ptr<PermissionRequestSequence> m_run;
    bool m_lastAnyDenied = false;
};

}  // namespace lumo

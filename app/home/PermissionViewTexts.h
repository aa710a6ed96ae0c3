#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The permission overlay's texts from the application's string table,
// resolved when the object is made: the request form's (title, desc,
// buttonText) and the denied form's. A key without a translation shows
// the key itself.
class PermissionViewTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title CONSTANT)
    Q_PROPERTY(QString deniedTitle MEMBER m_deniedTitle CONSTANT)
    Q_PROPERTY(QString desc MEMBER m_desc CONSTANT)
    Q_PROPERTY(QString deniedDesc MEMBER m_deniedDesc CONSTANT)
    Q_PROPERTY(QString buttonText MEMBER m_buttonText CONSTANT)
    Q_PROPERTY(QString deniedButtonText MEMBER m_deniedButtonText CONSTANT)
    Q_PROPERTY(QString closeText MEMBER m_closeText CONSTANT)
public:
    explicit PermissionViewTexts(QObject* parent = nullptr);

private:
    QString m_title;
    QString m_deniedTitle;
    QString m_desc;
    QString m_deniedDesc;
    QString m_buttonText;
    QString m_deniedButtonText;
    QString m_closeText;
};

}  // namespace lumo

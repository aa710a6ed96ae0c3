#pragma once

#include "system/AppConfiguration.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

class SystemServices;

// The about screen: the application's name, "Version <v> (Build <b>)" and
// "Release Date: <date>" from the information dictionary (both lines only
// when the short version and the build number are texts), and the companion
// player of "More By Us", whose store page it opens.
class AboutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString applicationName READ applicationName CONSTANT)
    Q_PROPERTY(bool showsVersion READ showsVersion CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString releaseDateLine READ releaseDateLine CONSTANT)
    Q_PROPERTY(QString moreByUsTitle READ moreByUsTitle CONSTANT)
    Q_PROPERTY(QString companionName READ companionName CONSTANT)
    Q_PROPERTY(QString companionDescription READ companionDescription CONSTANT)
    Q_PROPERTY(QString companionIcon READ companionIcon CONSTANT)
public:
    AboutModel(std::optional<QVariantMap> info, AppConfiguration configuration, SystemServices& services,
               QObject* parent = nullptr);

    QString applicationName() const;
    bool showsVersion() const;
    // Empty when not shown.
    QString versionLine() const;
    QString releaseDateLine() const;
    QString moreByUsTitle() const;
    QString companionName() const { return m_configuration.companionName; }
    QString companionDescription() const;
    QString companionIcon() const { return m_configuration.companionIcon; }

    // Opens the companion's store page, or says in a notice that no program
    // opens it.
    Q_INVOKABLE void openCompanionPage();

signals:
    // A message that stays until the user dismisses it.
    void notice(const QString& text);

private:
    std::optional<QString> infoText(const QString& key) const;

    std::optional<QVariantMap> m_info;
    AppConfiguration m_configuration;
    SystemServices& m_services;
};

}  // namespace lumo

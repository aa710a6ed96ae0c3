/*
 * Builds the about screen's texts from an optional information dictionary and the configuration,
 * and opens the companion's page through the system services. The services are held by reference
 * and must outlive the model.
 */
#include "about/AboutModel.h"

#include "files/Bundle.h"
#include "system/SystemServices.h"
#include "vocabulary/Localized.h"

namespace lumo {

AboutModel::AboutModel(std::optional<QVariantMap> info, AppConfiguration configuration, SystemServices& services,
                       QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_configuration(std::move(configuration)), m_services(services) {}

// Accepts only values stored as strings. A number 12 would convert to "12" through toString(), but
// the type check turns it into no value.
std::optional<QString> AboutModel::infoText(const QString& key) const {
    const std::optional<QVariant> value = Bundle::infoValue(m_info, key);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

QString AboutModel::applicationName() const {
    return localized("StereoShooter");
}

bool AboutModel::showsVersion() const {
    return infoText(QStringLiteral("CFBundleShortVersionString")) && infoText(QStringLiteral("CFBundleVersion"));
}

QString AboutModel::versionLine() const {
    // This guard is what makes dereferencing both optionals below valid.
    if (!showsVersion())
        return {};
    return localized("Version %1 (Build %2)")
        .arg(*infoText(QStringLiteral("CFBundleShortVersionString")), *infoText(QStringLiteral("CFBundleVersion")));
}

// Depends on the version texts, not on the date: with both present and no "BuildDate" the line is
// "Release Date: " with nothing after it.
QString AboutModel::releaseDateLine() const {
    if (!showsVersion())
        return {};
    // "Release Date" is an argument of the line, not part of its key: it stays untranslated.
    return QStringLiteral("Release Date") + QStringLiteral(": ") +
           infoText(QStringLiteral("BuildDate")).value_or(QString());
}

QString AboutModel::moreByUsTitle() const {
    return localized("More By Us");
}

QString AboutModel::companionDescription() const {
    return localized("2D/3D/Spatial/Immersive Video Player");
}

void AboutModel::openCompanionPage() {
    const QUrl url = m_configuration.companionStoreUrl();
    if (url.isEmpty())
        return;
    // An empty string from the services means success; other text goes to the user unchanged.
    if (const QString failure = m_services.openAddress(url); !failure.isEmpty())
        emit notice(failure);
}

}  // namespace lumo

#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace lumo {

// A folder of resources that ships with the program under a fixed name
// ("<package>_<module>.bundle"). The build compiles each bundle in as Qt
// resources; a bundle copied beside the executable also serves.
//
// A bundle is looked up once, in the candidate folders in this order: the
// compiled-in resources (":/"), the shared data folder of the installation
// ("<executable dir>/../share/lumo-stereo-shooter"), and the executable's own
// folder. The first folder holding "<name>.bundle/Info.json" wins.
class ResourceBundle {
public:
    // The bundle of that name (without ".bundle"); a bundle that cannot be found
    // is a packaging fault: the process ends with "unable to find bundle named"
    // and the name.
    static ResourceBundle require(const QString& name);

    // The lookup on its own, over explicit candidate folders.
    static std::optional<ResourceBundle> locate(const QString& name, const QStringList& candidateFolders);
    static QStringList defaultCandidateFolders();

    const QString& name() const { return m_name; }
    // The bundle's folder, e.g. ":/DesignSystem_DesignSystem.bundle".
    const QString& path() const { return m_path; }

    // The file "<resource>.<extension>" in the bundle (extension may be empty),
    // or nothing when the bundle has no such file.
    std::optional<QString> pathForResource(const QString& resource, const QString& extension) const;
    // As a URL the QML engine and Qt's file classes accept ("qrc:" for
    // compiled-in resources).
    std::optional<QUrl> urlForResource(const QString& resource, const QString& extension) const;

private:
    ResourceBundle(QString name, QString path);

    QString m_name;
    QString m_path;
};

}  // namespace lumo

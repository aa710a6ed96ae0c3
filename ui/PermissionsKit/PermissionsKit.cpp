/*
 * Looks up the kit's resource bundle and installs its translator, each at most once per process,
 * with the outcome kept in function-local statics. The translation step takes its directory from
 * the bundle, so it forces the bundle lookup first.
 */
#include "PermissionsKit/PermissionsKit.h"

#include <QCoreApplication>
#include <QTranslator>

#include <mutex>

namespace lumo {

const ResourceBundle& PermissionsKit::resourceBundle() {
    static const ResourceBundle bundle = ResourceBundle::require(QStringLiteral("LumoPermissionUI_PermissionsKit"));
    return bundle;
}

bool PermissionsKit::ensureTranslations(const QLocale& locale) {
    static std::once_flag once;
    static bool installed = false;
    // The first call settles the answer, so the application object must exist by then; later calls
    // ignore their locale.
    std::call_once(once, [&locale] {
        const ResourceBundle& bundle = resourceBundle();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        auto* translator = new QTranslator(application);
        if (translator->load(locale, QStringLiteral("permissionskit"), QStringLiteral("_"), bundle.path() + QStringLiteral("/i18n"))) {
            installed = QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    });
    return installed;
}

}  // namespace lumo

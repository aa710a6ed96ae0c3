#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace lumo {

// The application's info dictionary (version, usage descriptions such as
// "NSCameraUsageDescription" ...). Unless the application sets one, it is
// read once from the compiled-in ":/Info.json" (empty when there is none).
class InfoDictionary {
public:
    static QVariant value(const QString& key);
    // Replaces the whole dictionary (the application at start-up, tests).
    static void setMain(QVariantMap values);
    static QVariantMap main();
};

}  // namespace lumo

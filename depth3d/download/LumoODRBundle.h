#pragma once

#include "download/OnDemandResourceBundle.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumo {

// What to fetch: a tag, the bundle holding its resources (none: the
// application's), and the resources expected under it, by full name.
struct LumoODRBundle {
    QString tag;
    std::optional<OnDemandResourceBundle> bundle;
    QStringList fileNames;
};

}  // namespace lumo

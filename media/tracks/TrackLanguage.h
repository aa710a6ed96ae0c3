#pragma once

#include "movie/Asset.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace lumo {

// The name of a track's language in the interface language (the default
// QLocale), through ICU: Qt names languages in English only. Nothing when the
// track names no language or no name is known for its code.
std::optional<QString> trackLanguageName(const AssetTrack& track);

// The same for a language code as a file tags it ("fra", "fre", "fr"),
// named in `displayLocale`'s language.
std::optional<QString> languageName(const QString& languageCode, const QLocale& displayLocale = QLocale());

}  // namespace lumo

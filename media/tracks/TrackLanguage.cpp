/*
 * Resolves a language code to a readable name: Qt turns the code into a language and that into one
 * standard code, which ICU then names in the display language. A step that finds nothing ends the
 * search with nullopt.
 */
#include "tracks/TrackLanguage.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace lumo {

std::optional<QString> trackLanguageName(const AssetTrack& track) {
    if (track.languageCode.empty())
        return std::nullopt;
    return languageName(QString::fromStdString(track.languageCode));
}

std::optional<QString> languageName(const QString& languageCode, const QLocale& displayLocale) {
    const QString code = languageCode.trimmed();
    // "und" is the ISO 639 code for an undetermined language.
    if (code.isEmpty() || code == QLatin1String("und"))
        return std::nullopt;
    // Qt maps two- and three-letter codes (terminological and bibliographic) to one language.
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return std::nullopt;
    // Variants meet in one code here: "fra" and "fre" both become "fr".
    const QString languageTag = QLocale::languageToCode(language, QLocale::ISO639Part1 | QLocale::ISO639Part2 |
                                                                      QLocale::ISO639Part3);
    const icu::Locale subject(languageTag.toStdString().c_str());
    // Only the display locale's language is passed on, without its script or territory.
    const icu::Locale display(QLocale::languageToCode(displayLocale.language()).toStdString().c_str());
    icu::UnicodeString name;
    subject.getDisplayLanguage(display, name);
    if (name.isEmpty())
        return std::nullopt;
    // ICU's buffer need not end in a null, so the length is passed along.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.getBuffer()), name.length());
    // ICU answers the code itself when it knows no name for it.
    if (text == languageTag)
        return std::nullopt;
    return text;
}

}  // namespace lumo

#pragma once

#include <QFont>
#include <QLocale>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The library's font presets. A preset takes a size in points and returns a
// font of that size times the screen factor (ScreenMetrics). The house face
// (Poppins) is used for the languages it covers (language codes starting with
// en, fr, es, it, de, pt, ro) when its files are installed; otherwise, and for
// every other language, the system face of the same weight. Sizes are pixel
// sizes: one point of the design is one device-independent pixel.
class FontDefine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr const char* kHouseFamily = "Poppins";

    using QObject::QObject;

    static QFont regularPreset(double size, double screenHeight, const QLocale& locale = QLocale());
    static QFont semiboldPreset(double size, double screenHeight, const QLocale& locale = QLocale());

    // Whether the locale's language is one the house face is used for.
    static bool languageUsesHouseFace(const QLocale& locale);
    // The family for a locale: the house face when the language uses it and it
    // is installed, else the system face.
    static QString family(const QLocale& locale);
    static QString systemFamily();

    // For QML: the presets at the given window height.
    Q_INVOKABLE static QFont regular(double size, double screenHeight) { return regularPreset(size, screenHeight); }
    Q_INVOKABLE static QFont semibold(double size, double screenHeight) { return semiboldPreset(size, screenHeight); }

private:
    static QFont preset(double size, double screenHeight, QFont::Weight weight, const QLocale& locale);
};

}  // namespace lumo

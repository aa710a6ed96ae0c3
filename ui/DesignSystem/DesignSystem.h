#pragma once

#include "DesignSystem/DesignColorTable.h"
#include "DesignSystem/DesignFontTable.h"
#include "controls/ResourceBundle.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The design system as QML sees it: one singleton whose constant properties
// are the colour and font tokens (DesignSystem.yellowDark,
// DesignSystem.headline), backed by the tables of DesignTokens. C++ reads the
// same values through the static getters (DesignSystem::yellowDark()).
// Each token is built once, on first use, and shared.
class DesignSystem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define LUMO_DECLARE_COLOR(name, ...)                \
    Q_PROPERTY(QColor name READ name CONSTANT FINAL) \
public:                                              \
    static QColor name();                            \
                                                     \
private:
    LUMO_DESIGN_COLORS(LUMO_DECLARE_COLOR, LUMO_DECLARE_COLOR)
#undef LUMO_DECLARE_COLOR

#define LUMO_DECLARE_FONT(name, ...)                \
    Q_PROPERTY(QFont name READ name CONSTANT FINAL) \
public:                                             \
    static QFont name();                            \
                                                    \
private:
    LUMO_DESIGN_FONTS(LUMO_DECLARE_FONT)
#undef LUMO_DECLARE_FONT

public:
    using QObject::QObject;

    // The design system's bundle ("DesignSystem_DesignSystem"), looked up once;
    // a missing bundle ends the process.
    static const ResourceBundle& resourceBundle();

    // Whether the bundle holds a PDF image of that name.
    Q_INVOKABLE static bool hasImage(const QString& name);
};

}  // namespace lumo

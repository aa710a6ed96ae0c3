/*
 * Builds lists of preview configurations and draws one configuration to an image. The lists start
 * from devices, and previewColorSchemes() repeats a list for each scheme by extending the ids.
 * render() creates the component's root inside a window of its own, sets colours and scheme before
 * creation completes, waits until the window is exposed and grabs it. It handles application
 * events while it waits, so other code can run during the call.
 */
#include "preview/ViewPreview.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlEngine>

#include <memory>

namespace lumo {
namespace {

constexpr QSizeF kReferenceScreen(390, 844);
constexpr int kExposeTimeoutMs = 5000;

PreviewConfiguration onDevice(Devices device) {
    return PreviewConfiguration{device, rawValue(device), std::nullopt, rawValue(device)};
}

void setPaletteColor(QObject* palette, const char* role, const QColor& color) {
    if (palette) {
        palette->setProperty(role, color);
    }
}

}  // namespace

QList<PreviewConfiguration> ViewPreview::preview(Devices device) {
    return {onDevice(device)};
}

QList<PreviewConfiguration> ViewPreview::preview(const QList<Devices>& devices) {
    QList<PreviewConfiguration> previews;
    for (Devices device : devices) {
        previews.append(onDevice(device));
    }
    return previews;
}

QList<PreviewConfiguration> ViewPreview::previewDefaultDevices() {
    return preview(QList<Devices>{Devices::iPhone14Pro, Devices::iPadmini});
}

// The scheme is the outer loop: previews A and B come out as A light, B light, A dark, B dark. An
// id "iPad mini" becomes "iPad mini/light" and "iPad mini/dark"; an empty id becomes just "light"
// or "dark", without the slash.
QList<PreviewConfiguration> ViewPreview::previewColorSchemes(const QList<PreviewConfiguration>& previews) {
    QList<PreviewConfiguration> schemed;
    for (PreviewColorScheme scheme : {PreviewColorScheme::light, PreviewColorScheme::dark}) {
        // Taken by value, so that the caller's list stays as it is and the dark pass starts from
        // the original id, not from one ending in "/light".
        for (PreviewConfiguration configuration : previews) {
            configuration.colorScheme = scheme;
            configuration.id = configuration.id.isEmpty() ? schemeName(scheme)
                                                          : configuration.id + u'/' + schemeName(scheme);
            schemed.append(configuration);
        }
    }
    return schemed;
}

QList<PreviewConfiguration> ViewPreview::previewAllDevicesAndSchemes() {
    return previewColorSchemes(preview(allDevices()));
}

QString ViewPreview::schemeName(PreviewColorScheme scheme) {
    return scheme == PreviewColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

QColor ViewPreview::backgroundColor(PreviewColorScheme scheme) {
    return scheme == PreviewColorScheme::dark ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ViewPreview::textColor(PreviewColorScheme scheme) {
    return scheme == PreviewColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QSizeF ViewPreview::screenSize(const PreviewConfiguration& configuration) {
    return configuration.device ? lumo::screenSize(*configuration.device) : kReferenceScreen;
}

QImage ViewPreview::render(QQmlComponent& component, const PreviewConfiguration& configuration) {
    if (!component.isReady()) {
        return {};
    }
    QQuickWindow window;
    const QSize size = screenSize(configuration).toSize();
    window.resize(size);
    window.setTitle(configuration.displayName);
    if (configuration.colorScheme) {
        const PreviewColorScheme scheme = *configuration.colorScheme;
        window.setColor(backgroundColor(scheme));
        // The palette is reached as a plain object through the property system; when it is null,
        // setPaletteColor() does nothing and only the window's colour is set.
        auto* palette = window.property("palette").value<QObject*>();
        for (const char* role : {"window", "base", "button"}) {
            setPaletteColor(palette, role, backgroundColor(scheme));
        }
        for (const char* role : {"windowText", "text", "buttonText"}) {
            setPaletteColor(palette, role, textColor(scheme));
        }
    }
    QQmlContext* context = component.creationContext();
    // A component without a creation context of its own is created in the engine's root context.
    if (!context && component.engine()) {
        context = component.engine()->rootContext();
    }
    if (!context) {
        return {};
    }
    // beginCreate() holds back completion until completeCreate(), which leaves room to set the
    // scheme and the parent first. Declared after the window, the object is also destroyed before
    // it on every return.
    std::unique_ptr<QObject> object(component.beginCreate(context));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        if (object) {
            // A creation that has begun must be completed even when the root is not an item and is
            // thrown away.
            component.completeCreate();
        }
        return {};
    }
    if (configuration.colorScheme && item->metaObject()->indexOfProperty("colorScheme") >= 0) {
        item->setProperty("colorScheme", schemeName(*configuration.colorScheme));
    }
    item->setParentItem(window.contentItem());
    component.completeCreate();
    // Set after completion, so that the screen size replaces the size the component gave itself.
    item->setSize(size);
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Exposure arrives as an event, so events must be handled here for the loop to end early;
    // after 5 seconds the result is a null image.
    while (!window.isExposed() && waited.elapsed() < kExposeTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!window.isExposed()) {
        return {};
    }
    QImage image = window.grabWindow();
    object.reset();
    // The grab is in device pixels: at a ratio of 2, a 393 x 852 window gives 786 x 1704, which is
    // brought back to 393 x 852.
    return image.scaled(size);
}

}  // namespace lumo

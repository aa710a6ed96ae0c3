#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class SettingsViewModel;

// What every settings screen does with the record besides editing it: save
// it again when the screen goes away and when the application goes to the
// background. Becoming active or inactive saves nothing.
class SettingsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A base of the settings screens' models.")
public:
    explicit SettingsPage(SettingsViewModel& holder, QObject* parent = nullptr);

    SettingsViewModel& holder() const { return m_holder; }

    // The screen was removed from view.
    Q_INVOKABLE void disappeared();
    // The application's state changed (a Qt::ApplicationState): hidden or
    // suspended saves; active runs becameActive().
    Q_INVOKABLE void applicationStateChanged(int state);

protected:
    virtual void becameActive() {}

private:
    void save();
    SettingsViewModel& m_holder;
};

}  // namespace lumo

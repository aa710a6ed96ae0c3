#pragma once

#include <QObject>

#include <functional>

namespace lumo {

// Catches the volume keys application-wide, on the GUI thread: while
// installed, each press of Key_VolumeUp or Key_VolumeDown (auto-repeats
// included) calls the handler once with +1 or −1, and the keys go no further.
class VolumeKeyFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int direction)>;

    explicit VolumeKeyFilter(Handler handler, QObject* parent = nullptr);
    ~VolumeKeyFilter() override;

    // Installs on the application object (nothing without one).
    void install();
    void uninstall();
    bool isInstalled() const { return m_installed; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
    bool m_installed = false;
};

}  // namespace lumo

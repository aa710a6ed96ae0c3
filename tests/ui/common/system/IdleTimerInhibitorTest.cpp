// The idle timer's switch against a screen saver of the test's own on a
// private session bus: one inhibition while the flag is set, released with
// its own cookie, also when the flag is cleared before the cookie came.

#include "system/IdleTimerInhibitor.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace lumo {
namespace {

// org.freedesktop.ScreenSaver as the session offers it, counting the calls.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibitions;  // "application|reason"
    QList<uint> releases;
    uint nextCookie = 41;

public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        inhibitions << application + u'|' + reason;
        return ++nextCookie;
    }
    void UnInhibit(uint cookie) { releases << cookie; }
};

// A session bus of the test's own: the inhibitor's session connection is
// made on first use from DBUS_SESSION_BUS_ADDRESS, which this sets first.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        if (!m_process.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    ~PrivateSessionBus() {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

TEST(IdleTimerInhibitorTest, InhibitsOnceAndReleasesItsOwnCookie) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fakeScreenSaver"));
    ASSERT_TRUE(service.isConnected());
    FakeScreenSaver saver;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    // Set twice: one inhibition.
    IdleTimerInhibitor::setIdleTimerDisabled(true);
    IdleTimerInhibitor::setIdleTimerDisabled(true);
    EXPECT_TRUE(IdleTimerInhibitor::isIdleTimerDisabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saver.inhibitions.isEmpty(); }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(saver.inhibitions.size(), 1);
    EXPECT_TRUE(saver.inhibitions[0].endsWith(u"|A conversion screen is shown"));
    EXPECT_TRUE(saver.releases.isEmpty());

    IdleTimerInhibitor::setIdleTimerDisabled(false);
    EXPECT_FALSE(IdleTimerInhibitor::isIdleTimerDisabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saver.releases.isEmpty(); }, 5000));
    EXPECT_EQ(saver.releases, QList<uint>{42});

    // Cleared before the cookie arrives: released as soon as it does.
    IdleTimerInhibitor::setIdleTimerDisabled(true);
    IdleTimerInhibitor::setIdleTimerDisabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saver.releases.size() == 2; }, 5000));
    EXPECT_EQ(saver.inhibitions.size(), 2);
    EXPECT_EQ(saver.releases, (QList<uint>{42, 43}));

    service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fakeScreenSaver"));
}

}  // namespace
}  // namespace lumo

#include "IdleTimerInhibitorTest.moc"

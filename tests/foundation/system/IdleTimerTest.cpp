#include "system/IdleTimer.h"

#include "support/HangBound.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>

namespace lumo {
namespace {

// The desktop's screen saver: hands out cookies and counts what it is asked.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The counters are atomic because the slots write them on the service thread while the test
    // reads them on its own.
    std::atomic<int> inhibits{0};
    std::atomic<int> releases{0};
    std::atomic<uint> lastReleased{0};
public slots:
    uint Inhibit(const QString& applicationName, const QString& reason) {
        (void)applicationName;
        (void)reason;
        // The count is raised first, so the first cookie is 41 and the second 42; neither can be
        // mistaken for the count itself.
        return 40 + static_cast<uint>(++inhibits);
    }
    void UnInhibit(uint cookie) {
        // Stored before the counter goes up, so whoever sees the new count also sees the cookie
        // that belongs to it.
        lastReleased = cookie;
        ++releases;
    }
};

// A private session bus for one test; the screen saver, when wanted, answers
// on its own connection and thread so that the blocking calls get answers.
class PrivateBus {
public:
    // Each failure leaves m_address empty, which ok() reports; the tests have to check it before
    // using the bus.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // `--nofork` keeps the daemon as the direct child, so that terminate() reaches it;
        // `--print-address=1` sends the address to standard output, where the loop below reads it.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(test::kHangMs))
            return;
        while (m_address.isEmpty() && m_daemon.waitForReadyRead(test::kHangMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // The order counts: the service thread has ended before the saver is deleted, so no slot can
    // still be running on it, and the daemon goes last, after both connections are dropped.
    ~PrivateBus() {
        if (m_thread.isRunning()) {
            m_thread.quit();
            m_thread.wait();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("idle-timer-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("idle-timer-client"));
        delete m_saver;
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    bool ok() const { return !m_address.isEmpty(); }
    FakeScreenSaver* offerScreenSaver() {
        m_saver = new FakeScreenSaver;
        m_thread.start();
        // Done before the object is registered, so calls arrive on that thread. A QObject with a
        // parent could not be moved, hence none is given, and the destructor deletes it.
        m_saver->moveToThread(&m_thread);
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("idle-timer-service"));
        service.registerObject(QString::fromLatin1(IdleTimer::kPath), m_saver, QDBusConnection::ExportAllSlots);
        // The name is taken last: a client that finds the service also finds the object behind it.
        service.registerService(QString::fromLatin1(IdleTimer::kService));
        return m_saver;
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(m_address, QStringLiteral("idle-timer-client")); }

private:
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    FakeScreenSaver* m_saver = nullptr;
};

class IdleTimerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives, which here is beyond this function.
        static int argc = 1;
        static char name[] = "idle_timer_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

TEST_F(IdleTimerTest, TakesOneInhibitionWhileOffAndReleasesItsOwnCookie) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon could not start";
    FakeScreenSaver* saver = bus.offerScreenSaver();
    {
        IdleTimer timer(bus.client(), QStringLiteral("Lumo"));
        timer.setIdleTimerDisabled(true);
        // Repeating the request must not ask the screen saver again: the count stays 1, and a
        // single release is enough.
        timer.setIdleTimerDisabled(true);
        EXPECT_TRUE(timer.isInhibiting());
        EXPECT_EQ(saver->inhibits, 1);
        timer.setIdleTimerDisabled(false);
        EXPECT_FALSE(timer.isInhibiting());
        EXPECT_EQ(saver->releases, 1);
        // 40 plus the first request: the cookie handed out is the one given back.
        EXPECT_EQ(saver->lastReleased, 41u);

        // Off again when the screen goes: the object's end releases it.
        timer.setIdleTimerDisabled(true);
        EXPECT_EQ(saver->inhibits, 2);
        EXPECT_TRUE(IdleTimer::isAnyIdleTimerDisabled());
    }
    EXPECT_FALSE(IdleTimer::isAnyIdleTimerDisabled());
    EXPECT_EQ(saver->releases, 2);
    EXPECT_EQ(saver->lastReleased, 42u);
}

// Where the desktop offers nothing the switch still answers and nothing fails.
TEST_F(IdleTimerTest, WithoutTheServiceOrTheBusNothingHappens) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon could not start";
    // The bus runs, but offerScreenSaver() was not called, so nobody owns the service name.
    IdleTimer noService(bus.client());
    noService.setIdleTimerDisabled(true);
    // The switch remembers what was asked for, while isInhibiting() tells whether the desktop
    // granted it; the two differ here.
    EXPECT_TRUE(noService.isIdleTimerDisabled());
    EXPECT_FALSE(noService.isInhibiting());
    noService.setIdleTimerDisabled(false);

    IdleTimer noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                  QStringLiteral("idle-timer-nowhere")));
    noBus.setIdleTimerDisabled(true);
    EXPECT_TRUE(noBus.isIdleTimerDisabled());
    EXPECT_FALSE(noBus.isInhibiting());
    QDBusConnection::disconnectFromBus(QStringLiteral("idle-timer-nowhere"));
}

}  // namespace
}  // namespace lumo

#include "IdleTimerTest.moc"

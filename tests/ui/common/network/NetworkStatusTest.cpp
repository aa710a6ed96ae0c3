// Network status: reports hop to the GUI thread's loop, only changes notify,
// and each view's modifier has its own status and monitor.

#include "network/NetworkChangeModifier.h"
#include "network/NetworkStatus.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkInformation>
#include <QSignalSpy>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

namespace lumo {
namespace {

// A monitor the test drives by emitting pathUpdated() itself.
class DrivenMonitor : public NetworkPathMonitor {
public:
    // Counting the calls instead of watching anything keeps the machine's real network out of
    // these tests, and lets one check that building a status starts its monitor exactly once.
    void start() override { ++starts; }
    int starts = 0;
};

// The caller of the factory gets ownership; made keeps only a raw pointer, so that the test can
// emit through a monitor it does not own. An entry may dangle once the status that owns the
// monitor has replaced it or is gone. The vector is captured by pointer and must outlive the
// factory.
NetworkStatus::MonitorFactory drivenMonitors(std::vector<DrivenMonitor*>* made) {
    return [made]() -> std::unique_ptr<NetworkPathMonitor> {
        auto monitor = std::make_unique<DrivenMonitor>();
        made->push_back(monitor.get());
        return monitor;
    };
}

// Reports are queued, so a test has to run the event loop before it reads the result. The second
// pass gives a turn to whatever the first one left in the queue.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(NetworkStatus, ReportsArriveThroughTheEventLoopAndOnlyChangesNotify) {
    std::vector<DrivenMonitor*> monitors;
    NetworkStatus status(drivenMonitors(&monitors));
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0]->starts, 1);
    EXPECT_FALSE(status.isConnected());
    // Attached after construction, so the counts below come from the reports alone.
    QSignalSpy changes(&status, &NetworkStatus::isConnectedChanged);

    emit monitors[0]->pathUpdated(true);
    // Emitting returns before the loop has run. A status that took the value straight from the
    // signal would already read true here.
    EXPECT_FALSE(status.isConnected()) << "written before the hop to the GUI loop";
    settle();
    EXPECT_TRUE(status.isConnected());
    // Both repeats are delivered by the settle, yet the count stays at 1 because the value was
    // already true. The later false brings it to 2.
    emit monitors[0]->pathUpdated(true);
    emit monitors[0]->pathUpdated(true);
    settle();
    EXPECT_EQ(changes.count(), 1);
    emit monitors[0]->pathUpdated(false);
    settle();
    EXPECT_FALSE(status.isConnected());
    EXPECT_EQ(changes.count(), 2);
}

TEST(NetworkStatus, RestartingReplacesTheMonitorAndLateReportsAreDropped) {
    std::vector<DrivenMonitor*> monitors;
    auto status = std::make_unique<NetworkStatus>(drivenMonitors(&monitors));
    // The constructor has already made monitors[0], so this second start makes monitors[1]. From
    // here the first pointer is not used again, as its owner has let go of it.
    status->startMonitoring();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(status->monitor(), monitors[1]);
    emit monitors[1]->pathUpdated(true);
    settle();
    EXPECT_TRUE(status->isConnected());

    // A report queued just before the status goes is dropped, not delivered
    // to a dead object.
    emit monitors[1]->pathUpdated(false);
    // The order matters: destroying the status before the loop runs leaves the false report with
    // no receiver. Nothing is checked afterwards; the test passes by getting through the settle.
    status.reset();
    settle();
}

TEST(NetworkChangeModifier, ActionRunsOnEveryChangeOnly) {
    struct Case {
        const char* name;
        std::vector<bool> reports;
        std::vector<bool> actions;
    };
    // A status starts out as not connected, so a first report of false is no change and runs
    // nothing. In the last row true, true, false, false, false, true shrinks to true, false, true.
    const Case cases[] = {
        {"online at start", {true}, {true}},
        {"offline at start", {false}, {}},
        {"airplane mode and back", {true, false, true}, {true, false, true}},
        {"repeated reports", {true, true, false, false, false, true}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DrivenMonitor*> monitors;
        std::vector<bool> actions;
        // The action writes to a vector captured by reference, which is why that vector is
        // declared before the modifier and so is destroyed after it.
        NetworkChangeModifier modifier(drivenMonitors(&monitors), [&actions](bool connected) { actions.push_back(connected); });
        QSignalSpy signalled(&modifier, &NetworkChangeModifier::networkStatusChanged);
        ASSERT_EQ(monitors.size(), 1u);
        for (bool report : c.reports) {
            emit monitors[0]->pathUpdated(report);
            // Settling inside the loop delivers one report before the next is sent, so the
            // recorded actions follow the reports step by step.
            settle();
        }
        EXPECT_EQ(actions, c.actions);
        // The signal and the action must agree in number. The cast avoids comparing the spy's
        // signed count with an unsigned size.
        EXPECT_EQ(signalled.count(), static_cast<qsizetype>(c.actions.size()));
    }
}

TEST(NetworkChangeModifier, EachViewOwnsItsStatusAndMonitor) {
    std::vector<DrivenMonitor*> monitors;
    std::vector<bool> first;
    std::vector<bool> second;
    // Both factories append to the same vector, so construction order decides the owner:
    // monitors[0] belongs to a and monitors[1] to b.
    NetworkChangeModifier a(drivenMonitors(&monitors), [&first](bool v) { first.push_back(v); });
    NetworkChangeModifier b(drivenMonitors(&monitors), [&second](bool v) { second.push_back(v); });
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_NE(a.networkStatus(), b.networkStatus());
    emit monitors[0]->pathUpdated(true);
    settle();
    EXPECT_EQ(first, std::vector<bool>{true});
    // Only a's monitor has reported. If the two shared a status or a monitor, the second list
    // would hold a value as well.
    EXPECT_TRUE(second.empty());
}

// What the system says, asked without the monitor: Qt's network
// information where its backend runs, else the kernel's interface list.
bool systemHasUsablePath(bool viaNetworkInformation) {
    // Pass true only when the monitor says it uses network information, since the instance is used
    // here without a null check. Reachability values other than the three listed, such as Unknown
    // and Disconnected, count as no path.
    if (viaNetworkInformation) {
        const QNetworkInformation::Reachability reachability = QNetworkInformation::instance()->reachability();
        return reachability == QNetworkInformation::Reachability::Local ||
               reachability == QNetworkInformation::Reachability::Site ||
               reachability == QNetworkInformation::Reachability::Online;
    }
    ifaddrs* list = nullptr;
    // A failed call gives no list to free and is taken as having no path.
    if (getifaddrs(&list) != 0)
        return false;
    bool usable = false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        const bool hasAddress =
            entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6);
        // Loopback is up and running even on a machine that is offline, so counting it would make
        // the answer true nearly everywhere.
        if (hasAddress && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK))
            usable = true;
    }
    freeifaddrs(list);
    return usable;
}

TEST(NetworkStatus, SystemMonitorReportsWhatTheSystemKnows) {
    NetworkStatus status;
    ASSERT_NE(status.monitor(), nullptr);
    QSignalSpy reports(status.monitor(), &NetworkPathMonitor::pathUpdated);
    // The first report comes through the event loop soon after the start.
    QElapsedTimer timer;
    timer.start();
    // The loop ends at the first report or at the time limit. Each pass is given at most about 20
    // ms, so both conditions are looked at again often.
    while (reports.isEmpty() && timer.elapsed() < test::kHangMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(reports.isEmpty()) << "no first report";
    settle();
    // The monitor is asked which source it uses, and the same one is consulted here, because the
    // two sources may disagree on one machine.
    const bool expected = systemHasUsablePath(status.monitor()->usesNetworkInformation());
    EXPECT_EQ(reports.constFirst().at(0).toBool(), expected);
    EXPECT_EQ(status.isConnected(), expected);
}

}  // namespace
}  // namespace lumo

// The default output's volume through libpulse, against a private server:
// read, set, and every change seen by the other clients.
#include "sound/PulseSinkVolume.h"
#include "support/HangBound.h"
#include "support/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lumo {
namespace {

using namespace std::chrono_literals;

// The changes one client saw, waited for from the test's thread.
class ChangeLog {
public:
    PulseSinkVolume::ChangeHandler handler() {
        return [this](float newVolume, float oldVolume) {
            std::lock_guard lock(m_mutex);
            m_changes.emplace_back(newVolume, oldVolume);
            m_changed.notify_all();
        };
    }
    // The changes once there are `count`, or whatever came before the wait
    // took the server for hung.
    std::vector<std::pair<float, float>> waitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, test::kHang, [&] { return m_changes.size() >= count; });
        return m_changes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<float, float>> m_changes;
};

using Changes = std::vector<std::pair<float, float>>;

TEST(PulseSinkVolumeTest, NoServerMeansNoConnection) {
    test::TemporaryDirectory folder;
    const std::string previous = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    setenv("PULSE_SERVER", ("unix:" + folder.file("none")).c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(PulseSinkVolume::connect(500ms), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    if (previous.empty())
        unsetenv("PULSE_SERVER");
    else
        setenv("PULSE_SERVER", previous.c_str(), 1);
}

TEST(PulseSinkVolumeTest, ReadsSetsAndSeesOtherClientsChanges) {
    test::PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << server.problem();

    std::unique_ptr<PulseSinkVolume> shutter = PulseSinkVolume::connect(test::kHang);
    std::unique_ptr<PulseSinkVolume> desktop = PulseSinkVolume::connect(test::kHang);
    ASSERT_NE(shutter, nullptr);
    ASSERT_NE(desktop, nullptr);
    EXPECT_FLOAT_EQ(shutter->volume(), 1.0f);
    ChangeLog shutterSaw;
    shutter->setChangeHandler(shutterSaw.handler());

    // Another client turns the volume down one step.
    desktop->setVolume(0.9375f);
    EXPECT_EQ(shutterSaw.waitFor(1), (Changes{{0.9375f, 1.0f}}));

    // What this client sets reads back exactly, although the server rounds
    // 0.05 to a step of 1/65536: the others see the server's step.
    shutter->setVolume(0.05f);
    EXPECT_EQ(shutterSaw.waitFor(2), (Changes{{0.9375f, 1.0f}, {0.05f, 0.9375f}}));
    // (The server may fold changes that follow each other closely into one
    // report, so the other client is only asked where it ends.)
    const auto deadline = std::chrono::steady_clock::now() + test::kHang;
    while (std::fabs(desktop->volume() - 0.05f) > 1.0f / 65536 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_NEAR(desktop->volume(), 0.05f, 1.0f / 65536);
    EXPECT_NE(desktop->volume(), 0.05f);
    EXPECT_FLOAT_EQ(shutter->volume(), 0.05f);

    // Out of range asks for the nearest end.
    shutter->setVolume(1.5f);
    EXPECT_EQ(shutterSaw.waitFor(3).back(), (std::pair<float, float>{1.0f, 0.05f}));
}

}  // namespace
}  // namespace lumo

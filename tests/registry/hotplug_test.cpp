/*
 * Checks that entries appearing in and vanishing from the port directory reach a registered
 * callback as arrival and removal codes, and that unregistering stops them. The fixture points
 * QUORVEL_PORT_DIR at a temporary directory before registering. Its callback appends each code to
 * a shared list and quits the Qt loop, so a test changes the directory, pumps the loop and
 * compares the list.
 */
#include "platform/hotplug.h"

#include <stdlib.h>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "registry_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using registry_test::TempDir;

class Hotplug : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QUORVEL_PORT_DIR", ports.path().c_str(), 1);
        ASSERT_TRUE(monitor.Register([this](unsigned code) {
            events.push_back(code);
            loop.quit();
        }));
    }
    void TearDown() override { unsetenv("QUORVEL_PORT_DIR"); }

    // Runs the event loop until an event came or waitMs passed.
    void Pump(int waitMs = 2000) {
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    TempDir ports{"hotplug"};
    TempDir elsewhere{"hotplug-src"};
    HotplugMonitor monitor;
    QEventLoop loop;
    std::vector<unsigned> events;
};

TEST_F(Hotplug, PortEntriesComingAndGoingAreArrivalsAndRemovals) {
    fs::create_symlink("/dev/null", ports.path() / "COM3");
    Pump();
    ASSERT_EQ(events, std::vector<unsigned>{kDeviceArrival});

    fs::remove(ports.path() / "COM3");
    Pump();
    ASSERT_EQ(events, (std::vector<unsigned>{kDeviceArrival, kDeviceRemoveComplete}));

    // Published by renaming into the directory, and taken away the same way.
    fs::create_symlink("/dev/null", elsewhere.path() / "COM4");
    // A rename cannot cross file systems, so both temporary directories must lie on the same one.
    fs::rename(elsewhere.path() / "COM4", ports.path() / "COM4");
    Pump();
    fs::rename(ports.path() / "COM4", elsewhere.path() / "COM4");
    Pump();
    EXPECT_EQ(events, (std::vector<unsigned>{kDeviceArrival, kDeviceRemoveComplete, kDeviceArrival,
                                             kDeviceRemoveComplete}));
}

TEST_F(Hotplug, NothingIsDeliveredAfterUnregistering) {
    monitor.Unregister();
    EXPECT_FALSE(monitor.IsRegistered());
    fs::create_symlink("/dev/null", ports.path() / "COM5");
    // No event is expected to end the loop, so a passing run waits the full 200 ms.
    Pump(200);
    EXPECT_TRUE(events.empty());
}

TEST_F(Hotplug, ACallbackMayUnregisterWhileEventsArePending) {
    // Takes the place of the callback from SetUp; were both called, the arrival would be listed
    // twice.
    monitor.Register([this](unsigned code) {
        events.push_back(code);
        monitor.Unregister();
        loop.quit();
    });
    // Two different events in one batch: only the first may be delivered.
    fs::create_symlink("/dev/null", ports.path() / "COM6");
    fs::remove(ports.path() / "COM6");
    Pump();
    // The first pump ended at the arrival, so this one gives a stray removal time to show up.
    Pump(200);
    EXPECT_EQ(events, std::vector<unsigned>{kDeviceArrival});
}

}  // namespace
}  // namespace quorvel

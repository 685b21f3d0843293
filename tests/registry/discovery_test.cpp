// Discovery of USB instruments against kestiv-sim in a port directory, and of network
// instruments in connection slots played by loopback peers.
#include "link/discovery.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../link/link_fixtures.h"
#include "fake_serial_line.h"
#include "instrument_support.h"
#include "link/device_db.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "protocol/command_set.h"
#include "registry_support.h"
#include "sim_client.h"

// How gtest shows an entry: {bNetwork,nNameIndex,nPortOrSlot}.
void PrintTo(const InstrumentEntry& e, std::ostream* os) {
    *os << "{" << e.bNetwork << "," << e.nNameIndex << "," << e.nPortOrSlot << "}";
}

namespace {

using registry_test::ReadFileBytes;
using registry_test::Repeats;
using registry_test::TempDir;

const std::string kSerialQuery = cmd::SerialNumberQuery(false);

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetLinkGlobals();
        m_table.LoadDevicesDB();
        g_pDeviceTable = &m_table;
        g_pInstrumentLink = &m_link;
    }
    void TearDown() override {
        g_pInstrumentLink = nullptr;
        g_pDeviceTable = nullptr;
        unsetenv("QUORVEL_PORT_DIR");
    }

    // A simulator whose port directory is the system's set of USB ports.
    std::unique_ptr<kestiv_sim::SimProcess> StartSim(const std::vector<std::string>& args) {
        auto sim = std::make_unique<kestiv_sim::SimProcess>(args);
        setenv("QUORVEL_PORT_DIR", sim->PortDir().c_str(), 1);
        return sim;
    }

    TempDir m_dir{"discovery"};
    std::string m_dbPath = m_dir / "DevicesDB.str";
    DeviceTable m_table{m_dbPath};
    linktest::RecordingUi m_ui;
    CInstrumentLink m_link{LinkSettings{}};
    std::vector<InstrumentEntry> m_list{{1, 2, 3}};  // anything from an earlier discovery
};

TEST_F(Discovery, OnlyPortNamesOfComAndDigitsAreAskedAndListed) {
    auto sim = StartSim({"--usb", "COM3:SN3", "--usb", "com12:SN12", "--usb", "COM:SNA", "--usb",
                         "COM1A:SNB", "--usb", "LPT1:SNC"});
    ASSERT_EQ(EnumerateInstruments(m_list), 1);

    // Name order puts COM3 before com12; each new serial number got a record, in that order.
    EXPECT_EQ(m_list, (std::vector<InstrumentEntry>{{0, 0, 3}, {0, 1, 12}}));
    EXPECT_STREQ(m_table.m_devices[0].szSerial, "SN3");
    EXPECT_STREQ(m_table.m_devices[1].szName, "SN12");
    EXPECT_EQ(ReadFileBytes(m_dbPath).size(), 4u + 2 * 60);
    for (const char* skipped : {"COM", "COM1A", "LPT1"}) {
        EXPECT_EQ(sim->Received(skipped), "") << skipped;
    }
    ASSERT_TRUE(sim->WaitReceived("COM3", kSerialQuery.size(), 2000));
    EXPECT_GE(Repeats(sim->Received("COM3"), kSerialQuery), 1);
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_FALSE(g_bPortOpen);

    // Known instruments keep their records.
    m_table.FindOrAdd("OTHER");
    ASSERT_EQ(EnumerateInstruments(m_list), 1);
    EXPECT_EQ(m_list, (std::vector<InstrumentEntry>{{0, 0, 3}, {0, 1, 12}}));
    EXPECT_EQ(m_table.m_nDeviceCount, 3);
}

// Discovery in virtual time, where the questions each port hears are exact: up to three serial
// number queries a port, each of four attempts in which the link asks up to five times.
class DiscoveryOnLines : public Discovery {
protected:
    void TearDown() override {
        m_link.ClosePort();  // before its instrument goes
        Discovery::TearDown();
    }

    fakeline::FakePorts m_ports;
};

TEST_F(DiscoveryOnLines, AnInstrumentAnsweringOnlyTheThirdQueryIsListedAndASilentOneIsNot) {
    // The 41st question is the first of the third query.
    fakeline::FakeDevice& late = m_ports.Add(
        "COM5", fakeline::AnswerFrom(41, kSerialQuery, cmd::EncodeSerialNumber("LATE")));
    fakeline::FakeDevice& silent = m_ports.Add("COM6");

    ASSERT_EQ(EnumerateInstruments(m_list), 1);
    EXPECT_EQ(m_list, (std::vector<InstrumentEntry>{{0, 0, 5}}));
    EXPECT_STREQ(m_table.m_devices[0].szSerial, "LATE");
    EXPECT_EQ(late.CountOnly(kSerialQuery), 41);
    EXPECT_EQ(silent.CountOnly(kSerialQuery), 3 * 4 * 5);
    EXPECT_EQ(silent.Opens(), 3 * 4);
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_EQ(m_table.m_nDeviceCount, 1);
}

// A listed instrument that falls silent is still plugged in: a rebuild asks its port once (four
// attempts of up to five questions) and keeps it listed under its serial number, and a rebuild
// for a network change asks no USB port at all. A silent port never listed stays unlisted.
TEST_F(DiscoveryOnLines, AListedPortThatFallsSilentIsAskedOnceAndStaysListed) {
    fakeline::FakeDevice& listed =
        m_ports.Add("COM5", fakeline::AnswerEvery(cmd::EncodeSerialNumber("KV-1")));
    fakeline::FakeDevice& never = m_ports.Add("COM6");
    ASSERT_EQ(EnumerateInstruments(m_list), 1);
    ASSERT_EQ(m_list, (std::vector<InstrumentEntry>{{0, 0, 5}}));

    listed.SetScript({});
    const struct {
        Rebuild what;
        int listedAsked;
        int neverAsked;
    } rebuilds[] = {
        {Rebuild::kEverything, 4 * 5, 3 * 4 * 5},
        {Rebuild::kNetwork, 0, 0},
        {Rebuild::kEverything, 4 * 5, 3 * 4 * 5},
    };
    for (const auto& r : rebuilds) {
        SCOPED_TRACE(static_cast<int>(r.what));
        const int listedBefore = listed.CountOnly(kSerialQuery);
        const int neverBefore = never.CountOnly(kSerialQuery);
        ASSERT_EQ(EnumerateInstruments(m_list, r.what), 1);
        EXPECT_EQ(m_list, (std::vector<InstrumentEntry>{{0, 0, 5}}));
        EXPECT_EQ(listed.CountOnly(kSerialQuery) - listedBefore, r.listedAsked);
        EXPECT_EQ(never.CountOnly(kSerialQuery) - neverBefore, r.neverAsked);
    }

    // Once its port is gone it is gone from the list, also in a rebuild for a network change.
    std::filesystem::remove(m_ports.Dir() + "/COM5");
    ASSERT_EQ(EnumerateInstruments(m_list, Rebuild::kNetwork), 1);
    EXPECT_TRUE(m_list.empty());
    EXPECT_TRUE(m_ui.boxes.empty());
}

// A port whose device is gone is tried as often as ever, but the operator hears of it once per
// rebuild, not once per attempt; the next rebuild tells again.
TEST_F(DiscoveryOnLines, APortThatCannotBeOpenedIsToldOncePerRebuild) {
    fakeline::FakeDevice& gone = m_ports.Add("COM4");
    gone.FailOpens(quorvel::OpenFailure::kNotFound);
    m_ports.Add("COM8").FailOpens(quorvel::OpenFailure::kNotFound);
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        m_ui.boxes.clear();
        ASSERT_EQ(EnumerateInstruments(m_list), 1);
        EXPECT_TRUE(m_list.empty());
        ASSERT_EQ(m_ui.boxes.size(), 2u);  // one for each port
        for (const auto& box : m_ui.boxes) {
            EXPECT_EQ(box.text.rfind("Port no longer available", 0), 0u) << box.text;
        }
    }
    // Outside discovery every failure is told, as before.
    m_ui.boxes.clear();
    EXPECT_EQ(m_link.OpenPort(4), 1000);
    EXPECT_EQ(m_link.OpenPort(4), 1000);
    EXPECT_EQ(m_ui.boxes.size(), 2u);
}

TEST_F(DiscoveryOnLines, PortsAreAskedInNameOrderAndOnlyComPortsAre) {
    const std::string reply = cmd::EncodeSerialNumber("SN");
    fakeline::FakeDevice& com12 = m_ports.Add("com12", fakeline::AnswerEvery(reply));
    fakeline::FakeDevice& com3 = m_ports.Add("COM3", fakeline::AnswerEvery(reply, 7));
    std::vector<fakeline::FakeDevice*> skipped;
    for (const char* name : {"COM", "COM1A", "LPT1", "COM0"}) {
        skipped.push_back(&m_ports.Add(name, fakeline::AnswerEvery(reply)));
    }

    ASSERT_EQ(EnumerateInstruments(m_list), 1);
    // One name record for both: the same serial number.
    EXPECT_EQ(m_list, (std::vector<InstrumentEntry>{{0, 0, 3}, {0, 0, 12}}));
    ASSERT_EQ(com3.Writes().size(), 1u);
    ASSERT_EQ(com12.Writes().size(), 1u);
    EXPECT_EQ(com3.Writes()[0].atMs, 0);
    EXPECT_EQ(com12.Writes()[0].atMs, 7);
    for (const fakeline::FakeDevice* device : skipped) {
        EXPECT_EQ(device->Opens(), 0);
    }
}

TEST_F(Discovery, NothingAttachedGivesAnEmptyListAndNoDeviceListGivesFailure) {
    auto sim = StartSim({});
    EXPECT_EQ(EnumerateInstruments(m_list), 1);
    EXPECT_TRUE(m_list.empty());

    m_list = {{0, 0, 1}};
    setenv("QUORVEL_PORT_DIR", (m_dir / "no-such-dir").c_str(), 1);
    EXPECT_EQ(EnumerateInstruments(m_list), 0);
    EXPECT_TRUE(m_list.empty());
    EXPECT_TRUE(m_ui.boxes.empty());
}

class NetworkDiscovery : public Discovery {
protected:
    void SetUp() override {
        Discovery::SetUp();
        setenv("QUORVEL_PORT_DIR", m_ports.path().c_str(), 1);  // no USB instruments
    }

    TempDir m_ports{"discovery-ports"};
};

TEST_F(NetworkDiscovery, SlotsInUseAreVisitedInOrderUntilAllConnectionsAreListed) {
    auto answer = [](const char* serial) {
        return linktest::AnswerEach(cmd::SerialNumberQuery(true),
                                    cmd::EncodeSerialNumber(serial, 30));
    };
    linktest::LoopbackSlot first(m_link, 0, answer("NET-A"));
    linktest::LoopbackSlot fifth(m_link, 5, answer("NET-B"));
    // In use but beyond the count of connections: discovery has stopped before it.
    linktest::LoopbackSlot beyond(m_link, 9, answer("NET-C"));
    m_link.m_bNetwork = 0;
    m_link.m_nConnections = 2;

    ASSERT_EQ(EnumerateInstruments(m_list), 1);
    // Network instruments get records in memory only (after the file's 255).
    EXPECT_EQ(m_list, (std::vector<InstrumentEntry>{{1, kDeviceTableSize, 0},
                                                    {1, kDeviceTableSize + 1, 5}}));
    EXPECT_EQ(first.Received(), cmd::SerialNumberQuery(true));
    EXPECT_EQ(beyond.Received(), "");
    EXPECT_FALSE(g_bLinkError.load());
    EXPECT_EQ(m_link.m_nConnections.load(), 2);
}

}  // namespace

// One instrument on two links, instruments that fall silent or go: what stays current, what is
// polled, and what the operator is told. The listener runs: a private network namespace.

#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "connection/connection_page.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/reading_freshness.h"
#include "readings/feed.h"

namespace apptest {
namespace {

constexpr int kPeerMs = 15000;

const std::string kUsbSerialQuery("\x24\x0d", 2);
const std::string kReadingsPoll("\x27\x0d", 2);

std::size_t Count(const std::string& bytes, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find(what); at != std::string::npos;
         at = bytes.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// What one side of an instrument received since its log was last cleared.
std::string ReceivedOn(kestiv_sim::SimProcess& sim, const std::string& id, char side) {
    std::string bytes;
    for (const kestiv_sim::RxChunk& chunk : sim.ReceivedChunks(id)) {
        if (chunk.side == side) {
            bytes += chunk.bytes;
        }
    }
    return bytes;
}

int EntriesWithSerial(const std::string& serial) {
    return static_cast<int>(std::count_if(
        g_instruments.begin(), g_instruments.end(),
        [&](const InstrumentEntry& e) { return RecordSerial(e.nNameIndex) == serial; }));
}

// KV-1 on USB COM3 and, with its Wi-Fi side on, over the network; KV-2 over Wi-Fi only.
class TwoLinks : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Work().Write("WifiSettings.txt", kLanWifiSettings);
        StartSim({"--multicast", "--usb", "COM3:KV-1"});
        OpenWindow();
        ASSERT_TRUE(
            PumpUntil([&] { return Status() == "Connected to KV-1 (USB, COM3)"; }, kPeerMs));
    }

    void JoinTheNetwork(bool withKv2) {
        if (withKv2) {
            Sim().Ok("add wifi KV-2");
        }
        Sim().Ok("wifi COM3 50111");
        ASSERT_TRUE(PumpUntil(
            [&] {
                return EntriesWithSerial("KV-1") == 2 &&
                       (!withKv2 || EntriesWithSerial("KV-2") == 1);
            },
            kPeerMs));
        Settle();
    }
};

// The whole instrument falls silent while the other instrument is about: it stays current,
// greyed, and polled; the list rebuilds that its silent Wi-Fi side brings about end, and its
// USB port is not asked its serial number over and over.
TEST_F(TwoLinks, ASilentCurrentInstrumentStaysCurrentAndPolled) {
    JoinTheNetwork(true);
    ASSERT_EQ(Status(), "Connected to KV-1 (USB, COM3)");
    ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    QSignalSpy switched(&live::Feed::Get(), &live::Feed::instrumentSwitched);

    Sim().Ok("fault COM3 silence on");
    ASSERT_TRUE(PumpUntil([&] { return pages::ReadingFreshness::Get().IsStale(); }, kPeerMs));

    // Within 10 s (with room for a busy machine) the USB side is polled again with no serial
    // number question in between, for several polls on end.
    bool steady = false;
    test_support::PumpUntil(
        [&] {
            const std::string usb = ReceivedOn(Sim(), "COM3", 'u');
            if (Count(usb, kUsbSerialQuery) > 0) {
                Sim().ClearReceived("COM3");
                return false;
            }
            steady = Count(usb, kReadingsPoll) >= 8;
            return steady;
        },
        2 * kPeerMs);
    EXPECT_TRUE(steady) << "no quiet stretch of polls on the silent instrument's port";

    EXPECT_EQ(Status().rfind("KV-1 (USB, COM3): no answer since ", 0), 0u) << Status();
    EXPECT_TRUE(pages::ReadingFreshness::Get().IsStale());
    EXPECT_FALSE(Tabs().m_readings.GetDlgItem(res::IDC_RATE)->IsWindowEnabled());
    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(live::Feed::Get().Current().serial, QStringLiteral("KV-1"));
    EXPECT_EQ(m_boxes->Count(), 0u);

    // Its answers are taken again as soon as it speaks.
    Sim().Ok("fault COM3 silence off");
    EXPECT_TRUE(PumpUntil([&] { return !pages::ReadingFreshness::Get().IsStale(); }, kPeerMs));
    EXPECT_EQ(Status(), "Connected to KV-1 (USB, COM3)");
}

// The cable out and back in while the Wi-Fi link stands: the same instrument on another link,
// told as that both ways, and no switch of instrument.
TEST_F(TwoLinks, ANewLinkOfTheSameInstrumentIsToldAsSuch) {
    JoinTheNetwork(false);
    QSignalSpy switched(&live::Feed::Get(), &live::Feed::instrumentSwitched);

    Sim().Ok("unplug COM3");
    EXPECT_TRUE(
        PumpUntil([&] { return Status() == "Connected to KV-1 (Wi-Fi, 127.0.0.1)"; }, kPeerMs));
    EXPECT_EQ(Notice(), "KV-1 now over Wi-Fi, 127.0.0.1.");

    Sim().Ok("plug COM3");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Connected to KV-1 (USB, COM3)"; }, kPeerMs));
    EXPECT_EQ(Notice(), "KV-1 now over USB, COM3.");
    EXPECT_EQ(Notice().find("no longer connected"), std::string::npos);
    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(m_boxes->Count(), 0u);
}

struct SwitchCase {
    const char* name;
    const char* lose;  // what takes the current instrument away
    std::string before, after;
    int page;  // shown when it goes
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class Switching : public AppTest, public ::testing::WithParamInterface<SwitchCase> {};

// The current instrument goes and the window moves on to the other one by itself: the notice
// names both, and the feed tells one switch (old -> new), not a disconnect and a connect.
TEST_P(Switching, TheNoticeNamesWhatIsUsedNow) {
    const SwitchCase& c = GetParam();
    Work().Write("WifiSettings.txt", kLanWifiSettings);
    const bool usbFirst = c.before.find("USB") != std::string::npos;
    StartSim(usbFirst ? std::vector<std::string>{"--multicast", "--usb", "COM3:KV-1"}
                      : std::vector<std::string>{"--multicast", "--wifi", "KV-2"});
    OpenWindow();
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Connected to " + c.before; }, kPeerMs));
    Settle();  // the start-up's own list build may still be queued
    Sim().Ok(usbFirst ? "add wifi KV-2" : "add usb COM3 KV-1");
    ASSERT_TRUE(PumpUntil([&] { return g_instruments.size() == 2u; }, kPeerMs));
    Settle();
    ClickTab(c.page);
    ASSERT_EQ(Status(), "Connected to " + c.before);

    std::vector<live::EventKind> kinds;
    // Only while kinds lives: the window's end tells the feed as well.
    const QMetaObject::Connection counting =
        QObject::connect(&live::Feed::Get(), &live::Feed::eventHappened, Main().GetSafeHwnd(),
                         [&](const QDateTime&, const live::Event& e) { kinds.push_back(e.kind); });
    struct Disconnect {
        const QMetaObject::Connection& c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnect{counting};
    QSignalSpy switched(&live::Feed::Get(), &live::Feed::instrumentSwitched);

    Sim().Ok(c.lose);
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Connected to " + c.after; }, kPeerMs))
        << Status() << " page " << ShownPage() << " listed " << g_instruments.size();
    EXPECT_EQ(Notice(), c.before + " is no longer connected; now using " + c.after + ".");
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(switched[0][0].value<live::Instrument>().serial.toStdString() + " -> " +
                  switched[0][1].value<live::Instrument>().serial.toStdString(),
              usbFirst ? "KV-1 -> KV-2" : "KV-2 -> KV-1");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), live::EventKind::Disconnect), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), live::EventKind::Switch), 1);
    EXPECT_EQ(m_boxes->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Switching,
    ::testing::Values(SwitchCase{"UsbUnplugged", "unplug COM3", "KV-1 (USB, COM3)",
                                 "KV-2 (Wi-Fi, 127.0.0.1)", CMyTabControl::kReadings},
                      SwitchCase{"WifiGone", "wifi KV-2 off", "KV-2 (Wi-Fi, 127.0.0.1)",
                                 "KV-1 (USB, COM3)", CMyTabControl::kReadings},
                      SwitchCase{"WifiGoneOnTheModePage", "wifi KV-2 off",
                                 "KV-2 (Wi-Fi, 127.0.0.1)", "KV-1 (USB, COM3)",
                                 CMyTabControl::kMode},
                      SwitchCase{"WifiGoneOnTheConnectionPage", "wifi KV-2 off",
                                 "KV-2 (Wi-Fi, 127.0.0.1)", "KV-1 (USB, COM3)",
                                 CMyTabControl::kConnection}),
    [](const ::testing::TestParamInfo<SwitchCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace apptest

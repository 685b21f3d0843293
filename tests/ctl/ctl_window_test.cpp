// SPDX-License-Identifier: GPL-3.0-or-later
// quorvelctl and the window utility side by side on kestiv-sim's COM5: for the same action the
// instrument receives the same frames from both, and while the window holds the port quorvelctl
// says so instead of sharing it.
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "ctl_support.h"
#include "pages_fixture.h"
#include "scratch_dir.h"
#include "texts/resource.h"

namespace {

using ctltest::Sequence;
using pagestest::kFactors;
using pagestest::kMode;
using pagestest::kNone;

const std::string kSerialQuery = "240d";
const std::string kSignOff = "260d";

class CtlBesideWindow : public pagestest::PagesTest {
protected:
    ctltest::Result Ctl(const QStringList& args) {
        return ctltest::Ctl(args, cliDir.path().string(), Sim().PortDir());
    }
    // What the window sends for `action` (with its readings poll stopped), then what quorvelctl
    // sends for `args` once the window has let go of the port; the instrument's state is put
    // back in between, so both start from the same one.
    void Compare(const std::function<void()>& action, const QStringList& args,
                 const std::vector<std::string>& before = {}) {
        const std::string factorsBefore = Sim().State("COM5")["factors"];
        const std::string modeBefore = Sim().State("COM5")["mode"];
        StopReadingsTimer();
        ClearRx();
        action();
        const std::vector<std::string> window = Sequence(RxSettled(1));
        ASSERT_FALSE(window.empty());

        const QStringList values = QString::fromStdString(factorsBefore).split(QLatin1Char(','));
        for (qsizetype i = 0; i < values.size(); ++i) {
            Sim().Ok("set COM5 factor " + std::to_string(i) + " " + values[i].toStdString());
        }
        Sim().Ok("set COM5 mode " + QString::fromStdString(modeBefore)
                                        .replace(QLatin1Char(','), QLatin1Char(' '))
                                        .toStdString());

        link->ClosePort();
        ClearRx();
        const ctltest::Result r = Ctl(args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        std::vector<std::string> expected = {kSerialQuery};
        expected.insert(expected.end(), before.begin(), before.end());
        expected.insert(expected.end(), window.begin(), window.end());
        expected.push_back(kSignOff);
        EXPECT_EQ(ctltest::Join(Sequence(RxSettled(1))), ctltest::Join(expected));
        ASSERT_EQ(link->OpenPort(5), 5);
    }

    test_support::ScratchDir cliDir{"ctl-window"};
};

TEST_F(CtlBesideWindow, APortHeldByTheWindowIsReportedNotShared) {
    ClearRx();
    const ctltest::Result r = Ctl({"get", "COM5", "mode"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains(QLatin1String("Port no longer available"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("is in use by another program")))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1String("in use")), 1) << "said once, " << r.err.toStdString();
    StopReadingsTimer();
    EXPECT_EQ(Sim().State("COM5")["signoffs"], "0");
}

TEST_F(CtlBesideWindow, GetModeAsTheModePageLoadsIt) {
    Compare([this] { Select(kMode); }, {"get", "COM5", "mode"});
}

TEST_F(CtlBesideWindow, GetFactorsAsTheFactorsPageLoadsThem) {
    Compare([this] { Select(kFactors); }, {"get", "COM5", "factors"});
}

TEST_F(CtlBesideWindow, SetFactorAsTheFactorsPageWritesIt) {
    Compare(
        [this] {
            Select(kFactors);
            Type(factors, res::IDC_OFFSET, "1.5");
            FocusThrough(factors, res::IDC_OFFSET, res::IDC_RATE_SCALING);
            Type(factors, res::IDC_DIVISION_FACTOR, "0.7");
            Select(kNone);
        },
        {"set", "COM5", "factor", "offset", "1.5", "divisionFactor", "0.7"});
}

TEST_F(CtlBesideWindow, SetModeAsTheModePageWritesIt) {
    Compare(
        [this] {
            Select(kMode);
            mode.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST,
                                  res::IDC_OUTPUT_4_20MA);
            mode.CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, res::IDC_INPUT_REED);
            Select(kNone);
        },
        {"set", "COM5", "mode", "4-20mA", "reed"});
}

TEST_F(CtlBesideWindow, ResetAsTheReadingsPageSendsIt) {
    boxes.QueueAnswer(ui::IDYES);
    Compare([this] { readings.GetDlgItem<ui::Button>(res::IDC_RESET)->Click(); },
            {"reset", "COM5"});
}

TEST_F(CtlBesideWindow, ReadAsTheReadingsPagePolls) {
    Sim().Ok("frames COM5 10:12.5 11:3.20 12:1.5 13:20.0 17:345");
    // The page asked for the mode when it was shown; quorvelctl asks before its first poll.
    Compare([this] { PollOnce(); }, {"read", "COM5", "--count", "1"}, {"210d"});
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/live_poller.h"

#include <string_view>

#include "app/quorvel_dlg.h"
#include "config/instrument_access.h"
#include "link/instrument_link.h"
#include "live/feed.h"
#include "pages/acknowledged_write.h"
#include "pages/command_set.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
#include "ui/pump.h"

namespace live {

namespace {

constexpr int kFramesPerPoll = 5;

bool ReadingsPageShown() {
    const CReadings* readings = Pages().pReadings;
    return readings != nullptr && readings->IsWindow() && !readings->GetSafeHwnd()->isHidden();
}

}  // namespace

LivePoller::LivePoller(Feed& feed, QObject* parent) : QObject(parent), m_feed(feed) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &LivePoller::Tick);
    connect(&feed, &Feed::instrumentChanged, this, [this] {
        m_rate.clear();
        m_analogue.clear();
        m_minimum.clear();
        m_maximum.clear();
        m_total.clear();
    });
}

void LivePoller::SetActive(bool active) {
    if (active && !m_timer.isActive()) {
        m_timer.start();
    } else if (!active) {
        m_timer.stop();
    }
}

CInstrumentLink* LivePoller::Turn() {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr || link->m_bBusy || ui::WaitingHandlers() > 0 || g_bLinkError.load() ||
        (g_pMainDlg != nullptr && g_pMainDlg->EndRequested())) {
        return nullptr;
    }
    return link;
}

void LivePoller::Tick() {
    CInstrumentLink* link = Turn();
    if (link == nullptr) {
        return;
    }
    if (m_bAlarmsWanted) {
        m_bAlarmsWanted = false;
        ReadAlarms(*link);
    }
    if (!ReadingsPageShown()) {
        Poll(*link);
    }
}

void LivePoller::ReadAlarms(CInstrumentLink& link) {
    link.m_bBusy = true;
    for (const cmd::Factor factor : {cmd::Factor::LowAlarm, cmd::Factor::HighAlarm}) {
        config::ReadFactor(link, factor);  // the feed hears what came
    }
    link.m_bBusy = false;
}

void LivePoller::Poll(CInstrumentLink& link) {
    link.m_bBusy = true;
    int accepted = 0;
    if (link.SendCommand(cmd::ReadingsPoll(), 0) == 1) {
        for (int n = 0; n < kFramesPerPoll; ++n) {
            const char* reply = link.ReadReply(cmd::kReadingFrameLength);
            const cmd::ReadingFrame frame = cmd::DecodeReading(
                reply != nullptr ? std::string_view(reply, cmd::kReadingFrameLength)
                                 : std::string_view());
            if (frame.action == cmd::ReadingAction::EndOfPoll) {
                if (n > 0) {
                    link.SendAck(0);
                }
                break;
            }
            std::string* text = nullptr;
            switch (frame.kind) {
                case cmd::ReadingKind::Rate:
                    text = &m_rate;
                    break;
                case cmd::ReadingKind::Analogue:
                    text = &m_analogue;
                    break;
                case cmd::ReadingKind::Minimum:
                    text = &m_minimum;
                    break;
                case cmd::ReadingKind::Maximum:
                    text = &m_maximum;
                    break;
                case cmd::ReadingKind::Total:
                    text = &m_total;
                    break;
                case cmd::ReadingKind::None:
                    break;
            }
            if (frame.action == cmd::ReadingAction::Ignore || text == nullptr) {
                continue;
            }
            *text = frame.text;
            if (frame.kind == cmd::ReadingKind::Analogue) {
                *text += cmd::AnalogueUnit(g_nOutputOption);
            }
            link.SendAck(1);
            ++accepted;
            if (frame.kind == cmd::ReadingKind::Total) {
                break;
            }
        }
    }
    link.m_bBusy = false;
    if (accepted > 0) {
        m_feed.PollAnswered(ReadingFromTexts(m_rate, m_analogue, m_minimum, m_maximum, m_total));
    } else {
        m_feed.PollUnanswered();
    }
}

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/live_poller.h"

#include <string_view>

#include "config/instrument_access.h"
#include "link/acknowledged_write.h"
#include "link/instrument_link.h"
#include "link/reading_freshness.h"
#include "link/window_poll.h"
#include "live/window_recorder.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
#include "protocol/command_set.h"
#include "readings/feed.h"
#include "ui/end_request.h"
#include "ui/pump.h"

namespace live {

namespace {

// Polls the connected instrument from a timer while that is switched on and the Readings page is
// not shown to do it. A tick asks Turn for a free link, reads the alarm levels if they are wanted,
// then polls; the frames fill five kept texts, which go to the feed together as one Reading. The
// freshness watch is shared with the pages, so each poll reports to it too.
bool ReadingsPageShown() {
    const CReadings* readings = Pages().pReadings;
    return readings != nullptr && readings->IsWindow() && !readings->GetSafeHwnd()->isHidden();
}

}  // namespace

LivePoller::LivePoller(Feed& feed, QObject* parent) : QObject(parent), m_feed(feed) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &LivePoller::Tick);
    // The texts outlast a poll; without this, a new instrument's first reading could carry values
    // of the one before.
    connect(&feed, &Feed::instrumentChanged, this, [this] {
        m_rate.clear();
        m_analogue.clear();
        m_minimum.clear();
        m_maximum.clear();
        m_total.clear();
    });
}

void LivePoller::SetActive(bool active) {
    pages::ReadingFreshness& freshness = pages::ReadingFreshness::Get();
    freshness.SetPolledBehindPages(active);
    // A running timer is left alone: starting it again would put off the next tick.
    if (active && !m_timer.isActive()) {
        m_timer.start();
    } else if (!active) {
        m_timer.stop();
        // Nothing polls behind another page now: the readings left there claim neither.
        if (!ReadingsPageShown()) {
            freshness.Stop();
        }
    }
}

CInstrumentLink* LivePoller::Turn() {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr || link->m_bBusy || ui::WaitingHandlers() > 0 || g_bLinkError.load() ||
        ui::EndRequested()) {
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
        // Cleared before reading, so levels that do not come are not asked for again at each tick.
        m_bAlarmsWanted = false;
        ReadAlarms(*link);
    }
    if (!ReadingsPageShown()) {
        Poll(*link);
    }
}

void LivePoller::ReadAlarms(CInstrumentLink& link) {
    // Turn gives no link while this is set, so a tick during the reads starts no second exchange.
    link.m_bBusy = true;
    for (const cmd::Factor factor : {cmd::Factor::LowAlarm, cmd::Factor::HighAlarm}) {
        config::ReadFactor(link, WindowRecorder(), factor);  // the feed hears what came
    }
    link.m_bBusy = false;
}

void LivePoller::Poll(CInstrumentLink& link) {
    pages::ReadingFreshness& freshness = pages::ReadingFreshness::Get();
    freshness.Start();  // when the poller began behind another page, or after a switch
    bool answered = false;
    const bool done = pages::PollWindowReadings(link, [&](const cmd::ReadingFrame& frame) {
        std::string* text =
            pages::TextOfKind(frame.kind, {&m_rate, &m_analogue, &m_minimum, &m_maximum, &m_total});
        if (text == nullptr) {
            // A frame that belongs to none of the five texts does not count as an answer.
            return;
        }
        freshness.FrameReceived();
        answered = true;
        *text = frame.text;
        // The text was just replaced, so units do not pile up from poll to poll.
        if (frame.kind == cmd::ReadingKind::Analogue) {
            *text += cmd::AnalogueUnit(g_nOutputOption);
        }
    });
    if (!done) {
        return;  // held: whoever holds the link is busy with it, and this poll tells nothing
    }
    freshness.PollEnded();
    // One frame is enough: values whose frames did not come keep their last text.
    if (answered) {
        m_feed.PollAnswered(ReadingFromTexts(m_rate, m_analogue, m_minimum, m_maximum, m_total));
    } else {
        m_feed.PollUnanswered();
    }
}

}  // namespace live

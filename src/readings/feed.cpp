// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/feed.h"

#include <array>
#include <utility>

namespace live {

namespace {

// Indexed by the output option. The mA entries start at 4, the same boundary as in
// cmd::AnalogueUnit, and have to move with it.
constexpr std::array<const char*, 6> kOutputs = {"0 - 5V",  "1 - 5V",   "0 - 10V",
                                                 "2 - 10V", "0 - 20mA", "4 - 20mA"};
constexpr std::array<const char*, 3> kInputs = {"High sensitivity (I/P B)",
                                                "Std. sensitivity (I/P A)", "Reed Contact (I/P A)"};

template <std::size_t N>
QString OptionText(const std::array<const char*, N>& names, int option) {
    // An option without a name is shown as its number, so 7 reads "7" instead of indexing past the
    // table.
    return option >= 0 && static_cast<std::size_t>(option) < N
               ? QString::fromLatin1(names[static_cast<std::size_t>(option)])
               : QString::number(option);
}

QString ModeText(const cmd::ModeSetting& mode) {
    return OutputOptionText(mode.outputOption) + QStringLiteral(", ") +
           InputOptionText(mode.inputOption);
}

}  // namespace

Reading ReadingFromTexts(const std::string& rate, const std::string& analogueWithUnit,
                         const std::string& minimum, const std::string& maximum,
                         const std::string& total) {
    const auto text = [](const std::string& s) { return QString::fromLatin1(s).trimmed(); };
    Reading r{text(rate), text(analogueWithUnit), {}, text(minimum), text(maximum), text(total)};
    for (const QString& unit : {QStringLiteral("mA"), QStringLiteral("V")}) {
        // Splits "4.2 mA" into "4.2" and "mA", the space going with the unit. The trim above lets
        // the unit be found at the very end; a text with neither unit stays whole and leaves the
        // unit empty.
        if (r.analogue.endsWith(u' ' + unit)) {
            r.analogue = r.analogue.chopped(unit.size() + 1).trimmed();
            r.unit = unit;
            break;
        }
    }
    return r;
}

QString EventWord(EventKind kind) {
    switch (kind) {
        case EventKind::Connect:
            return QStringLiteral("connect");
        case EventKind::Disconnect:
            return QStringLiteral("disconnect");
        case EventKind::Switch:
            return QStringLiteral("switch");
        case EventKind::Reset:
            return QStringLiteral("reset");
        case EventKind::Mode:
            return QStringLiteral("mode");
        case EventKind::Sensitivity:
            return QStringLiteral("sensitivity");
        case EventKind::Factor:
            return QStringLiteral("factor");
        case EventKind::SilenceStart:
            return QStringLiteral("silence start");
        case EventKind::SilenceEnd:
            return QStringLiteral("silence end");
    }
    return {};
}

QString OutputOptionText(int option) {
    return OptionText(kOutputs, option);
}

QString InputOptionText(int option) {
    return OptionText(kInputs, option);
}

Feed& Feed::Get() {
    // Held by pointer and not deleted, so no destructor runs at exit while other static objects
    // may still use the feed.
    static Feed* feed = new Feed;  // lives as long as the process
    return *feed;
}

Feed::Feed() {
    // Qt needs these types registered to carry them as arguments through queued signal
    // connections.
    qRegisterMetaType<live::Reading>();
    qRegisterMetaType<live::Event>();
    qRegisterMetaType<live::Instrument>();
}

void Feed::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

QDateTime Feed::Now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void Feed::Emit(const Event& event) {
    emit eventHappened(Now(), event);
}

void Feed::PollAnswered(const Reading& reading) {
    // Set first because SetSilent passes it on with silentChanged, which then reports this
    // answer's time.
    m_lastAnswer = Now();
    // The answer ends a silence before it is recorded, so the rows keep their order.
    SetSilent(false);
    // Tested apart from m_silent: a silence can still be open after judging has stopped, and this
    // answer is what closes it.
    if (m_silenceOpen) {
        m_silenceOpen = false;
        Emit({EventKind::SilenceEnd, {}, {}, {}});
    }
    emit polled(m_lastAnswer, reading);
}

void Feed::PollUnanswered() {
    emit pollUnanswered(Now());
}

void Feed::InstrumentConnected(const Instrument& instrument) {
    // Within a change the instrument that went is the one this connect follows.
    const Instrument before = m_current.IsNone() ? std::exchange(m_gone, {}) : m_current;
    // During a Change a disconnect and reconnect of the same instrument ends here, with no event
    // emitted for either.
    if (instrument == before) {
        m_current = instrument;  // back on the same link before anyone was told it went
        return;
    }
    EndSilenceUnanswered();
    m_current = instrument;
    // No answer has come yet; starting from the connect gives a silence before the first one a
    // time to count from.
    m_lastAnswer = Now();
    if (before.IsNone()) {
        Emit({EventKind::Connect, {}, {}, {}});
    } else {
        Emit({EventKind::Switch,
              {},
              before.name + QStringLiteral(" (") + before.serial + u')',
              instrument.name + QStringLiteral(" (") + instrument.serial + u')'});
        // The same serial number under another name or link is told as a Switch event, but not as
        // a different instrument.
        if (before.serial != instrument.serial) {
            emit instrumentSwitched(before, instrument);
        }
    }
    emit instrumentChanged(m_current);
}

void Feed::InstrumentDisconnected() {
    if (m_current.IsNone()) {
        return;
    }
    EndSilenceUnanswered();
    if (m_changes > 0) {
        // Inside a Change the disconnect is put aside. InstrumentConnected then takes it as the
        // first half of a switch, or EndChange reports it when nothing followed.
        m_gone = std::exchange(m_current, {});
        return;
    }
    Disconnect();
}

void Feed::Disconnect() {
    // The row still names the instrument that went.
    Emit({EventKind::Disconnect, {}, {}, {}});
    m_current = {};
    m_lastAnswer = {};
    emit instrumentChanged(m_current);
}

Feed::Change::Change(Feed& feed) : m_feed(feed) {
    // Changes may nest; the count makes the outermost one settle what happened. With A gone and B
    // connected in between, m_gone is already empty at the end and one Switch has been told.
    ++m_feed.m_changes;
}

Feed::Change::~Change() {
    m_feed.EndChange();
}

void Feed::EndChange() {
    if (--m_changes > 0 || m_gone.IsNone()) {
        return;
    }
    // Nothing took the place of the instrument that went.
    if (m_current.IsNone()) {
        // Put back for a moment because Disconnect emits its event while m_current still names the
        // instrument, then clears it.
        m_current = std::exchange(m_gone, {});
        Disconnect();
    } else {
        m_gone = {};
    }
}

void Feed::StatisticsReset() {
    Emit({EventKind::Reset, {}, {}, {}});
}

void Feed::ModeWritten(const std::optional<cmd::ModeSetting>& old,
                       const cmd::ModeSetting& written) {
    // An unknown old setting counts as different, so both events go out with an empty old text.
    // One write can give two events, one or none: from sensitivity 30 to 25 with the options
    // unchanged, only Sensitivity is told.
    if (!old || old->outputOption != written.outputOption ||
        old->inputOption != written.inputOption) {
        Emit({EventKind::Mode, QStringLiteral("Output, Input"), old ? ModeText(*old) : QString(),
              ModeText(written)});
    }
    if (!old || old->sensitivity != written.sensitivity) {
        Emit({EventKind::Sensitivity, QStringLiteral("Sensitivity"),
              old ? QString::number(old->sensitivity) : QString(),
              QString::number(written.sensitivity)});
    }
}

void Feed::FactorWritten(cmd::Factor factor, const std::optional<std::string>& old,
                         const std::string& written) {
    // The texts are compared, not the numbers, so "1.5" and "1.50" count as a change. FactorSeen
    // follows either way, so listeners get the value even when no event is recorded.
    if (!old || *old != written) {
        Emit({EventKind::Factor, QString::fromLatin1(cmd::Info(factor).name),
              old ? QString::fromStdString(*old) : QString(), QString::fromStdString(written)});
    }
    FactorSeen(factor, written);
}

void Feed::FactorSeen(cmd::Factor factor, const std::string& text) {
    emit factorSeen(factor, QString::fromStdString(text));
}

void Feed::SetSilent(bool silent) {
    // Repeats are dropped, and a silence cannot begin without an instrument. Ending one is allowed
    // without, which a disconnect inside a Change may need.
    if (silent == m_silent || (silent && m_current.IsNone())) {
        return;
    }
    m_silent = silent;
    // A silence ends with an answer (PollAnswered); readings that merely stop being judged (the
    // page left, the instrument gone) end none, and the same silence may be told again.
    if (silent && !m_silenceOpen) {
        m_silenceOpen = true;
        Emit({EventKind::SilenceStart, {}, {}, {}});
    }
    emit silentChanged(silent, m_lastAnswer);
}

void Feed::EndSilenceUnanswered() {
    // No answer came: the instrument's going is the last word of its silence.
    m_silenceOpen = false;
    // Listeners are told the silence is over, yet no SilenceEnd is recorded; with the flag
    // cleared, the next instrument's silence gets a start row of its own.
    SetSilent(false);
}

}  // namespace live

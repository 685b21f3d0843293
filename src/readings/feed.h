// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the utility learns of the current instrument while it runs, as one stream: every
// completed readings poll with its values, and every instrument event (connect, disconnect,
// switch, reset, mode and factor writes, silence). The pages and the link publish; the Live view
// and the recorder subscribe. QtCore only: no window, no exchange of its own.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "protocol/command_set.h"

namespace live {

// The five values of a poll as the instrument sent them (the analogue value without its unit).
struct Reading {
    QString rate;
    QString analogue;
    QString unit;  // "V" or "mA", from the output option at the time of the poll
    QString minimum;
    QString maximum;
    QString total;
    bool operator==(const Reading&) const = default;
};

// The values as a page holds them: texts that may carry spaces around them, the analogue value
// with its unit (" V" or " mA") behind it.
Reading ReadingFromTexts(const std::string& rate, const std::string& analogueWithUnit,
                         const std::string& minimum, const std::string& maximum,
                         const std::string& total);

// Who the values come from.
struct Instrument {
    QString serial;
    QString name;
    QString link;  // e.g. "USB COM5", "Wi-Fi 127.0.0.1"
    bool operator==(const Instrument&) const = default;
    bool IsNone() const { return serial.isEmpty() && name.isEmpty() && link.isEmpty(); }
};

enum class EventKind {
    Connect,
    Disconnect,
    Switch,
    Reset,
    Mode,
    Sensitivity,
    Factor,
    SilenceStart,
    SilenceEnd,
};

struct Event {
    EventKind kind = EventKind::Connect;
    QString item;  // which factor, or which part of the mode
    QString oldValue;
    QString newValue;
};

// The word that names the event kind in a recording (a file format: never translated).
QString EventWord(EventKind kind);

// The texts of the mode's parts as the Mode page labels its buttons.
QString OutputOptionText(int option);
QString InputOptionText(int option);

class Feed : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The one feed of the process.
    static Feed& Get();

    Feed();

    // UTC time of each row; tests may replace it (an empty function restores the system clock).
    void SetClock(Clock clock);
    QDateTime Now() const;

    const Instrument& Current() const { return m_current; }
    bool Silent() const { return m_silent; }
    // When the last good poll came (invalid before the first one of this instrument).
    const QDateTime& LastAnswer() const { return m_lastAnswer; }

    // ---- What the publishers call, on the window thread.
    // A poll that brought reading frames: the values as they stand after it.
    void PollAnswered(const Reading& reading);
    // A poll that was sent but brought no reading frame (or could not be sent).
    void PollUnanswered();
    // The instrument now current: a connect, or a switch when another one was current; the same
    // instrument again (a reconnect of its port) is no event.
    void InstrumentConnected(const Instrument& instrument);
    void InstrumentDisconnected();

    // Brackets one change of the instrument list on the window thread (nests). A disconnect
    // followed by a connect of another instrument inside it is one switch: the old instrument's
    // disconnect is held back and told at the end only when nothing took its place.
    class Change {
    public:
        explicit Change(Feed& feed);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        Feed& m_feed;
    };
    void StatisticsReset();
    // An acknowledged mode write: a change of output or input is a mode event, a change of the
    // sensitivity a sensitivity event (a write may be both). old: what was known before.
    void ModeWritten(const std::optional<cmd::ModeSetting>& old, const cmd::ModeSetting& written);
    // An acknowledged factor write; an event when the value changed (or was not known).
    void FactorWritten(cmd::Factor factor, const std::optional<std::string>& old,
                       const std::string& written);
    // A factor value read from or written to the current instrument.
    void FactorSeen(cmd::Factor factor, const std::string& text);

    // Whether the current instrument has stopped answering: the main window's reading freshness
    // decides it (see LiveControls), so the Live view and the main window tell one story.
    void SetSilent(bool silent);

signals:
    void polled(const QDateTime& time, const live::Reading& reading);
    void pollUnanswered(const QDateTime& time);
    void eventHappened(const QDateTime& time, const live::Event& event);
    // The instrument changed (connect, switch, disconnect): what was shown of the old one goes.
    void instrumentChanged(const live::Instrument& instrument);
    // Another instrument (another serial number) took the current one's place, directly or
    // within one change of the list. Emitted after the switch event and before instrumentChanged,
    // so the old instrument's rows end before the new one's begin. A new link of the same
    // instrument, a first connect and a disconnect are no switch.
    void instrumentSwitched(const live::Instrument& from, const live::Instrument& to);
    void factorSeen(cmd::Factor factor, const QString& text);
    void silentChanged(bool silent, const QDateTime& since);

private:
    void Emit(const Event& event);
    void EndSilenceUnanswered();
    void Disconnect();
    void EndChange();

    Clock m_clock;
    Instrument m_current;
    bool m_silent = false;
    bool m_silenceOpen = false;  // a silence start was told and no answer has come since
    QDateTime m_lastAnswer;
    int m_changes = 0;  // open Change brackets
    Instrument m_gone;  // disconnected within the open change, not told yet
};

}  // namespace live

Q_DECLARE_METATYPE(live::Reading)
Q_DECLARE_METATYPE(live::Event)
Q_DECLARE_METATYPE(live::Instrument)

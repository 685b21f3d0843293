// SPDX-License-Identifier: GPL-3.0-or-later
// read and reset: the Readings page's exchanges.
#include <signal.h>
#include <time.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "config/instrument_access.h"
#include "ctl/ctl.h"
#include "ctl/session.h"
#include "link/acknowledged_write.h"
#include "link/instrument_link.h"
#include "link/window_poll.h"
#include "protocol/command_set.h"
#include "readings/csv.h"
#include "readings/schema.h"

namespace ctl {
namespace {

// As the Readings page polls.
constexpr int kPageIntervalMs = 250;
constexpr int kMinIntervalMs = 10;
// One hour: 3600 * 1000 = 3,600,000 ms, well within the int that --interval is parsed into.
constexpr int kMaxIntervalMs = 3600 * 1000;

enum class Format { Text, Csv, Json };

// The values of one poll in the page's order: rate, analogue output, maximum, minimum, total.
using Values = std::array<std::optional<QString>, 5>;

// The one place that ties a kind to its index in Values. OutLine prints by index and puts the unit
// behind index 1, so a change of order here must be made there too. None has no column, and its
// frames are dropped by the caller.
std::optional<std::size_t> Column(cmd::ReadingKind kind) {
    switch (kind) {
        case cmd::ReadingKind::Rate:
            return 0;
        case cmd::ReadingKind::Analogue:
            return 1;
        case cmd::ReadingKind::Maximum:
            return 2;
        case cmd::ReadingKind::Minimum:
            return 3;
        case cmd::ReadingKind::Total:
            return 4;
        case cmd::ReadingKind::None:
            break;
    }
    return std::nullopt;
}

// A row of the readings' one form (live/schema.h) from the values of a poll.
live::ReadingRow Row(const QDateTime& time, const live::Instrument& instrument,
                     const Values& values, const QString& unit, std::uint64_t seq) {
    // Column's result is used unchecked, so this may be called only with the five kinds that have
    // a column. A value that did not arrive becomes an empty text.
    const auto value = [&values](cmd::ReadingKind kind) {
        return values[*Column(kind)].value_or(QString());
    };
    // Minimum stands before maximum here, the reverse of their order in Values; looking each up by
    // its kind keeps the two from being swapped.
    return {time,
            instrument.serial,
            instrument.name,
            instrument.link,
            value(cmd::ReadingKind::Rate),
            value(cmd::ReadingKind::Analogue),
            unit,
            value(cmd::ReadingKind::Minimum),
            value(cmd::ReadingKind::Maximum),
            value(cmd::ReadingKind::Total),
            seq};
}

// CSV and JSON are UTF-8 whatever the locale, as their readers expect; written as they come.
void OutBytes(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Csv and Json are made from the row alone. Text takes the readings from values instead, where one
// that did not arrive can still be told from an empty one.
void OutLine(Format format, const live::ReadingRow& row, const Values& values) {
    switch (format) {
        case Format::Csv:
            OutBytes(live::ReadingCsvLine(row));
            return;
        case Format::Json:
            OutBytes(live::ReadingJson(row) + '\n');
            return;
        case Format::Text:
            break;
    }
    // For a person: the page's order and the unit behind the analogue value.
    QStringList fields = {live::UtcText(row.time)};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The "-" keeps the columns in place: a text line has six fields, the time and five
        // readings, however many were answered.
        QString v = values[i].value_or(QStringLiteral("-"));
        // No unit is put behind the "-" of a missing analogue value.
        if (i == 1 && values[i]) {
            v += QLatin1Char(' ') + row.unit;
        }
        fields << v;
    }
    Out(fields.join(QLatin1Char('\t')));
}

// SIGINT and SIGTERM are held back while reading and taken between polls, so a poll is never
// cut in half and the instrument is signed off as usual.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        // The former mask is kept for the destructor. Threads started after this inherit the
        // block, so they do not take the signals either.
        pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    // A stop signal that is still pending is delivered at this point, once the former mask lets it
    // through.
    ~StopSignals() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    // A copy would restore the mask a second time, possibly while the first object still relies on
    // the block.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to ms for a stop signal; true when one came.
    bool Wait(qint64 ms) {
        // The nanoseconds must stay below one second: 1250 ms become 1 s and 250,000,000 ns. ms
        // must not be negative; Read clamps it to 0.
        const timespec timeout{static_cast<time_t>(ms / 1000),
                               static_cast<long>((ms % 1000) * 1000000)};
        // The result is the signal's number, or -1 when the time ran out, so only a real signal
        // gives true. It is consumed by this and will not end the program later. With 0 ms the
        // call just looks for one already pending.
        return sigtimedwait(&m_set, nullptr, &timeout) > 0;
    }

private:
    sigset_t m_set{};
    sigset_t m_previous{};
};

}  // namespace

// Checks all arguments before the instrument is opened, then polls until the count is reached or a
// stop signal comes. A stop is a normal end, not an error.
int Read(const QStringList& argv) {
    const QString kCount = QStringLiteral("count");
    const QString kInterval = QStringLiteral("interval");
    const QString kFollow = QStringLiteral("follow");
    const Args args = Parse("read", argv);
    if (!args.error.isEmpty()) {
        return UsageError("read", args.error);
    }
    if (args.positional.size() != 1) {
        return UsageError("read", Text::tr("one instrument is needed"));
    }
    if (args.Has(kCount) && args.Has(kFollow)) {
        return UsageError("read", Text::tr("--count and --follow exclude each other"));
    }
    if (args.Has(QStringLiteral("csv")) && args.Has(QStringLiteral("json"))) {
        return UsageError("read", Text::tr("--csv and --json exclude each other"));
    }
    long long count = 1;
    if (args.Has(kCount)) {
        bool ok = false;
        count = args.Value(kCount).toLongLong(&ok);
        // Text that is no number, or one too large for the type, clears ok; 0 and negative numbers
        // fail the second test.
        if (!ok || count < 1) {
            return UsageError("read", Text::tr("--count wants a number of polls from 1 on"));
        }
    }
    int interval = kPageIntervalMs;
    if (args.Has(kInterval)) {
        bool ok = false;
        interval = args.Value(kInterval).toInt(&ok);
        if (!ok || interval < kMinIntervalMs || interval > kMaxIntervalMs) {
            return UsageError("read", Text::tr("--interval wants milliseconds from %1 to %2")
                                          .arg(kMinIntervalMs)
                                          .arg(kMaxIntervalMs));
        }
    }
    const bool follow = args.Has(kFollow);
    const Format format = args.Has(QStringLiteral("csv"))    ? Format::Csv
                          : args.Has(QStringLiteral("json")) ? Format::Json
                                                             : Format::Text;

    // Declared before the session and therefore destroyed after it: the signals stay held until
    // the session's own destructor is through.
    StopSignals stop;
    Session session;
    if (const int status = session.StartAndOpen(args.positional[0]); status != kDone) {
        return status;
    }
    CInstrumentLink& link = session.Link();
    // The Readings page learns the output option (the analogue unit) from the mode first.
    const std::optional<cmd::ModeSetting> mode = config::ReadMode(link, Recorder());
    // If the mode could not be read, the unit of option 0 is used and the polling goes ahead
    // regardless.
    const QString unit =
        QString::fromLatin1(cmd::AnalogueUnit(mode ? mode->outputOption : 0)).trimmed();

    const UsbInstrument& current = session.Current();
    const QString serial = FromCore(current.serial);
    const QString name = FromCore(RecordName(session.Names(), current.record));
    // An instrument without a name goes by its serial number, so the name is not left blank in the
    // rows.
    const live::Instrument instrument{serial, name.isEmpty() ? serial : name,
                                      live::UsbLink(current.port)};
    if (format == Format::Csv) {
        // Written once, before the first poll, so even a run stopped at once leaves a valid CSV
        // header.
        OutBytes(live::ReadingCsvHeader());
    }
    long long answered = 0;
    long long polls = 0;
    QElapsedTimer clock;
    clock.start();
    // With --follow the count is not looked at. polls is raised only after a row is written, so a
    // stop while waiting does not count as a poll.
    for (; follow || polls < count; ++polls) {
        if (polls > 0) {
            // Polls start one interval apart, as the page's timer starts them.
            const qint64 due = static_cast<qint64>(polls) * interval - clock.elapsed();
            if (stop.Wait(std::max<qint64>(due, 0))) {
                break;
            }
        } else if (stop.Wait(0)) {
            break;
        }
        // New for each poll, so a reading that is not answered shows as missing and not as the
        // value from the poll before.
        Values values;
        // Taken before the exchange, so a row carries the time its poll began.
        const QDateTime time = QDateTime::currentDateTimeUtc();
        pages::PollWindowReadings(link, [&values](const cmd::ReadingFrame& frame) {
            if (const std::optional<std::size_t> column = Column(frame.kind)) {
                // If a kind arrives twice in one poll, the later frame wins.
                values[*column] = FromCore(frame.text).trimmed();
            }
        });
        const bool any = std::any_of(values.begin(), values.end(),
                                     [](const std::optional<QString>& v) { return v.has_value(); });
        // Counts polls with at least one reading, however many of the five are missing.
        answered += any ? 1 : 0;
        // A row is written for an unanswered poll as well, so the sequence, which starts at 1, has
        // no gaps.
        OutLine(format, Row(time, instrument, values, unit, static_cast<std::uint64_t>(polls) + 1),
                values);
    }
    // One answered poll is enough for success; kNoAnswer is for a run in which every poll stayed
    // silent.
    if (polls > 0 && answered == 0) {
        Error(Text::tr("%1 did not answer the readings poll.").arg(session.Describe()));
        return kNoAnswer;
    }
    return kDone;
}

// Like Read, opens the instrument only once the arguments are right.
int Reset(const QStringList& argv) {
    const Args args = Parse("reset", argv);
    if (!args.error.isEmpty()) {
        return UsageError("reset", args.error);
    }
    if (args.positional.size() != 1) {
        return UsageError("reset", Text::tr("one instrument is needed"));
    }
    Session session;
    if (const int status = session.StartAndOpen(args.positional[0]); status != kDone) {
        return status;
    }
    CInstrumentLink& link = session.Link();
    bool accepted = false;
    {
        // The block ends the turn before the message is printed. The busy mark is cleared within
        // it, whether or not the reset was accepted.
        const config::LinkTurn turn(link);
        accepted = pages::WriteAcknowledged(link, cmd::StatisticsReset());
        link.m_bBusy = false;
    }
    if (!accepted) {
        // Qt finds a translation by context and exact source text. This one is looked up under
        // CReadings, so changing a word here would lose its translation.
        Error(QCoreApplication::translate("CReadings",
                                          "The instrument did not accept the reset:\nMax., Min. "
                                          "and Total Count were not cleared."));
        return kNoAnswer;
    }
    return kDone;
}

}  // namespace ctl

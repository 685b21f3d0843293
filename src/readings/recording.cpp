// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/private_file.h"
#include "readings/csv.h"
#include "readings/feed.h"
#include "readings/schema.h"

namespace live {

namespace {

// Turns a recorded CSV file into an in-memory recording that can be searched and drawn, and copies
// a time range of such a file into a new one. Both paths open the source, let a row reader split
// it into fields, and check the first row as the header before taking any other. When loading, a
// builder appends the readings to parallel columns, and a finishing step then derives the pieces,
// the min/max levels and the alarm steps. The queries rely on that order: times must ascend and
// the finishing step must have run before readings are searched or thinned for drawing.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Recording)
};

// Both the size of one read and the amount of pending output after which the export writes.
constexpr std::size_t kChunk = 1 << 20;
// A row longer than this is no row of ours: it is skipped, and memory stays bounded.
constexpr std::size_t kMaxRow = 64 * 1024;
// The event word, then the item, its old value and its new value. The header check counts the
// event names instead, so the two must agree, or every row of a recording with events would count
// as damaged.
constexpr std::size_t kEventFields = 4;
// Damaged rows beyond this many are still counted, but their row numbers are not kept.
constexpr std::size_t kDamagedKept = 20;

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The whole text has to be one finite number: "12.5" and " +3 " pass, while "12x", "inf" and an
// empty text give nothing. The plus is taken off first because from_chars does not accept one.
std::optional<double> Number(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// NaN stands for a missing or unreadable value, so the column keeps one entry per reading.
float FloatOr(std::string_view text) {
    const std::optional<double> value = Number(text);
    return value ? static_cast<float>(*value) : std::numeric_limits<float>::quiet_NaN();
}

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// What Inert added for a spreadsheet goes again.
QString Outside(std::string_view s) {
    QString text = Text(s);
    // The apostrophe goes only if Inert would put it back in front of the rest. A text that merely
    // begins with one keeps it.
    if (text.size() > 1 && text.front() == u'\'' && Inert(text.mid(1)) == text) {
        text.remove(0, 1);
    }
    return text;
}

std::optional<EventKind> KindOf(std::string_view word) {
    const QByteArray text(word.data(), static_cast<qsizetype>(word.size()));
    // Tries the kinds by number up to SilenceEnd, so a kind declared after that one would not be
    // recognised in a file.
    for (int k = 0; k <= static_cast<int>(EventKind::SilenceEnd); ++k) {
        if (EventWord(static_cast<EventKind>(k)).toUtf8() == text) {
            return static_cast<EventKind>(k);
        }
    }
    return std::nullopt;
}

// Reads exactly n digits from position at. A text that is too short or has another character there
// gives false and leaves *value alone.
bool Digits(std::string_view s, std::size_t at, std::size_t n, int* value) {
    if (at + n > s.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. For 1970-01-01 that gives year 1969, era 4, year 369 of the era and day
    // 306, which add up to 719468 and, less the constant, to 0.
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// The rows of a CSV file as RFC 4180 has them, read in pieces; CRLF or LF.
class RowReader {
public:
    using Row = std::function<bool(const std::vector<std::string_view>& fields, std::int64_t row)>;

    // The descriptor is borrowed and has to stay open while rows are read. cancel may be null and
    // progress may be empty.
    RowReader(int fd, std::int64_t size, const std::atomic<bool>* cancel,
              const ReadProgress& progress)
        : m_fd(fd), m_size(size), m_cancel(cancel), m_progress(progress) {}

    // Every row in turn until onRow returns false; false on a read error (errno set) or a
    // cancel. Rows too long to be ours are told as rows of no fields.
    bool Each(const Row& onRow) {
        std::string buffer;
        std::size_t at = 0;
        bool eof = false;
        std::int64_t done = 0;
        bool skipping = false;  // inside a row too long, until its line ends
        while (true) {
            // Refills until a full window lies ahead or the file ends. Parse depends on this: when
            // it finds no line end in the window, the row is really too long and not just half
            // read.
            if (!eof && buffer.size() - at < kMaxRow + 2) {
                // Looked at once per read, not per row, so a cancel takes effect at the next
                // refill.
                if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
                    m_cancelled = true;
                    return false;
                }
                // This moves the bytes that the fields point into, so the views given to onRow
                // hold only during that call.
                buffer.erase(0, at);
                at = 0;
                const std::size_t had = buffer.size();
                buffer.resize(had + kChunk);
                ssize_t n = 0;
                do {
                    n = ::read(m_fd, buffer.data() + had, kChunk);
                } while (n < 0 && errno == EINTR);
                if (n < 0) {
                    return false;
                }
                buffer.resize(had + static_cast<std::size_t>(n));
                eof = n == 0;
                // The size was taken when the file was opened, so done can pass it if the file
                // grows while it is read.
                done += n;
                if (m_progress) {
                    m_progress(done, m_size);
                }
                continue;
            }
            if (at >= buffer.size()) {
                return true;
            }
            if (skipping) {
                const std::size_t nl = buffer.find('\n', at);
                // Without a line end the whole buffer is dropped and the search goes on in the
                // next read, so a huge line never piles up in memory.
                at = nl == std::string::npos ? buffer.size() : nl + 1;
                skipping = nl == std::string::npos;
                continue;
            }
            const std::size_t used = Parse(buffer, at);
            // Zero can only mean too long, as even an empty line takes one byte.
            if (used == 0) {
                // Not complete within kMaxRow bytes: no row of ours.
                ++m_row;
                m_fields.clear();
                // Being stopped by onRow is not an error and returns true, so a caller that stops
                // early has to remember why by itself.
                if (!onRow(m_fields, m_row)) {
                    return true;
                }
                skipping = true;
                continue;
            }
            at += used;
            // Counts rows, with the header as 1. A line break inside a quoted field does not add
            // one.
            ++m_row;
            if (!onRow(m_fields, m_row)) {
                return true;
            }
        }
    }

    bool Cancelled() const { return m_cancelled; }

private:
    // One row from buffer[at] (the buffer holds at least kMaxRow bytes from there, or the rest
    // of the file): its fields in m_fields and the bytes it took; 0 when it is longer than kMaxRow.
    std::size_t Parse(const std::string& buffer, std::size_t at) {
        m_fields.clear();
        const char* begin = buffer.data() + at;
        const std::size_t left = buffer.size() - at;
        const std::size_t window = std::min(left, kMaxRow);
        const char* nl = static_cast<const char*>(std::memchr(begin, '\n', window));
        // With no more than kMaxRow bytes left, a missing line end is just the last line of the
        // file, which is still taken.
        if (nl == nullptr && left > kMaxRow) {
            return 0;
        }
        const char* end = nl != nullptr ? nl : begin + left;
        if (std::memchr(begin, '"', static_cast<std::size_t>(end - begin)) != nullptr) {
            // The window is passed on and not just this line, because a quoted field may run past
            // the first line end.
            return ParseQuoted(begin, window, left > kMaxRow);
        }
        const char* lineEnd = end > begin && end[-1] == '\r' ? end - 1 : end;
        // Without quotes the fields are views straight into the buffer, with nothing copied. An
        // empty line gives one empty field, not none, which keeps it apart from a row that is too
        // long.
        for (const char* p = begin;;) {
            const auto* comma = static_cast<const char*>(
                std::memchr(p, ',', static_cast<std::size_t>(lineEnd - p)));
            if (comma == nullptr) {
                m_fields.emplace_back(p, static_cast<std::size_t>(lineEnd - p));
                break;
            }
            m_fields.emplace_back(p, static_cast<std::size_t>(comma - p));
            p = comma + 1;
        }
        return static_cast<std::size_t>(end - begin) + (nl != nullptr ? 1 : 0);
    }

    // A row with quoted fields, which may hold commas, quotes and line breaks.
    std::size_t ParseQuoted(const char* begin, std::size_t window, bool cut) {
        m_owned.clear();
        std::string field;
        bool quoted = false;
        bool wasQuoted = false;
        std::size_t i = 0;
        for (; i < window; ++i) {
            const char c = begin[i];
            if (quoted) {
                if (c != '"') {
                    field += c;
                } else if (i + 1 < window && begin[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == ',') {
                m_owned.push_back(std::move(field));
                field.clear();
                wasQuoted = false;
            } else if (c == '\n') {
                break;
            } else if (c != '\r' || (i + 1 < window && begin[i + 1] != '\n')) {
                field += c;
            }
        }
        // The window ran out before the row ended and the file goes on, so the row counts as too
        // long. Without more file, the end of the window ends the row.
        if (i == window && cut) {
            return 0;
        }
        m_owned.push_back(std::move(field));
        // The views are made only after the last push_back: a growing vector moves its strings,
        // and the characters of short ones move with them.
        for (const std::string& f : m_owned) {
            m_fields.emplace_back(f);
        }
        return std::min(i + 1, window);
    }

    int m_fd;
    std::int64_t m_size;
    const std::atomic<bool>* m_cancel;
    ReadProgress m_progress;
    bool m_cancelled = false;
    std::int64_t m_row = 0;
    std::vector<std::string_view> m_fields;
    // Backs the views in m_fields for a row with quotes, until the next such row is parsed.
    std::vector<std::string> m_owned;
};

// Whether the first row is a header of ours; the reason when not.
QString HeaderError(const std::vector<std::string_view>& fields, bool* withEvents) {
    // The column count alone chooses between the two layouts; any other count is compared with the
    // plain readings layout. An empty result means the header is accepted, and *withEvents matters
    // only then.
    QStringList expected = ReadingFieldNames();
    const QStringList events = EventFieldNames();
    *withEvents = fields.size() == static_cast<std::size_t>(expected.size() + events.size());
    if (*withEvents) {
        expected += events;
    }
    // No fields at all is how the reader tells a first line that is too long.
    if (fields.empty()) {
        return Texts::tr("its first line is no header: %1 is expected.")
            .arg(ReadingFieldNames().join(u','));
    }
    if (fields.size() == 1 && fields[0].empty()) {
        return Texts::tr("its first line is empty, where the header %1 is expected.")
            .arg(ReadingFieldNames().join(u','));
    }
    // Names are compared before the count, over the columns both have, so a wrong name is reported
    // in preference to a wrong number of columns.
    for (std::size_t i = 0; i < std::min(fields.size(), static_cast<std::size_t>(expected.size()));
         ++i) {
        std::string_view field = fields[i];
        if (i == 0 && field.substr(0, 3) == "\xEF\xBB\xBF") {
            field.remove_prefix(3);  // a byte order mark, as some spreadsheets write
        }
        const QString name = Text(field).trimmed();
        if (name != expected[static_cast<qsizetype>(i)]) {
            return Texts::tr("column %1 of its header is \"%2\", where \"%3\" is expected.")
                .arg(i + 1)
                .arg(name.left(40), expected[static_cast<qsizetype>(i)]);
        }
    }
    if (fields.size() != static_cast<std::size_t>(expected.size())) {
        return Texts::tr(
                   "its header has %1 columns, where %2 (readings) or %3 (a recording with "
                   "events) are expected.")
            .arg(fields.size())
            .arg(kReadingFields.size())
            .arg(kReadingFields.size() + kEventFields);
    }
    return {};
}

// Owns the open file. Device and inode identify it whatever name it is reached by, which the
// export uses to recognise its own source.
struct Source {
    quorvel::UniqueFd fd;
    std::int64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<Source> OpenSource(const QString& path, QString* error) {
    std::string why;
    Source source;
    source.fd =
        quorvel::OpenRegularForReading(QFile::encodeName(path).toStdString(), nullptr, &why);
    struct stat st {};
    // Asks the open descriptor and not the path, so the size and identity belong to the file that
    // is read even if the path is replaced meanwhile.
    if (!source.fd.IsValid() || ::fstat(source.fd.Get(), &st) != 0) {
        *error = Texts::tr("%1 cannot be read: %2")
                     .arg(path,
                          QString::fromLocal8Bit(why.empty() ? std::strerror(errno) : why.c_str()));
        return std::nullopt;
    }
    source.size = st.st_size;
    source.device = st.st_dev;
    source.inode = st.st_ino;
    return source;
}

}  // namespace

// Takes the rows of a file into a Recording.
class RecordingBuilder {
public:
    // withEvents of the recording must be set from the header before the first Row, and Finish
    // comes once after the last.
    explicit RecordingBuilder(Recording& r) : m_r(r) {}

    // Sorts a row into damaged, event, reading without a rate, or reading. Only the last adds to
    // the columns, and it adds to all of them, so one index means the same reading everywhere.
    void Row(const std::vector<std::string_view>& f, std::int64_t line) {
        ++m_r.rows;
        // The exact count is checked before any field is used, which is what makes the fixed
        // indexes further down valid. A row of another length gets no time and ends up as damaged.
        const std::size_t count = kReadingFields.size() + (m_r.withEvents ? kEventFields : 0);
        const std::optional<std::int64_t> ms =
            f.size() == count ? ParseUtcMs(Trimmed(f[0])) : std::nullopt;
        std::optional<EventKind> kind;
        // Without event columns every row is a poll; with them the event word decides.
        bool poll = !m_r.withEvents;
        if (ms && m_r.withEvents) {
            const std::string_view word = Trimmed(f[kReadingFields.size()]);
            poll = word == "poll";
            kind = poll ? std::nullopt : KindOf(word);
        }
        if (!ms || (!poll && !kind)) {
            ++m_r.damaged;
            if (m_r.damagedLines.size() < kDamagedKept) {
                m_r.damagedLines.push_back(line);
            }
            return;
        }
        // The first usable row, poll or event, names the instrument. While both serial and name
        // are empty, the next row is tried.
        if (m_r.serial.isEmpty() && m_r.name.isEmpty()) {
            m_r.serial = Outside(Trimmed(f[1]));
            m_r.name = Outside(Trimmed(f[2]));
            m_r.link = Outside(Trimmed(f[3]));
        }
        // Minimum and maximum, not first and last row, since the clock may be set back during a
        // recording.
        m_firstMs = std::min(m_firstMs, *ms);
        m_lastMs = std::max(m_lastMs, *ms);
        if (!poll) {
            const std::size_t e = kReadingFields.size();
            m_r.events.push_back({*ms, RecordedEvent::Edge::None, *kind, Text(f[e + 1]),
                                  Text(f[e + 2]), Text(f[e + 3])});
            // After these events the next reading starts a new piece, so that no line is drawn
            // across the interruption, however short it was.
            switch (*kind) {
                case EventKind::SilenceStart:
                case EventKind::Disconnect:
                case EventKind::Connect:
                case EventKind::Switch:
                    m_breakPending = true;
                    break;
                default:
                    break;
            }
            return;
        }
        const std::optional<double> rate = Number(f[4]);
        if (!rate) {
            ++m_r.withoutRate;
            m_breakPending = true;  // nothing to draw there
            return;
        }
        // Notes the index the coming reading will get. The very first reading needs no mark,
        // because index 0 starts a piece anyway.
        if (m_breakPending && !m_r.ms.empty()) {
            m_r.m_forcedBreaks.push_back(static_cast<std::uint32_t>(m_r.ms.size()));
        }
        m_breakPending = false;
        // A clock set back must not break the order the searches rely on.
        m_r.ms.push_back(m_r.ms.empty() ? *ms : std::max(*ms, m_r.ms.back()));
        m_r.rate.push_back(*rate);
        m_r.analogue.push_back(FloatOr(f[5]));
        m_r.minimum.push_back(FloatOr(f[7]));
        m_r.maximum.push_back(FloatOr(f[8]));
        const std::string_view unit = Trimmed(f[6]);
        // The codes that UnitText turns back into text; 0 is an unknown or empty unit.
        m_r.unit.push_back(unit == "V" ? 1 : unit == "mA" ? 2 : 0);
    }

    void Finish() {
        // True once at least one row was usable, as the two limits start out crossed. The Start
        // and Stop entries go in before the recording is finished, because FirstMs and LastMs look
        // at the first and last event.
        if (m_firstMs <= m_lastMs) {
            m_r.events.insert(m_r.events.begin(),
                              RecordedEvent{m_firstMs, RecordedEvent::Edge::Start, {}, {}, {}, {}});
            m_r.events.push_back(
                RecordedEvent{m_lastMs, RecordedEvent::Edge::Stop, {}, {}, {}, {}});
        }
        m_r.Finish();
    }

private:
    Recording& m_r;
    bool m_breakPending = false;
    std::int64_t m_firstMs = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_lastMs = std::numeric_limits<std::int64_t>::min();
};

// Takes date and time with a T or a space between, an optional fraction, and a required zone: Z,
// +hh:mm or +hhmm. 1970-01-01T01:00:00.25+01:00 gives 250.
std::optional<std::int64_t> ParseUtcMs(std::string_view s) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    // The length is tested before the single characters are, so no index runs past the end.
    if (!Digits(s, 0, 4, &y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, &mo) ||
        s[7] != '-' || !Digits(s, 8, 2, &d) || (s[10] != 'T' && s[10] != ' ') ||
        !Digits(s, 11, 2, &h) || s[13] != ':' || !Digits(s, 14, 2, &mi) || s[16] != ':' ||
        !Digits(s, 17, 2, &se)) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds and comes out as the first second of the next
    // minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    int ms = 0;
    if (at < s.size() && s[at] == '.') {
        ++at;
        int digits = 0;
        for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++digits) {
            // Digits after the third are read but cut off, not rounded. Shorter fractions are
            // filled up below, so .5 becomes 500.
            if (digits < 3) {
                ms = ms * 10 + (s[at] - '0');
            }
        }
        if (digits == 0) {
            return std::nullopt;
        }
        for (int k = digits; k < 3; ++k) {
            ms *= 10;
        }
    }
    int offsetMin = 0;
    if (at < s.size() && s[at] == 'Z' && at + 1 == s.size()) {
        // UTC
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        int oh = 0;
        int om = 0;
        // 1 when the offset has a colon, which shifts the minutes and the expected end by one.
        const std::size_t colon = at + 3 < s.size() && s[at + 3] == ':' ? 1 : 0;
        if (!Digits(s, at + 1, 2, &oh) || !Digits(s, at + 3 + colon, 2, &om) ||
            at + 5 + colon != s.size()) {
            return std::nullopt;
        }
        offsetMin = (s[at] == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
        return std::nullopt;  // a time without its zone is no time of ours
    }
    // The offset is subtracted because local time runs ahead of UTC by a positive one.
    const std::int64_t seconds =
        DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offsetMin * 60;
    return seconds * 1000 + ms;
}

// The earlier of the first reading and the first event, or 0 when there is neither. With no
// readings, the largest possible value loses to any event.
std::int64_t Recording::FirstMs() const {
    const std::int64_t reading = ms.empty() ? std::numeric_limits<std::int64_t>::max() : ms.front();
    return events.empty() ? (ms.empty() ? 0 : reading) : std::min(reading, events.front().ms);
}

std::int64_t Recording::LastMs() const {
    const std::int64_t reading = ms.empty() ? std::numeric_limits<std::int64_t>::min() : ms.back();
    return events.empty() ? (ms.empty() ? 0 : reading) : std::max(reading, events.back().ms);
}

// Counts capacity and not size, so room reserved but not used is included.
std::size_t Recording::MemoryBytes() const {
    std::size_t bytes =
        sizeof(*this) + ms.capacity() * sizeof(std::int64_t) + rate.capacity() * sizeof(double) +
        (analogue.capacity() + minimum.capacity() + maximum.capacity()) * sizeof(float) +
        unit.capacity() + pieceStarts.capacity() * sizeof(std::uint32_t) +
        events.capacity() * sizeof(RecordedEvent);
    for (const auto& level : m_levels) {
        bytes += level.capacity() * sizeof(level[0]);
    }
    return bytes;
}

QString Recording::UnitText(std::uint8_t unit) {
    return unit == 1 ? QStringLiteral("V") : unit == 2 ? QStringLiteral("mA") : QString();
}

// Works out everything derived from the rows. It needs the complete columns and the events with
// their edges in place.
void Recording::Finish() {
    // The usual interval between readings, from the first ones.
    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < ms.size() && intervals.size() < 4096; ++i) {
        intervals.push_back(ms[i] - ms[i - 1]);
    }
    std::int64_t gap = kMinGapMs;
    if (!intervals.empty()) {
        auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
        std::nth_element(intervals.begin(), middle, intervals.end());
        // The gap limit is three times the median interval, but at least kMinGapMs. The median is
        // hardly moved by a few long pauses, where a mean would grow with them. A median of 2000
        // ms gives 6000 ms, if that is above the minimum.
        gap = std::max(gap, 3 * *middle);
    }
    pieceStarts.clear();
    std::size_t forced = 0;
    // The forced breaks were noted in ascending order, so one cursor moving along with i finds
    // them all in a single pass.
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const bool isForced = forced < m_forcedBreaks.size() && m_forcedBreaks[forced] == i;
        forced += isForced ? 1 : 0;
        if (i == 0 || isForced || ms[i] - ms[i - 1] >= gap) {
            pieceStarts.push_back(static_cast<std::uint32_t>(i));
        }
    }
    m_forcedBreaks.clear();
    m_forcedBreaks.shrink_to_fit();

    m_levels.clear();
    std::size_t size = kBlock;
    // Each level holds, per block, the indexes of the lowest and highest rate, in blocks kBlock
    // times larger than the level below. Were kBlock 10, 2500 readings would give 250, 25 and 2
    // entries. Only whole blocks are stored; MinMax reads the remainder from finer levels or
    // single readings.
    while (ms.size() >= size) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> level(ms.size() / size);
        for (std::size_t b = 0; b < level.size(); ++b) {
            std::uint32_t lo = static_cast<std::uint32_t>(b * size);
            std::uint32_t hi = lo;
            if (m_levels.empty()) {
                for (std::size_t i = b * size; i < (b + 1) * size; ++i) {
                    lo = rate[i] < rate[lo] ? static_cast<std::uint32_t>(i) : lo;
                    hi = rate[i] > rate[hi] ? static_cast<std::uint32_t>(i) : hi;
                }
            } else {
                // Higher levels compare the winners of the level below and need not read all rates
                // again.
                const auto& below = m_levels.back();
                lo = below[b * kBlock].first;
                hi = below[b * kBlock].second;
                for (std::size_t k = b * kBlock; k < (b + 1) * kBlock; ++k) {
                    lo = rate[below[k].first] < rate[lo] ? below[k].first : lo;
                    hi = rate[below[k].second] > rate[hi] ? below[k].second : hi;
                }
            }
            level[b] = {lo, hi};
        }
        m_levels.push_back(std::move(level));
        size *= kBlock;
    }

    // The alarm levels: as the first change of each says they were before it, then as changed.
    lowAlarm.clear();
    highAlarm.clear();
    const std::int64_t first = FirstMs();
    for (const RecordedEvent& e : events) {
        // The Start and Stop entries are not events of the instrument, and their kind is just a
        // default value.
        if (e.edge != RecordedEvent::Edge::None || e.kind != EventKind::Factor) {
            continue;
        }
        std::vector<AlarmStep>* steps = e.item == QLatin1StringView("Low Alarm")    ? &lowAlarm
                                        : e.item == QLatin1StringView("High Alarm") ? &highAlarm
                                                                                    : nullptr;
        if (steps == nullptr) {
            continue;
        }
        const auto value = [](const QString& text) {
            return Number(std::string_view(text.toUtf8().toStdString()));
        };
        // Before its first change a level is known only from that change's old value. Low Alarm
        // going from 5 to 8 at 60000 in a recording that starts at 0 gives the steps 0: 5 and
        // 60000: 8. An alarm that never changes has no steps.
        if (steps->empty()) {
            steps->push_back({first, value(e.oldValue)});
        }
        steps->push_back({e.ms, value(e.newValue)});
    }
}

// Index of the reading closest in time, or nothing when there are none. Halfway between two the
// earlier one wins: with readings at 1000 and 2000, 1500 gives the first.
std::optional<std::size_t> Recording::Nearest(std::int64_t t) const {
    if (ms.empty()) {
        return std::nullopt;
    }
    const auto after = std::lower_bound(ms.begin(), ms.end(), t);
    if (after == ms.begin()) {
        return 0;
    }
    if (after == ms.end()) {
        return ms.size() - 1;
    }
    const auto i = static_cast<std::size_t>(after - ms.begin());
    return t - ms[i - 1] <= ms[i] - t ? i - 1 : i;
}

// Indexes of the lowest and highest rate in [a, b), the earliest one among equals. The range must
// not be empty and must lie within the readings.
std::pair<std::size_t, std::size_t> Recording::MinMax(std::size_t a, std::size_t b) const {
    std::size_t lo = a;
    std::size_t hi = a;
    const auto take = [&](std::size_t low, std::size_t high) {
        lo = rate[low] < rate[lo] ? low : lo;
        hi = rate[high] > rate[hi] ? high : hi;
    };
    for (std::size_t i = a; i < b;) {
        // The largest whole block that starts here and ends inside.
        std::size_t size = 1;
        std::size_t level = 0;
        // Climbs the levels while i is aligned to the larger block and the block still fits. With
        // a kBlock of 10, the range 95 to 320 takes five single readings, two blocks of 100 and
        // two of 10: nine lookups for 225 readings.
        for (std::size_t s = kBlock; level < m_levels.size() && i % s == 0 && i + s <= b;
             s *= kBlock) {
            size = s;
            ++level;
        }
        if (level > 0) {
            const auto& [low, high] = m_levels[level - 1][i / size];
            take(low, high);
        } else {
            take(i, i);
        }
        i += size;
    }
    return {lo, hi};
}

// Thins the readings of a time window for drawing, one list per unbroken line. Where there are too
// many, each column keeps its lowest and highest reading, so short spikes stay visible.
std::vector<QList<QPointF>> Recording::Decimated(std::int64_t fromMs, std::int64_t toMs,
                                                 int columns, std::size_t maxPieces) const {
    std::vector<QList<QPointF>> pieces;
    if (ms.empty() || columns < 1 || toMs < fromMs) {
        return pieces;
    }
    const auto isStart = [this](std::size_t i) {
        return std::binary_search(pieceStarts.begin(), pieceStarts.end(),
                                  static_cast<std::uint32_t>(i));
    };
    auto a = static_cast<std::size_t>(std::lower_bound(ms.begin(), ms.end(), fromMs) - ms.begin());
    auto b = static_cast<std::size_t>(std::upper_bound(ms.begin(), ms.end(), toMs) - ms.begin());
    // The readings just outside, so that the line runs to the edges.
    if (a > 0 && a < ms.size() && !isStart(a)) {
        --a;
    }
    if (b < ms.size() && b > 0 && !isStart(b)) {
        ++b;
    }
    if (a >= b) {
        return pieces;
    }
    // The first piece start after a, since the first list is opened without one. It only moves
    // forward, so the calls of walk must go from left to right.
    auto next = static_cast<std::size_t>(
        std::upper_bound(pieceStarts.begin(), pieceStarts.end(), static_cast<std::uint32_t>(a)) -
        pieceStarts.begin());
    const auto point = [this](std::size_t i) {
        return QPointF(static_cast<double>(ms[i]), rate[i]);
    };
    pieces.emplace_back();
    // Cuts [r0, r1) at the gaps inside it, calling emit for each part.
    const auto walk = [&](std::size_t r0, std::size_t r1, const auto& emitPart) {
        while (r0 < r1) {
            const std::size_t gapAt = next < pieceStarts.size() ? pieceStarts[next] : ms.size();
            if (gapAt == r0) {
                if (!pieces.back().isEmpty()) {
                    pieces.emplace_back();
                }
                ++next;
                continue;
            }
            const std::size_t end = std::min(r1, gapAt);
            emitPart(r0, end);
            r0 = end;
        }
    };
    // With at most two readings per column, thinning would save nothing, so each one is drawn.
    if (b - a <= 2 * static_cast<std::size_t>(columns)) {
        walk(a, b, [&](std::size_t r0, std::size_t r1) {
            for (std::size_t i = r0; i < r1; ++i) {
                pieces.back().append(point(i));
            }
        });
    } else {
        const std::int64_t span = std::max<std::int64_t>(1, toMs - fromMs);
        std::size_t r0 = a;
        for (int c = 0; c < columns && r0 < b; ++c) {
            const std::int64_t end = fromMs + span * (c + 1) / columns;
            // The last column runs to b and not to its end time; otherwise a reading exactly at
            // toMs and the extra one beyond the window would be lost. For 0 to 1000 in four
            // columns the others end at 250, 500 and 750.
            const std::size_t r1 =
                c == columns - 1
                    ? b
                    : static_cast<std::size_t>(
                          std::lower_bound(ms.begin() + static_cast<std::ptrdiff_t>(r0),
                                           ms.begin() + static_cast<std::ptrdiff_t>(b), end) -
                          ms.begin());
            walk(r0, r1, [&](std::size_t p0, std::size_t p1) {
                const auto [lo, hi] = MinMax(p0, p1);
                // The two are added in order of index, not of value, so that time does not run
                // backwards along the line.
                pieces.back().append(point(std::min(lo, hi)));
                if (lo != hi) {
                    pieces.back().append(point(std::max(lo, hi)));
                }
            });
            r0 = r1;
        }
    }
    if (pieces.back().isEmpty()) {
        pieces.pop_back();
    }
    if (pieces.size() <= std::max<std::size_t>(maxPieces, 1)) {
        return pieces;
    }
    // Too many to draw: the widest gaps stay.
    std::vector<std::pair<double, std::size_t>> gaps;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        // The gap before piece k is stored with k, so keeping a gap means starting a new list at
        // that piece.
        gaps.emplace_back(pieces[k].front().x() - pieces[k - 1].back().x(), k);
    }
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<bool> keep(pieces.size(), false);
    // Keeping maxPieces - 1 gaps leaves maxPieces lists; the sum on the left avoids wrapping below
    // zero for 0. With a limit of 3 and gaps of 5, 60 and 9 seconds, the last two stay and the
    // first two pieces are joined.
    for (std::size_t r = 0; r + 1 < maxPieces && r < gaps.size(); ++r) {
        keep[gaps[r].second] = true;
    }
    std::vector<QList<QPointF>> bridged;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k == 0 || keep[k]) {
            bridged.push_back(std::move(pieces[k]));
        } else {
            bridged.back().append(pieces[k]);
        }
    }
    return bridged;
}

// Lowest and highest rate with both ends of the window included, or nothing when no reading falls
// in it.
std::optional<std::pair<double, double>> Recording::Range(std::int64_t fromMs,
                                                          std::int64_t toMs) const {
    const auto a =
        static_cast<std::size_t>(std::lower_bound(ms.begin(), ms.end(), fromMs) - ms.begin());
    const auto b =
        static_cast<std::size_t>(std::upper_bound(ms.begin(), ms.end(), toMs) - ms.begin());
    if (a >= b) {
        return std::nullopt;
    }
    const auto [lo, hi] = MinMax(a, b);
    return std::make_pair(rate[lo], rate[hi]);
}

// The result carries a recording, an error or the cancelled mark, one of the three. The recording
// is handed over only once it is finished.
RecordingResult ReadRecording(const QString& path, const std::atomic<bool>* cancel,
                              const ReadProgress& progress) {
    RecordingResult result;
    std::optional<Source> source = OpenSource(path, &result.error);
    if (!source) {
        return result;
    }
    auto recording = std::make_shared<Recording>();
    RecordingBuilder builder(*recording);
    // A week at four readings a second: some 110 bytes a row.
    const auto expected = static_cast<std::size_t>(source->size / 100);
    recording->ms.reserve(expected);
    recording->rate.reserve(expected);
    recording->analogue.reserve(expected);
    recording->minimum.reserve(expected);
    recording->maximum.reserve(expected);
    recording->unit.reserve(expected);
    bool header = true;
    QString refused;
    RowReader reader(source->fd.Get(), source->size, cancel, progress);
    const bool read =
        reader.Each([&](const std::vector<std::string_view>& fields, std::int64_t row) {
            if (header) {
                header = false;
                refused = HeaderError(fields, &recording->withEvents);
                // A refused header stops the reading, yet Each still returns true, so the reason
                // is tested separately below.
                return refused.isEmpty();
            }
            builder.Row(fields, row);
            return true;
        });
    // Tested before read, as a cancel also makes Each return false but leaves no errno to report.
    if (reader.Cancelled()) {
        result.cancelled = true;
        return result;
    }
    if (!read) {
        result.error = Texts::tr("%1 cannot be read: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // Still set when not even one row came, which means an empty file.
    if (header) {
        result.error = Texts::tr("%1 is not a recording: the file is empty.").arg(path);
        return result;
    }
    if (!refused.isEmpty()) {
        result.error = Texts::tr("%1 is not a recording of readings: %2").arg(path, refused);
        return result;
    }
    // Rows without a rate are not damaged, so a recording that holds only events is accepted. Past
    // this point at least one row was usable.
    if (recording->rows == recording->damaged) {
        result.error =
            recording->rows == 0
                ? Texts::tr("%1 holds no readings: it has a header and no rows.").arg(path)
                : Texts::tr("%1 holds no readings: none of its %2 rows can be read.")
                      .arg(path)
                      .arg(recording->rows);
        return result;
    }
    builder.Finish();
    for (auto* column : {&recording->analogue, &recording->minimum, &recording->maximum}) {
        column->shrink_to_fit();
    }
    recording->ms.shrink_to_fit();
    recording->rate.shrink_to_fit();
    recording->unit.shrink_to_fit();
    result.recording = std::move(recording);
    return result;
}

// Reads the source file again and copies the rows whose time lies in the range, both ends
// included. The loaded recording is not used, so events and rows without a rate are copied as
// well.
bool ExportRecordingRange(const QString& source, std::int64_t fromMs, std::int64_t toMs,
                          const QString& target, QString* error) {
    QString why;
    std::optional<Source> in = OpenSource(source, &why);
    if (!in) {
        *error = why;
        return false;
    }
    struct stat st {};
    // Compared by identity, so another spelling of the path or a link to the source is caught too.
    // This has to come before the target is opened for writing. A target that does not exist yet
    // fails the stat and goes on.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && st.st_dev == in->device &&
        st.st_ino == in->inode) {
        *error = Texts::tr("%1 is the recording shown: choose another file.").arg(target);
        return false;
    }
    std::string refusal;
    quorvel::UniqueFd out = quorvel::OpenPrivateForWriting(QFile::encodeName(target).toStdString(),
                                                           quorvel::Links::kFollow, &refusal);
    if (!out.IsValid()) {
        *error = Texts::tr("%1 cannot be written: %2")
                     .arg(target, QString::fromLocal8Bit(refusal.c_str()));
        return false;
    }
    QByteArray pending;
    bool written = true;
    // Loops because write may take only part of the data. After a failure written stays false, and
    // later calls just empty the buffer.
    const auto flush = [&] {
        const char* data = pending.constData();
        auto left = static_cast<std::size_t>(pending.size());
        while (written && left > 0) {
            const ssize_t n = ::write(out.Get(), data, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            written = n > 0;
            data += n > 0 ? n : 0;
            left -= n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        pending.clear();
    };
    bool header = true;
    bool withEvents = false;
    QString refused;
    const std::size_t eventFields = kEventFields;
    // No cancel is passed, so a false result here can only be a read error.
    RowReader reader(in->fd.Get(), in->size, nullptr, {});
    const bool read = reader.Each([&](const std::vector<std::string_view>& fields, std::int64_t) {
        if (header) {
            header = false;
            refused = HeaderError(fields, &withEvents);
            pending += withEvents ? HeaderLine() : ReadingCsvHeader();
            return refused.isEmpty();
        }
        // Rows of another length, or without a readable time, are left out without a message.
        if (fields.size() != kReadingFields.size() + (withEvents ? eventFields : 0)) {
            return true;
        }
        const std::optional<std::int64_t> ms = ParseUtcMs(Trimmed(fields[0]));
        if (!ms || *ms < fromMs || *ms > toMs) {
            return true;
        }
        QStringList texts;
        for (const std::string_view field : fields) {
            texts << Text(field);
        }
        pending += CsvLine(texts);
        if (pending.size() > static_cast<qsizetype>(kChunk)) {
            flush();
        }
        // A failed write ends the reading at once instead of going through the rest of the source.
        return written;
    });
    // Writes what is left below the threshold; only after this is written final.
    flush();
    if (!read || header || !refused.isEmpty() || !written) {
        // Saved first, since building the message may change errno.
        const int e = errno;
        *error = !refused.isEmpty()
                     ? Texts::tr("%1 is not a recording of readings: %2").arg(source, refused)
                 : !written ? Texts::tr("%1 cannot be written: %2")
                                  .arg(target, QString::fromLocal8Bit(std::strerror(e)))
                            : Texts::tr("%1 cannot be read: %2")
                                  .arg(source, QString::fromLocal8Bit(std::strerror(e)));
        return false;
    }
    return true;
}

}  // namespace live

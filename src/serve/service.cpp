// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/service.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "config/apply.h"
#include "config/config_file.h"
#include "config/instrument_access.h"
#include "config/journal.h"
#include "engine/wifi_acceptor.h"
#include "link/device_db.h"
#include "link/settings_file.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/port_registry.h"
#include "readings/schema.h"
#include "telemetry/dashboard_discovery.h"
#include "telemetry/modbus_server.h"

namespace serve {

namespace {

// One Poller thread per connection talks to an instrument, and one Service finds, starts and stops
// these pollers. A poller learns the serial number, claims it from the Service, reads mode and
// factors, then polls in a loop and hands readings to the MQTT publisher and to the register
// values served over Modbus. Writes from either side are posted to the poller as jobs, so they
// never overlap a poll. Tick looks for USB ports, while Accepted takes in Wi-Fi peers. The Service
// guards pollers and claims with one mutex, register values with another; each Poller has its own
// for jobs, serial number and stop flags.
constexpr int kWifiCapacity = 32;
// A probe every this many polls: each connection is probed as often as the window probes a
// slot (one slot per poll, 32 slots).
constexpr std::uint64_t kPollsPerProbe = 32;
// A port whose device did not say its serial number is asked again after this long.
constexpr std::int64_t kQuietPortRetryMs = 5000;
// An instrument that has not answered a poll for this long is published as "no answer".
constexpr std::int64_t kNoAnswerMs = 3000;

// Uses the same context as the Texts of the option parser, so translators find the messages of
// both under QuorvelServe.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(QuorvelServe)
};

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A reading as the instrument sent it: a number where the text is one, else the text.
QJsonValue ReadingValue(const std::string& text) {
    const QString trimmed = QString::fromLatin1(text.c_str()).trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok ? QJsonValue(value) : QJsonValue(trimmed);
}

// These words appear in the answer to a set and in the log, so clients may compare them: treat
// them as part of the interface. Only "unchanged" and "applied" count as success for the callers.
const char* StatusKey(config::ApplyResult::Status status) {
    switch (status) {
        case config::ApplyResult::Status::NothingToWrite:
            return "unchanged";
        case config::ApplyResult::Status::Holds:
            return "applied";
        case config::ApplyResult::Status::DoesNotHold:
            return "differs";
        case config::ApplyResult::Status::Refused:
            return "refused";
        case config::ApplyResult::Status::ReadBackFailed:
            return "unconfirmed";
    }
    return "unknown";
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A reading or factor as a register value: nullopt unless the text is a number.
std::optional<float> Number(const std::optional<std::string>& text) {
    // Unlike ReadingValue there is no way back to the text, because registers hold numbers only: "
    // 4.20" gives 4.2, while "----" and a missing value both give nullopt.
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const float value = QString::fromLatin1(text->c_str()).trimmed().toFloat(&ok);
    return ok ? std::optional<float>(value) : std::nullopt;
}

// How long a Modbus client waits for its write at most: the restore path's reads and writes
// with their retries.
constexpr auto kModbusWriteWait = std::chrono::seconds(30);

}  // namespace

// Keeps polls on a fixed grid as long as they are quick, and drops missed turns instead of making
// them up in a burst. With a start of 0 and an interval of 1000 ms, an end at 300 gives 1000, an
// end at 1000 gives 2000 and an end at 1400 gives 2400.
std::chrono::steady_clock::time_point NextPollStart(std::chrono::steady_clock::time_point start,
                                                    std::chrono::steady_clock::time_point end,
                                                    std::chrono::milliseconds interval) {
    return end >= start + interval ? end + interval : start + interval;
}

// ---- One instrument.

Poller::Poller(Service& service, std::unique_ptr<engine::Connection> connection, std::string device)
    : m_service(service),
      m_connection(std::move(connection)),
      m_device(std::move(device)),
      m_usb(m_connection->GetKind() == engine::Connection::Kind::Usb) {}

// The thread uses this object until Run returns, and destroying a std::thread that is still
// joinable ends the program. An earlier request to sign off keeps its force, since only the first
// request sets that flag.
Poller::~Poller() {
    RequestStop(false);
    Join();
}

// Kept apart from the constructor so that the thread meets a fully built object.
void Poller::Start() {
    m_thread = std::thread([this] { Run(); });
}

// May be called repeatedly and from other threads. Jobs still queued when the thread sees the stop
// are not run.
void Poller::RequestStop(bool signOff) {
    std::lock_guard lock(m_mutex);
    // The first request decides about the sign-off. A port that vanished asks for a stop without
    // one, and a Shutdown that follows must not turn that into a sign-off on a dead line.
    if (!m_stop) {
        m_signOff = signOff;
    }
    m_stop = true;
    m_connection->SetHold(true);  // a poll that runs ends after its current read
    m_wake.notify_all();
}

// Does nothing for a poller that was not started or is already joined. It must not be called from
// the poller's own thread, which would wait for itself.
void Poller::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Jobs run on the poller's thread in the order they were posted, and one posted during the pause
// before the next poll wakes the thread early. A job may use the connection freely, but no poll
// takes place until it returns.
void Poller::Post(std::function<void(engine::Connection&)> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_wake.notify_all();
}

// Empty until Run has claimed the number, which Tick uses to tell an instrument that was in
// service from a port that led nowhere. Copied under the lock because Tick reads it while Run may
// be writing it.
std::string Poller::Serial() const {
    std::lock_guard lock(m_mutex);
    return m_serial;
}

// Works from the cached mode and factors and reads nothing from the instrument, so refresh them
// first. It belongs on the poller's thread, because m_mode, m_factors and m_name are used without
// a lock.
void Poller::PublishInfo() {
    QJsonObject info;
    info[QStringLiteral("serial")] = QString::fromStdString(Serial());
    info[QStringLiteral("name")] = QString::fromStdString(m_name);
    const bool usb = m_connection->GetKind() == engine::Connection::Kind::Usb;
    info[QStringLiteral("link")] = usb ? QStringLiteral("usb") : QStringLiteral("wifi");
    info[usb ? QStringLiteral("port") : QStringLiteral("address")] =
        QString::fromStdString(m_connection->Where());
    // An unknown mode is left out altogether, so a reader can tell it from options that are really
    // 0.
    if (m_mode) {
        QJsonObject mode;
        mode[QStringLiteral("output")] = m_mode->outputOption;
        mode[QStringLiteral("input")] = m_mode->inputOption;
        mode[QStringLiteral("sensitivity")] = m_mode->sensitivity;
        mode[QStringLiteral("unit")] =
            QString::fromLatin1(cmd::AnalogueUnit(m_mode->outputOption)).trimmed();
        info[QStringLiteral("mode")] = mode;
    }
    QJsonObject factors;
    for (const cmd::FactorInfo& f : cmd::AllFactors()) {
        // m_factors is indexed by queryIndex, not by the position in AllFactors(). A factor that
        // could not be read has no entry in the object.
        if (const auto& text = m_factors[static_cast<std::size_t>(f.queryIndex)]) {
            factors[QString::fromLatin1(config::Key({config::Item::Kind::Factor, f.factor}))] =
                ReadingValue(*text);
        }
    }
    info[QStringLiteral("factors")] = factors;
    if (m_unit) {
        info[QStringLiteral("modbusUnit")] = *m_unit;
        // The holding registers take the same values in one locked step. Values that are not known
        // overwrite older ones with nullopt. The second parameter, the time of the last reading,
        // is left alone because no poll took place.
        m_service.UpdateUnit(*m_unit, [this](telemetry::UnitValues& v, std::int64_t&) {
            for (const cmd::FactorInfo& f : cmd::AllFactors()) {
                const auto i = static_cast<std::size_t>(f.queryIndex);
                v.factors[i] = Number(m_factors[i]);
            }
            v.output = m_mode ? std::optional<int>(m_mode->outputOption) : std::nullopt;
            v.input = m_mode ? std::optional<int>(m_mode->inputOption) : std::nullopt;
            v.sensitivity = m_mode ? std::optional<int>(m_mode->sensitivity) : std::nullopt;
        });
    }
    m_service.Publisher().SetRetained(m_topic + "/info", Json(info));
    PublishDiscovery();  // the analogue unit follows the mode
}

// Uses the same topics each time, so a repeated call replaces the retained entries and adds no new
// ones, as long as the layout of the entries does not change.
void Poller::PublishDiscovery() {
    const std::string& prefix = m_service.GetOptions().discoveryPrefix;
    if (prefix.empty()) {
        return;
    }
    // The unit stays empty until the mode is known; the next PublishInfo then supplies it.
    const telemetry::DiscoveredInstrument instrument{
        Serial(), m_name,
        m_mode
            ? QString::fromLatin1(cmd::AnalogueUnit(m_mode->outputOption)).trimmed().toStdString()
            : std::string(),
        "Kestiv-USB", QCoreApplication::applicationVersion().toStdString()};
    for (const auto& [topic, payload] : telemetry::DiscoveryConfigs(
             prefix, instrument, {m_service.HostTopic() + "/status", m_topic})) {
        m_service.Publisher().SetRetained(topic, payload);
    }
}

// Only for polls that were answered. Single values may still be missing and go out as null
// strings.
void Poller::PublishReading(const engine::PollResult& result) {
    const auto text = [](const std::optional<std::string>& value) {
        return value ? QString::fromLatin1(value->c_str()) : QString();
    };
    const QString where = QString::fromStdString(m_connection->Where());
    // A Wi-Fi peer is "ADDRESS:PORT"; the link names the address, as the window does.
    const QString link =
        m_usb ? live::UsbLink(where) : live::WifiLink(where.section(QLatin1Char(':'), 0, 0));
    // Without a known mode the unit is the one for output option 0. The sequence number rises by
    // one per reading handed to the publisher, so a gap at the receiver shows that readings were
    // lost on the way.
    const live::ReadingRow row{
        QDateTime::currentDateTimeUtc(),
        QString::fromStdString(Serial()),
        QString::fromStdString(m_name),
        link,
        text(result.rate),
        text(result.analogue),
        QString::fromLatin1(cmd::AnalogueUnit(m_mode ? m_mode->outputOption : 0)).trimmed(),
        text(result.minimum),
        text(result.maximum),
        text(result.total),
        ++m_sequence};
    m_service.Publisher().PublishReading(m_topic + "/readings",
                                         live::ReadingJson(row).toStdString());
}

// A job for the poller's thread, since it reads and writes the instrument. Each branch fills one
// answer, and only the last one can write: the text must parse, the serial number must fit and the
// present configuration must be readable.
void Poller::ApplyConfiguration(const std::string& payload) {
    QJsonObject answer;
    const config::FileResult file = config::FromFileText(QByteArray::fromStdString(payload));
    const std::string serial = Serial();
    qCInfo(lcService).noquote() << Text("instrument " + serial + ": set received (" +
                                        std::to_string(payload.size()) + " bytes)");
    // From here on the configuration may be dereferenced. A file without a serial number is
    // accepted for any instrument; otherwise it must name this one, either in full or by its
    // DeviceKey.
    if (!file.configuration) {
        answer[QStringLiteral("ok")] = false;
        answer[QStringLiteral("status")] = QStringLiteral("invalid");
        answer[QStringLiteral("message")] = file.error;
    } else if (!file.configuration->instrument.serial.empty() &&
               file.configuration->instrument.serial != serial &&
               file.configuration->instrument.serial != DeviceKey(serial)) {
        // As a restore without --yes: a configuration of another instrument is not loaded.
        answer[QStringLiteral("ok")] = false;
        answer[QStringLiteral("status")] = QStringLiteral("other-instrument");
        answer[QStringLiteral("message")] =
            Texts::tr("The configuration belongs to the instrument %1.")
                .arg(QString::fromStdString(file.configuration->instrument.serial));
    } else {
        QString problems;
        // The change ignores the configuration just read and returns that of the file as a whole,
        // unlike a Modbus write, which alters single items.
        const std::optional<config::ApplyResult> result =
            ReadAndApply([&file](const config::Configuration&) { return *file.configuration; },
                         QStringLiteral("MQTT"), &problems);
        if (!result) {
            answer[QStringLiteral("ok")] = false;
            answer[QStringLiteral("status")] = QStringLiteral("unreadable");
            answer[QStringLiteral("message")] = problems;
        } else {
            // Nothing to write is a success too, so the same set can be sent twice without an
            // error.
            const bool ok = result->status == config::ApplyResult::Status::NothingToWrite ||
                            result->status == config::ApplyResult::Status::Holds;
            answer[QStringLiteral("ok")] = ok;
            answer[QStringLiteral("status")] = QString::fromLatin1(StatusKey(result->status));
            answer[QStringLiteral("message")] = result->Summary();
        }
    }
    // The info first: whoever acts on the result finds it describing the configuration as read
    // back (both go out in this order on the one connection).
    PublishInfo();
    AnswerSet(answer);
}

// The common way of both kinds of write: read everything, let the caller derive the wanted
// configuration, apply it, then refresh the cache. An incomplete read returns nullopt with the
// reasons in *problems, and nothing is written.
std::optional<config::ApplyResult> Poller::ReadAndApply(
    const std::function<config::Configuration(const config::Configuration&)>& change,
    const QString& detail, QString* problems) {
    const config::ReadResult current = config::ReadConfiguration(*m_connection, m_recorder);
    if (!current.Complete()) {
        *problems = current.problems.join(QLatin1Char('\n'));
        return std::nullopt;
    }
    config::ApplyResult result =
        config::Apply(*m_connection, m_recorder, current.configuration,
                      change(current.configuration), config::Source::Restore, detail);
    // If the read-back is incomplete, the cache takes the values read before the write. The
    // reference points into result or current, both of which live until the return.
    const config::Configuration& now =
        result.readBack.Complete() ? result.readBack.configuration : current.configuration;
    m_mode = now.mode;
    m_factors = now.factors;
    return result;
}

// Returns 0 or a Modbus exception code, which WriteUnit passes on to the client. It runs as a job
// on the poller's thread.
int Poller::ApplyModbusWrite(const std::vector<telemetry::HoldingWrite>& writes) {
    QString problems;
    const std::optional<config::ApplyResult> result = ReadAndApply(
        [&writes](const config::Configuration& current) {
            // Starting from a copy of the current configuration keeps each item the client did not
            // address as it is.
            config::Configuration wanted = current;
            for (const telemetry::HoldingWrite& w : writes) {
                const std::optional<config::Item> item = config::ItemOfKey(w.key);
                if (!item) {
                    continue;  // the map holds configuration keys only
                }
                switch (item->kind) {
                    case config::Item::Kind::Factor:
                        wanted.Factor(item->factor) = w.text;
                        break;
                    case config::Item::Kind::Output:
                        // The three mode cases need wanted.mode to hold a value, and std::stoi
                        // throws on a text that does not begin with a number, so the decoded texts
                        // must be whole numbers here.
                        wanted.mode->outputOption = std::stoi(w.text);
                        break;
                    case config::Item::Kind::Input:
                        wanted.mode->inputOption = std::stoi(w.text);
                        break;
                    case config::Item::Kind::Sensitivity:
                        wanted.mode->sensitivity = std::stoi(w.text);
                        break;
                }
            }
            return wanted;
        },
        QStringLiteral("Modbus"), &problems);
    // Comes before the return so that the holding registers already show the configuration as read
    // back when the client gets its answer and reads them again. After a failed read it publishes
    // the cached values unchanged.
    PublishInfo();
    const QString what = QStringLiteral("instrument %1: Modbus write ").arg(Text(Serial()));
    if (!result) {
        qCWarning(lcService).noquote() << what + QStringLiteral("unreadable: ") + problems;
        return 0x04;
    }
    const bool ok = result->status == config::ApplyResult::Status::NothingToWrite ||
                    result->status == config::ApplyResult::Status::Holds;
    if (!ok) {
        qCWarning(lcService).noquote() << what + QString::fromLatin1(StatusKey(result->status)) +
                                              QStringLiteral(": ") + result->Summary();
        return 0x04;  // server device failure: the instrument did not take it
    }
    qCInfo(lcService).noquote() << what + QString::fromLatin1(StatusKey(result->status));
    return 0;
}

void Poller::RefuseLargeSet(std::size_t bytes) {
    qCInfo(lcService).noquote() << Text("instrument " + Serial() + ": set received (" +
                                        std::to_string(bytes) + " bytes)");
    QJsonObject answer;
    answer[QStringLiteral("ok")] = false;
    answer[QStringLiteral("status")] = QStringLiteral("too-large");
    answer[QStringLiteral("message")] =
        Texts::tr("The configuration is too large: %1 bytes, more than the %2 bytes accepted.")
            .arg(bytes)
            .arg(kMaxSetBytes);
    AnswerSet(answer);
}

// Common end of the set jobs. Topic and log are built from one object, so they cannot tell
// different stories, and "ok" alone decides between an information and a warning line.
void Poller::AnswerSet(const QJsonObject& answer) {
    m_service.Publisher().PublishNow(m_topic + "/set/result", Json(answer));
    const QString outcome =
        QStringLiteral("instrument %1: set %2: %3")
            .arg(Text(Serial()), answer.value(QStringLiteral("status")).toString(),
                 answer.value(QStringLiteral("message")).toString());
    if (answer.value(QStringLiteral("ok")).toBool()) {
        qCInfo(lcService).noquote() << outcome;
    } else {
        qCWarning(lcService).noquote() << outcome;
    }
}

// Body of the thread: identify, claim, read what the info topic needs, poll until stopped or
// failed, then withdraw. Each way out sets m_finished as its last step, because Tick takes that as
// leave to join the thread and destroy the poller.
void Poller::Run() {
    engine::Connection& connection = *m_connection;
    const std::string serial = engine::QuerySerialNumber(connection);
    const std::string where = (m_usb ? "USB port " : "Wi-Fi peer ") + connection.Where();
    if (serial.empty()) {
        // Asked again every few seconds: not news each time.
        qCDebug(lcService).noquote() << Text(where + ": no instrument said its serial number");
        m_finished = true;
        return;
    }
    // A refusal means that another link already polls this instrument. The poller leaves with
    // m_serial still empty and must not call Release, since the claim belongs to the other one.
    if (!m_service.Claim(serial, this)) {
        m_finished = true;
        return;
    }
    {
        // Only m_serial needs the lock. The name, unit and topic set below are used by this thread
        // alone.
        std::lock_guard lock(m_mutex);
        m_serial = serial;
    }
    m_name = m_service.NameOf(serial);
    m_unit = m_service.UnitFor(serial);
    m_topic = m_service.HostTopic() + "/" + telemetry::TopicLevel(serial);
    const config::Identity identity{DeviceKey(serial), m_name};
    // The lambda holds its own copy of the identity, so the reference it returns stays valid for
    // as long as the journal keeps the lambda.
    m_journal.SetIdentitySource([identity]() -> const config::Identity& { return identity; });
    std::string found = "instrument " + serial;
    if (m_name != serial) {
        found += " (" + m_name + ")";
    }
    found += " found on ";
    found += where;
    qCInfo(lcService).noquote() << Text(found);
    // What the info topic tells: the mode (it decides the analogue unit) and the factors.
    for (const cmd::FactorInfo& f : cmd::AllFactors()) {
        // A factor that does not answer is not asked again here: its slot stays empty and the info
        // and registers go without it.
        const config::FactorReading r = config::ReadFactor(connection, m_recorder, f.factor);
        if (r.status == config::ReadStatus::Value) {
            m_factors[static_cast<std::size_t>(f.queryIndex)] = r.text;
        }
    }
    // The mode decides the unit of every reading: a reply lost on a busy line is asked again.
    for (int t = 0; t < 3 && !m_mode; ++t) {
        // Three attempts at most, after which the poller goes on without a mode. A later write
        // that reads the configuration completely fills it in.
        m_mode = config::ReadMode(connection, m_recorder);
    }
    // Sent before the status, so that whoever sees "online" first can already find the
    // description.
    PublishInfo();
    m_service.Publisher().SetRetained(m_topic + "/status", "online");
    qCInfo(lcService).noquote() << Text("instrument " + serial + " online");
    // Does nothing for an instrument without a Modbus unit, so the calls below need no test of
    // their own.
    const auto unitStatus = [this](telemetry::UnitStatus status) {
        if (m_unit) {
            m_service.UpdateUnit(
                *m_unit, [status](telemetry::UnitValues& v, std::int64_t&) { v.status = status; });
        }
    };
    unitStatus(telemetry::UnitStatus::Online);

    const auto interval = std::chrono::milliseconds(m_service.GetOptions().intervalMs);
    // Due at once, so the first poll starts without a pause.
    auto next = std::chrono::steady_clock::now();
    std::uint64_t polls = 0;
    std::int64_t lastAnswer = quorvel::NowMs();
    bool silent = false;
    for (;;) {
        std::deque<std::function<void(engine::Connection&)>> jobs;
        {
            std::unique_lock lock(m_mutex);
            // Ends at the time of the next poll, on a stop or on a new job. The predicate is
            // tested under the lock before sleeping, so a request made just before the wait is
            // noticed, and a wake-up without cause goes back to waiting.
            m_wake.wait_until(lock, next, [this] { return m_stop || !m_jobs.empty(); });
            // Tested before the jobs are taken, so a stop outranks work that is still queued.
            if (m_stop) {
                break;
            }
            // Takes the whole queue in one step and lets go of the lock before a job runs. A job
            // can keep the line for seconds, and Post and RequestStop must not wait for it.
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs) {
            job(connection);
        }
        // If the jobs ran past the planned time, the poll follows directly.
        if (std::chrono::steady_clock::now() < next) {
            continue;  // work came between two polls
        }
        const engine::PollResult result = engine::PollConnectionReadings(connection);
        // Counts from the planned start, not the real one, so a job does not shift the grid. With
        // an interval of 1000 ms, a poll planned for 5000 that a job delays and that ends at 5400
        // is still followed by one at 6000.
        next = NextPollStart(next, std::chrono::steady_clock::now(), interval);
        const std::int64_t polled = quorvel::NowMs();
        if (result.answered) {
            lastAnswer = polled;
            // The status is published again only after a silence, not with each reading.
            if (silent) {
                silent = false;
                m_service.Publisher().SetRetained(m_topic + "/status", "online");
                qCInfo(lcService).noquote() << Text("instrument " + serial + " answers again");
            }
            PublishReading(result);
            if (m_unit) {
                // Values, status and time change under one lock, so a Modbus client cannot read a
                // mix of two polls.
                m_service.UpdateUnit(*m_unit,
                                     [&result, polled](telemetry::UnitValues& v, std::int64_t& at) {
                                         v.status = telemetry::UnitStatus::Online;
                                         v.rate = Number(result.rate);
                                         v.analogue = Number(result.analogue);
                                         v.minimum = Number(result.minimum);
                                         v.maximum = Number(result.maximum);
                                         v.total = Number(result.total);
                                         at = polled;
                                     });
            }
        } else if (!silent && polled - lastAnswer >= kNoAnswerMs) {
            silent = true;
            unitStatus(telemetry::UnitStatus::NoAnswer);
            m_service.Publisher().SetRetained(m_topic + "/status", "no answer");
            // The clock behind NowMs need not tell the time of day, so only the difference is
            // used: -3000 ms puts the time three seconds back.
            const QDateTime since = QDateTime::currentDateTimeUtc().addMSecs(lastAnswer - polled);
            qCWarning(lcService).noquote() << Text("instrument " + serial + ": no answer since ") +
                                                  since.toString(Qt::ISODate);
        }
        // The counter moves only for Wi-Fi, because the second operand is skipped for USB. The
        // first probe comes with the 32nd poll.
        if (connection.GetKind() == engine::Connection::Kind::Wifi &&
            ++polls % kPollsPerProbe == 0) {
            connection.Ping();
        }
        // A broken connection is not repaired here. The poller ends, and a USB port that is still
        // listed gets a fresh one from Tick.
        if (connection.Failed()) {
            break;
        }
    }
    // Still false when the loop ended through a failure without a stop request.
    bool signOff = false;
    {
        std::lock_guard lock(m_mutex);
        signOff = m_signOff;
    }
    // RequestStop put the connection on hold to cut a poll short; that is lifted before the
    // sign-off uses the line.
    connection.SetHold(false);
    if (signOff && !connection.Failed() && connection.GetKind() == engine::Connection::Kind::Usb) {
        engine::SignOff(connection);  // once, as End does
    }
    // Both offline states go out before Release. Once the claim is free, another link may take the
    // instrument and publish "online", which a later "offline" from here would overwrite.
    m_service.Publisher().SetRetained(m_topic + "/status", "offline");
    unitStatus(telemetry::UnitStatus::Offline);
    m_service.Release(serial, this);
    const char* reason =
        connection.Failed() ? (m_usb ? "the port failed or was unplugged" : "the connection closed")
        : signOff           ? "the service stops"
                            : "the port is gone";
    qCInfo(lcService).noquote() << Text("instrument " + serial + " offline: " + reason);
    m_finished = true;
}

// ---- The service.

Service::Service(Options options, telemetry::Publisher& publisher)
    : m_options(std::move(options)), m_publisher(publisher) {}

// Does nothing if Shutdown was already called; otherwise it stops the threads that hold a
// reference to this object.
Service::~Service() {
    Shutdown();
}

// Must match the topic built in Main, which is also where the broker's will is sent.
std::string Service::HostTopic() const {
    return m_options.prefix + "/" + m_options.hostName;
}

// Loads the table anew for each instrument found, so a changed name shows when the instrument next
// connects. Without a readable file or a matching record the serial number serves as the name,
// which Run recognises by comparing the two.
std::string Service::NameOf(const std::string& serial) const {
    // Read only: the window utility owns the file, the service never adds to it.
    if (::access(kDevicesDbFile, R_OK) == 0) {
        DeviceTable table;
        if (table.LoadDevicesDB()) {
            const std::string key = DeviceKey(serial);
            for (int i = 0; i < table.m_nDeviceCount; ++i) {
                const DeviceRecord& record = table.m_devices[i];
                if (key == record.szSerial) {
                    return record.szName;
                }
            }
        }
    }
    return serial;
}

// emplace leaves an existing entry as it is, so the link that came first keeps the instrument when
// it is reachable over USB and Wi-Fi at once. Only a poller that got true owes a Release.
bool Service::Claim(const std::string& serial, Poller* poller) {
    std::lock_guard lock(m_mutex);
    const auto [it, added] = m_bySerial.emplace(serial, poller);
    if (!added) {
        qCWarning(lcService) << "instrument" << serial.c_str()
                             << "is already polled on another link";
    }
    return added;
}

// Checks the owner too, so a poller cannot remove the claim of another one for the same serial
// number.
void Service::Release(const std::string& serial, Poller* poller) {
    std::lock_guard lock(m_mutex);
    const auto it = m_bySerial.find(serial);
    if (it != m_bySerial.end() && it->second == poller) {
        m_bySerial.erase(it);
    }
}

// Gives nullopt without --modbus, and the poller then skips its register updates. Unit and problem
// are looked at separately, because a problem does not rule out that a unit was assigned.
std::optional<int> Service::UnitFor(const std::string& serial) {
    if (!m_options.modbus) {
        return std::nullopt;
    }
    std::optional<int> unit;
    std::string problem;
    {
        std::lock_guard lock(m_mutex);
        unit = m_units.Assign(serial, &problem);
    }
    if (!problem.empty()) {
        qCWarning(lcService).noquote() << Text(problem);
    }
    if (unit) {
        // Called after m_mutex is released. The two mutexes of the Service are not held together
        // anywhere here; keep it so, or a fixed order becomes necessary.
        UpdateUnit(*unit,
                   [&serial](telemetry::UnitValues& v, std::int64_t&) { v.serial = serial; });
    }
    return unit;
}

// The change runs under m_unitMutex, so it should only copy values and must not call UpdateUnit or
// ReadUnit. A unit not seen before gets its entry here.
void Service::UpdateUnit(
    int unit, const std::function<void(telemetry::UnitValues&, std::int64_t& lastMs)>& change) {
    std::lock_guard lock(m_unitMutex);
    UnitState& state = m_unitStates[unit];
    change(state.values, state.lastMs);
}

// Answers from the stored values and never waits for an instrument. False means that the unit is
// unknown; one that went offline is still served, with its last values and the Offline status.
bool Service::ReadUnit(int unit, telemetry::RegisterTable table,
                       std::vector<std::uint16_t>* registers) {
    telemetry::UnitValues values;
    {
        std::lock_guard lock(m_unitMutex);
        const auto it = m_unitStates.find(unit);
        if (it == m_unitStates.end()) {
            return false;
        }
        values = it->second.values;
        // A negative time means that no reading was stored yet, and the age keeps its default.
        // With a last reading at 10000 and the clock at 12500 the age is 2500 ms.
        if (it->second.lastMs >= 0) {
            values.ageMs = quorvel::NowMs() - it->second.lastMs;
        }
    }
    *registers = table == telemetry::RegisterTable::Input ? telemetry::InputRegisters(values)
                                                          : telemetry::HoldingRegisters(values);
    return true;
}

// Returns 0 or a Modbus exception code, and blocks the caller until the poller has done the write
// or the wait runs out. It must not run on a poller's thread, which would then wait for its own
// job.
int Service::WriteUnit(int unit, int address, const std::vector<std::uint16_t>& words) {
    if (!m_options.commands) {
        return 0x01;  // illegal function: writes are not served without --commands
    }
    int exception = 0;
    const std::optional<std::vector<telemetry::HoldingWrite>> writes =
        telemetry::DecodeHoldingWrite(address, words, &exception);
    if (!writes) {
        return exception;
    }
    // A value above a factor's limit would be written as the limit: refused instead, so that
    // the client never takes another value for its own.
    for (const telemetry::HoldingWrite& w : *writes) {
        const std::optional<config::Item> item = config::ItemOfKey(w.key);
        if (item && item->kind == config::Item::Kind::Factor) {
            const std::optional<float> limit = cmd::Info(item->factor).limit;
            // With a limit of 999, a value of 999 passes and 1000 gives illegal data value. The
            // loop ends before anything is posted, so one bad value refuses the whole write.
            if (limit && std::stof(w.text) > *limit) {
                return 0x03;
            }
        }
    }
    // Shared because std::function needs a copyable job and a promise can only be moved, and
    // because the job may still set the value after this call gave up waiting.
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> answer = done->get_future();
    {
        std::lock_guard lock(m_mutex);
        // Two steps, unit to serial number and serial number to poller. A unit can be known from
        // an earlier run while its instrument is not connected, which ends in 0x0B like an unknown
        // unit.
        const auto known = m_units.Units().find(unit);
        const auto it =
            known != m_units.Units().end() ? m_bySerial.find(known->second) : m_bySerial.end();
        if (it == m_bySerial.end() || m_shuttingDown) {
            return 0x0B;  // the instrument is not here to take it
        }
        Poller* poller = it->second;
        // The job takes its own copy of the writes, as it may outlast this call.
        poller->Post([poller, done, writes = *writes](engine::Connection&) {
            done->set_value(poller->ApplyModbusWrite(writes));
        });
    }
    // A poller that ends first drops the job, and with it the promise.
    if (answer.wait_for(kModbusWriteWait) != std::future_status::ready) {
        return 0x0B;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return 0x0B;
    }
}

// Trouble with the stored unit numbers is only a warning; the server starts all the same. An
// address that cannot be served is an error and stops the start.
bool Service::StartModbus(std::string* error) {
    std::string problem;
    if (!m_units.Load(&problem) || !problem.empty()) {
        qCWarning(lcService).noquote() << Text(problem);
    }
    // Filled in before the server starts, so a client can read the serial number of a known unit
    // whose instrument has not been found yet.
    for (const auto& entry : m_units.Units()) {
        const std::string& serial = entry.second;
        UpdateUnit(entry.first,
                   [&serial](telemetry::UnitValues& v, std::int64_t&) { v.serial = serial; });
    }
    m_modbus = std::make_unique<telemetry::ModbusServer>(
        m_options.modbusAddress, m_options.modbusPort,
        telemetry::ModbusServer::Handler{
            [this](int unit, telemetry::RegisterTable table, std::vector<std::uint16_t>* r) {
                return ReadUnit(unit, table, r);
            },
            [this](int unit, int address, const std::vector<std::uint16_t>& words) {
                return WriteUnit(unit, address, words);
            }});
    if (!m_modbus->Start(error)) {
        // Leaves no half-started server behind for Shutdown to stop.
        m_modbus.reset();
        return false;
    }
    return true;
}

// Counted afresh each time, because finished pollers stay in the list until the next Tick and must
// not use up the capacity. Peers that have not yet told their serial number do count.
int Service::WifiCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_pollers.begin(), m_pollers.end(), [](const auto& p) {
        return !p->Finished() && !p->IsUsb();
    }));
}

// A false return may leave parts running, such as the Modbus server when the Wi-Fi listener fails;
// the caller must then call Shutdown or destroy the Service.
bool Service::Start(std::string* error) {
    if (m_options.modbus && !StartModbus(error)) {
        return false;
    }
    if (m_options.wifi) {
        LinkSettings settings;
        try {
            settings = LoadLinkSettings();
        } catch (const std::exception& e) {
            *error = e.what();
            return false;
        }
        // The acceptor gets two callbacks: one that takes over an accepted socket and one that
        // says whether there is room for another peer.
        m_acceptor = std::make_unique<engine::WifiAcceptor>(
            settings, [this](int fd, const std::string& peer) { Accepted(fd, peer); },
            [this] { return WifiCount() < kWifiCapacity; });
        if (!m_acceptor->Start(error)) {
            // The acceptor reports its failure as text only, so the busy port is recognised by the
            // system's own wording for EADDRINUSE.
            if (error->find(std::strerror(EADDRINUSE)) != std::string::npos) {
                *error = "the Wi-Fi listener's " + *error + ": another program holds the port";
            } else {
                *error = "the Wi-Fi listener's " + *error;
            }
            m_acceptor.reset();
            return false;
        }
    }
    // rfind with position 0 tests for the beginning of the text. Only an address in the loopback
    // range goes without the warning.
    if (m_options.commands && m_options.modbus && m_options.modbusAddress.rfind("127.", 0) != 0) {
        qCWarning(lcService).noquote()
            << Text("--commands with Modbus TCP on " + m_options.modbusAddress +
                    ": Modbus has no passwords, anyone who reaches port " +
                    std::to_string(m_options.modbusPort) +
                    " can change the instruments; serve it only on a network the plant's "
                    "engineers alone reach");
    }
    // Without --commands nothing is subscribed, so a set sent by a client does not reach the
    // service. Forgetting also needs discovery, as there are no dashboard entries to remove
    // otherwise.
    if (m_options.commands && !m_options.brokerUrl.empty()) {
        WarnOfOpenCommands();
        m_publisher.Subscribe(HostTopic() + "/+/set",
                              [this](const std::string& topic, const std::string& payload) {
                                  OnSet(topic, payload);
                              });
        if (!m_options.discoveryPrefix.empty()) {
            m_publisher.Subscribe(
                HostTopic() + "/+/forget",
                [this](const std::string& topic, const std::string&) { OnForget(topic); });
        }
    }
    // Looks for USB ports at once instead of after the first rescan period.
    Tick();
    return true;
}

// Only writes to the log; the commands are served either way. An anonymous connection gets the
// stronger text, and the one about a readable password is kept for a connection that has a user
// name.
void Service::WarnOfOpenCommands() const {
    const bool anonymous = m_options.username.empty();
    const bool plain = m_options.caFile.empty();  // mqtts:// always comes with its CA file
    if (!anonymous && !plain) {
        return;
    }
    std::string warning = "--commands on ";
    if (anonymous) {
        warning += plain ? "an anonymous, plain-text" : "an anonymous";
        warning += " broker connection: anyone who can reach the broker can change the instruments";
    } else {
        warning +=
            "a plain-text broker connection: the password and the configurations cross the "
            "network unencrypted, and whoever reads them can change the instruments";
    }
    warning += "; use --username, mqtts:// with --tls, and let the broker's ACL allow " +
               HostTopic() + "/+/set only to the plant's engineers";
    qCWarning(lcService).noquote() << Text(warning);
}

// Takes over the descriptor: it is closed here during a shutdown, otherwise it passes to the
// connection. The flag is tested and the poller added under one lock, so Shutdown either turns the
// peer away or finds it in the list.
void Service::Accepted(int fd, const std::string& peer) {
    std::lock_guard lock(m_mutex);
    if (m_shuttingDown) {
        ::close(fd);
        return;
    }
    auto poller =
        std::make_unique<Poller>(*this, std::make_unique<engine::SocketConnection>(fd, peer), peer);
    poller->Start();
    m_pollers.push_back(std::move(poller));
}

void Service::OnSet(const std::string& topic, const std::string& payload) {
    // PREFIX/HOST/SERIAL/set: the serial level is the one before the last.
    const std::string base = HostTopic() + "/";
    if (topic.rfind(base, 0) != 0) {
        return;
    }
    // The 4 is the length of "/set". With the base "plant/pc1/" (10 characters),
    // "plant/pc1/A7/set" has 16, and 16 - 10 - 4 = 2 leaves "A7". The subscription ensures that
    // ending.
    const std::string level = topic.substr(base.size(), topic.size() - base.size() - 4);
    // Held while the poller's own lock is taken inside Post. The order is always Service first,
    // then Poller, so a poller must not call the Service while holding its own mutex.
    std::lock_guard lock(m_mutex);
    // The map is keyed by the serial number itself while the topic carries its TopicLevel form,
    // hence the search instead of a lookup.
    for (const auto& entry : m_bySerial) {
        if (telemetry::TopicLevel(entry.first) == level) {
            Poller* poller = entry.second;
            // Refused before it is copied or read; answered in turn with the sets before it.
            if (payload.size() > kMaxSetBytes) {
                const std::size_t bytes = payload.size();
                poller->Post(
                    [poller, bytes](engine::Connection&) { poller->RefuseLargeSet(bytes); });
            } else {
                // The payload is copied into the job. Parsing and writing happen on the poller's
                // thread, so the publisher's callback returns at once.
                poller->Post([poller, payload](engine::Connection&) {
                    poller->ApplyConfiguration(payload);
                });
            }
            return;
        }
    }
    qCWarning(lcService).noquote()
        << Text("set for " + level + " ignored: no such instrument is online here");
}

// The service never knows that an instrument has gone for good: an unplugged one stays on the
// dashboard as unavailable, until someone says it is forgotten.
void Service::OnForget(const std::string& topic) {
    const std::string base = HostTopic() + "/";
    const std::string end = "/forget";
    // The length test also protects the subtraction below, which is unsigned and would wrap
    // around. At least one character must stand between base and ending.
    if (topic.rfind(base, 0) != 0 || topic.size() <= base.size() + end.size()) {
        return;
    }
    const std::string level = topic.substr(base.size(), topic.size() - base.size() - end.size());
    {
        // Released before anything is published; the check is all that needs it.
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_bySerial) {
            if (telemetry::TopicLevel(entry.first) == level) {
                qCWarning(lcService).noquote()
                    << Text("forget for " + level + " ignored: the instrument is online here");
                return;
            }
        }
    }
    // The serial's topic level gives the same ids as the serial itself.
    for (const std::string& config :
         telemetry::DiscoveryConfigTopics(m_options.discoveryPrefix, level)) {
        // In MQTT an empty retained message deletes the one the broker has kept for that topic.
        m_publisher.SetRetained(config, "");
    }
    qCInfo(lcService).noquote() << Text("instrument " + level + " forgotten on the dashboard");
}

// One pass over the USB ports: collect finished pollers, update the waiting lists, stop pollers
// whose port is gone, then open the ports nobody serves. Start makes the first pass and Main the
// later ones, one per rescan period.
void Service::Tick() {
    // Declared before the lock, so it is destroyed after the lock is released: the pollers'
    // destructors join their threads without holding m_mutex.
    std::vector<std::unique_ptr<Poller>> finished;
    std::vector<quorvel::PortEntry> ports;
    // Done before locking, so a slow listing does not hold up claims, sets or Modbus writes.
    const bool listed = quorvel::EnumeratePorts(&ports);
    std::lock_guard lock(m_mutex);
    if (m_shuttingDown) {
        return;
    }
    // Pollers whose instrument went away or never answered.
    for (auto it = m_pollers.begin(); it != m_pollers.end();) {
        if ((*it)->Finished()) {
            finished.push_back(std::move(*it));
            it = m_pollers.erase(it);
        } else {
            ++it;
        }
    }
    if (!listed) {
        // A failed listing counts as an empty one: no ports are opened in this pass, and USB
        // pollers are asked to stop as if unplugged.
        ports.clear();
    }
    const std::int64_t now = quorvel::NowMs();
    // A waiting time survives only while its port is listed and the time is not up. A port that
    // disappeared loses it and is tried at once when it comes back.
    std::map<std::string, std::int64_t> stillQuiet;
    for (const auto& entry : m_quietPorts) {
        if (std::any_of(ports.begin(), ports.end(),
                        [&](const quorvel::PortEntry& p) { return p.devicePath == entry.first; }) &&
            entry.second > now) {
            stillQuiet.insert(entry);
        }
    }
    m_quietPorts.swap(stillQuiet);
    // Forgetting a port that is gone lets the warning appear again if it returns and still cannot
    // be opened.
    std::erase_if(m_heldPorts, [&](const std::string& path) {
        return std::none_of(ports.begin(), ports.end(),
                            [&](const quorvel::PortEntry& p) { return p.devicePath == path; });
    });
    for (const std::unique_ptr<Poller>& poller : finished) {
        // A USB instrument that never said its serial number: ask again later.
        if (poller->Serial().empty() && poller->IsUsb()) {
            m_quietPorts[poller->Device()] = now + kQuietPortRetryMs;
        }
    }
    // Unplugged: the port entry is gone.
    for (const std::unique_ptr<Poller>& poller : m_pollers) {
        if (poller->IsUsb() &&
            std::none_of(ports.begin(), ports.end(), [&](const quorvel::PortEntry& p) {
                return p.devicePath == poller->Device();
            })) {
            // No sign-off, since the line it would use is gone. The request is repeated in later
            // passes until the poller has finished, which changes nothing.
            poller->RequestStop(false);
        }
    }
    for (const quorvel::PortEntry& port : ports) {
        // A poller that is stopping still counts, so its port is not opened a second time before
        // it has been collected.
        if (m_quietPorts.count(port.devicePath) != 0 ||
            std::any_of(m_pollers.begin(), m_pollers.end(),
                        [&](const auto& p) { return p->Device() == port.devicePath; })) {
            continue;
        }
        quorvel::OpenFailure why = quorvel::OpenFailure::kNone;
        std::unique_ptr<quorvel::SerialLine> line =
            engine::OpenInstrumentLine(port.devicePath, &why);
        if (line == nullptr) {
            // Held by the window utility or not ours to open: look again later.
            m_quietPorts[port.devicePath] = now + kQuietPortRetryMs;
            // insert reports true only for a new entry, so the warning comes once and not with
            // each retry.
            if (m_heldPorts.insert(port.devicePath).second) {
                const char* what = why == quorvel::OpenFailure::kBusy ? "is held by another program"
                                   : why == quorvel::OpenFailure::kPermissionDenied
                                       ? "may not be opened by this user"
                                       : "cannot be opened";
                qCWarning(lcService).noquote() << Text(
                    "USB port " + port.portName + " (" + port.devicePath + ") " + what +
                    "; trying again every " + std::to_string(kQuietPortRetryMs / 1000) + " s");
            }
            continue;
        }
        // The port could be opened, so a later refusal is news again.
        m_heldPorts.erase(port.devicePath);
        // The open line passes to the connection and that to the poller, so both end with it. The
        // device path identifies the port in later passes; the port name is what the connection
        // gets.
        auto poller = std::make_unique<Poller>(
            *this, std::make_unique<engine::SerialConnection>(std::move(line), port.portName),
            port.devicePath);
        poller->Start();
        m_pollers.push_back(std::move(poller));
    }
}

// Stops the sources of new work first and the pollers last. The flag set at the start makes
// Accepted, Tick and WriteUnit turn away what still arrives, and makes a second call return at
// once.
void Service::Shutdown() {
    std::vector<std::unique_ptr<Poller>> pollers;
    {
        std::lock_guard lock(m_mutex);
        if (m_shuttingDown) {
            return;
        }
        m_shuttingDown = true;
    }
    // Stopped without holding m_mutex, because the callbacks of the acceptor and of the Modbus
    // server take it; waiting for them with the lock held could block for good.
    if (m_acceptor) {
        m_acceptor->Stop();
    }
    if (m_modbus) {
        // The pollers must still be running here, since a write under way waits for its poller.
        m_modbus->Stop();  // a write under way is carried out first
    }
    {
        std::lock_guard lock(m_mutex);
        // No poller can be added after this: Accepted and Tick both test the flag under the same
        // lock.
        pollers.swap(m_pollers);
    }
    for (const auto& poller : pollers) {
        // Everyone is asked before anyone is waited for, so the pollers wind down side by side and
        // the wait is as long as the slowest, not the sum.
        poller->RequestStop(true);
    }
    for (const auto& poller : pollers) {
        poller->Join();
    }
}

}  // namespace serve

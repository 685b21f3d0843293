// SPDX-License-Identifier: GPL-3.0-or-later
// list and name: the instruments attached, and the names they are known by.
#include <unistd.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <vector>

#include "ctl/ctl.h"
#include "ctl/session.h"
#include "link/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "platform/port_registry.h"
#include "platform/value_rules.h"
#include "telemetry/modbus_units.h"

namespace ctl {
namespace {

// Lists the attached instruments and stores a new name for one of them. Both commands check their
// arguments before making a Session, because starting it loads the name table and the link
// settings. Listing runs discovery with its messages held back, turns the global instrument
// entries into rows, and prints these as JSON or as tab-separated lines. Naming finds the
// instrument through the session, changes its record in the session's table and saves that table.
// The variant that offers known words uses no session.
constexpr int kMaxWaitSeconds = 3600;

// One output row, filled in completely before a format is chosen, so JSON and text show the same
// data. port stays empty for a network connection, and an instrument without a unit has that field
// left out of both formats.
struct Listed {
    bool network = false;
    QString port;  // USB only
    QString serial;
    QString name;
    std::optional<int> unit;  // Modbus unit of the service, when it has one
};

// Enumerates the ports again and compares numbers to get back the system's own spelling. When none
// matches, for example because the port went away after discovery, the name is built from the
// number: 7 gives COM7.
QString PortName(int number) {
    std::vector<quorvel::PortEntry> ports;
    quorvel::EnumeratePorts(&ports);
    for (const quorvel::PortEntry& port : ports) {
        if (quorvel::PortNumberOf(port.portName) == number) {
            return FromCore(port.portName);
        }
    }
    return QStringLiteral("COM%1").arg(number);
}

// What the completion offers: nothing is opened and nothing is created, since another program
// may be using the ports and the working directory is anybody's.
int ListKnown() {
    QStringList known;
    std::vector<quorvel::PortEntry> ports;
    quorvel::EnumeratePorts(&ports);
    for (const quorvel::PortEntry& port : ports) {
        known << FromCore(port.portName);
    }
    // A table that is absent or unreadable is no error here; the port names are still offered.
    if (::access(kDevicesDbFile, R_OK) == 0) {
        DeviceTable table;
        if (table.LoadDevicesDB()) {
            for (int i = 0; i < table.m_nDeviceCount; ++i) {
                for (const char* text : {table.m_devices[i].szSerial, table.m_devices[i].szName}) {
                    // An empty field would otherwise be printed as an empty word.
                    if (text[0] != '\0') {
                        known << FromCore(text);
                    }
                }
            }
        }
    }
    known.removeDuplicates();  // a fresh name is the serial number
    for (const QString& word : known) {
        Out(word);
    }
    return kDone;
}

}  // namespace

// Problems met during discovery do not cut the output short: the rows that exist are printed, if
// only an empty JSON array, and the exit status tells the caller afterwards.
int List(const QStringList& argv) {
    const Args args = Parse("list", argv);
    if (!args.error.isEmpty()) {
        return UsageError("list", args.error);
    }
    if (!args.positional.isEmpty()) {
        return UsageError("list", Text::tr("unexpected argument %1").arg(args.positional.front()));
    }
    if (args.Has(QStringLiteral("known"))) {
        if (args.Has(QStringLiteral("wait-wifi")) || args.Has(QStringLiteral("json"))) {
            return UsageError("list", Text::tr("--known goes alone"));
        }
        return ListKnown();
    }
    // -1 means that no wait was asked for. 0 is a real value: the listener is started, but the
    // loop below ends at once.
    int waitSeconds = -1;
    if (args.Has(QStringLiteral("wait-wifi"))) {
        bool ok = false;
        waitSeconds = args.Value(QStringLiteral("wait-wifi")).toInt(&ok);
        // toInt clears ok for text that is no integer or does not fit an int. 3600 is accepted,
        // 3601 is refused.
        if (!ok || waitSeconds < 0 || waitSeconds > kMaxWaitSeconds) {
            return UsageError(
                "list", Text::tr("--wait-wifi wants seconds from 0 to %1").arg(kMaxWaitSeconds));
        }
    }

    Session session;
    if (const int status = session.Start(); status != kDone) {
        return status;
    }
    if (waitSeconds >= 0) {
        // Wi-Fi being off is only a warning, since the USB instruments can still be listed.
        if (!session.StartListener()) {
            Warning(Text::tr("Wi-Fi is off in WifiSettings.txt: no Wi-Fi instrument can connect."));
        } else {
            // The instruments that hear the beacon connect meanwhile.
            const QDeadlineTimer deadline{std::chrono::seconds(waitSeconds)};
            // Waits in slices of at most 50 ms and lets Qt handle its events in each. With 120 ms
            // left it asks for 50, with 20 ms left for 20, so the deadline is not overrun by a
            // full slice.
            while (!deadline.hasExpired()) {
                Seam().PumpMessages(
                    static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
            }
        }
    }

    // The window's discovery: USB ports in the system's order, then the network connections.
    Seam().Collect(true);
    // Collecting is on just for this call and the texts are taken after it is off, so a message
    // raised by several queries is warned about once.
    const int available = EnumerateInstruments(g_instruments);
    Seam().Collect(false);
    for (const std::string& problem : Seam().TakeCollected()) {
        Warning(FromCore(problem));
    }
    if (available == 0) {
        Error(Text::tr("The list of USB serial ports is not available."));
    }
    // Read only: the service gives the units.
    telemetry::UnitTable units;
    std::string unitsProblem;
    units.Load(&unitsProblem);
    std::vector<Listed> listed;
    for (const InstrumentEntry& entry : g_instruments) {
        Listed l;
        l.network = entry.bNetwork != 0;
        // nPortOrSlot is read as a port number for USB entries only; a network entry must not be
        // given a COM name from it.
        if (!l.network) {
            l.port = PortName(entry.nPortOrSlot);
        }
        // An index that the table refuses gives empty texts here, so the entry is still listed.
        l.serial = FromCore(RecordSerial(session.Names(), entry.nNameIndex));
        l.name = FromCore(RecordName(session.Names(), entry.nNameIndex));
        // The serial number is the key, so renaming an instrument does not change the unit shown.
        l.unit = units.UnitOf(l.serial.toStdString());
        listed.push_back(l);
    }

    if (args.Has(QStringLiteral("json"))) {
        QJsonArray array;
        for (const Listed& l : listed) {
            QJsonObject o;
            o.insert(QStringLiteral("connection"),
                     l.network ? QStringLiteral("wifi") : QStringLiteral("usb"));
            if (!l.network) {
                o.insert(QStringLiteral("port"), l.port);
            }
            o.insert(QStringLiteral("serial"), l.serial);
            o.insert(QStringLiteral("name"), l.name);
            if (l.unit) {
                o.insert(QStringLiteral("modbusUnit"), *l.unit);
            }
            array.append(o);
        }
        // Indented JSON ends in a newline, which is taken off before the text goes to Out.
        Out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        for (const Listed& l : listed) {
            // One arg call takes all three values, so a stored name containing something like %2
            // is inserted as it is. Chained calls would substitute inside it.
            QString line = QStringLiteral("%1\t%2\t%3")
                               .arg(l.network ? QStringLiteral("Wi-Fi") : l.port, l.serial, l.name);
            if (l.unit) {
                line += QStringLiteral("\tunit %1").arg(*l.unit);
            }
            Out(line);
        }
    }
    return available == 0 ? kNoInstrument : kDone;
}

// Works on the name table alone: the instrument is found, which asks it for its serial number, but
// Open is not called and the name is not sent to it.
int Name(const QStringList& argv) {
    const Args args = Parse("name", argv);
    if (!args.error.isEmpty()) {
        return UsageError("name", args.error);
    }
    if (args.positional.size() != 2) {
        return UsageError("name", Text::tr("an instrument and a name are needed"));
    }
    const QString name = args.positional[1];
    // The Connection page's rules, refused rather than cut or stored as given.
    if (const QString problem = quorvel::NameProblem(name); !problem.isEmpty()) {
        Error(problem + QLatin1Char(' ') + Text::tr("Nothing was changed."));
        return kUsage;
    }

    Session session;
    if (const int status = session.Start(); status != kDone) {
        return status;
    }
    UsbInstrument instrument;
    if (const int status = session.Find(args.positional[0], &instrument); status != kDone) {
        return status;
    }
    DeviceTable& table = session.Names();
    const std::string latin1 = name.toLatin1().toStdString();
    // Comes before the in-use check, which is given just the text and so cannot know that the name
    // belongs to this same record.
    if (RecordName(table, instrument.record) == latin1) {
        return kDone;  // it has that name already
    }
    if (table.NameInUse(latin1)) {
        Error(Text::tr("The name \"%1\" is in use already (names must differ in more than letter "
                       "case); nothing was changed.")
                  .arg(name));
        return kUsage;
    }
    // An instrument can be found without having a usable row in the table. Both bounds must be
    // checked before the indexing below.
    if (!table.m_devices.IsValid(instrument.record) || instrument.record >= kDeviceTableSize) {
        Error(Text::tr("The name table is full: a name for %1 cannot be kept.")
                  .arg(FromCore(instrument.serial)));
        return kFileError;
    }
    // The change is made in memory first; it counts as done only when the table has been saved.
    SetRecordName(table.m_devices[instrument.record], latin1);
    return table.SaveDevicesDB() ? kDone : kFileError;
}

}  // namespace ctl

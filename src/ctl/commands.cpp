// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include "ctl/ctl.h"
#include "serve/service.h"

namespace ctl {
namespace {

int Help(const QStringList& args);

const char* const kInstrumentNote = QT_TRANSLATE_NOOP(
    "quorvelctl",
    "INSTRUMENT is a port name (COM3), a serial number or a stored name. quorvelctl uses the "
    "working directory's DevicesDB.str and WifiSettings.txt and QUORVEL_PORT_DIR as the window "
    "utility does, and never shares a port with it.\n"
    "Exit status: 0 done, 1 usage, 2 no such instrument, 3 the instrument did not answer or "
    "accept, 4 a file could not be read or written.");

const std::vector<Command> kCommands = {
    {"help", &Help, QT_TRANSLATE_NOOP("quorvelctl", "[COMMAND]"),
     QT_TRANSLATE_NOOP("quorvelctl", "explain the commands, or one of them"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Lists the commands, or explains one with examples.\n\n"
                       "  quorvelctl help read")},
    {"list", &List, QT_TRANSLATE_NOOP("quorvelctl", "[--wait-wifi SECONDS] [--json]"),
     QT_TRANSLATE_NOOP("quorvelctl", "the attached instruments"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Lists the instruments on the USB ports: port, serial number and stored "
                       "name. With --wait-wifi, also the Wi-Fi instruments that connect within "
                       "that many seconds (the listener and the beacon run under the saved Wi-Fi "
                       "settings, as in the window utility). --json writes one JSON array.\n\n"
                       "  quorvelctl list\n"
                       "  quorvelctl list --wait-wifi 10 --json")},
    {"read", &Read,
     QT_TRANSLATE_NOOP("quorvelctl",
                       "INSTRUMENT [--count N | --follow] [--interval MS] [--csv | --json]"),
     QT_TRANSLATE_NOOP("quorvelctl", "live readings, one line per poll"),
     QT_TRANSLATE_NOOP(
         "quorvelctl",
         "Polls the readings as the Readings page does (every 250 ms unless --interval says "
         "otherwise) and writes one line per poll: time, rate, analogue output, maximum, minimum "
         "and total; a value the poll did not bring is left empty. --count N stops after N polls "
         "(default 1), --follow goes on until Ctrl+C. --csv writes a header and comma-separated "
         "rows, --json one JSON object per line.\n\n"
         "  quorvelctl read COM3\n"
         "  quorvelctl read \"Pump house\" --count 240 --csv > readings.csv\n"
         "  quorvelctl read KV-10231 --follow --interval 1000")},
    {"get", &Get, QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT mode|factors [--json]"),
     QT_TRANSLATE_NOOP("quorvelctl", "the mode or the ten factors"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Reads the mode (analogue output, input, sensitivity) or the ten factors "
                       "as the Mode and Factors pages do.\n\n"
                       "  quorvelctl get COM3 mode\n"
                       "  quorvelctl get KV-10231 factors --json")},
    {"set", &Set,
     QT_TRANSLATE_NOOP("quorvelctl",
                       "INSTRUMENT factor NAME VALUE [NAME VALUE...] | INSTRUMENT mode OUTPUT "
                       "INPUT [SENSITIVITY]"),
     QT_TRANSLATE_NOOP("quorvelctl", "write factors or the mode"),
     QT_TRANSLATE_NOOP(
         "quorvelctl",
         "Writes as the Factors and Mode pages do: the factors are read, then written in the "
         "page's order when anything changed; Division Factor and Max. Period above their limits "
         "are written as the limit, with a warning. Factor names: rateScaling, dpPosition, "
         "offset, lowAlarm, highAlarm, reference, fullscale, totalScaling, divisionFactor, "
         "maxPeriod. OUTPUT is 0-5 (0-5V, 1-5V, 0-10V, 2-10V, 0-20mA, 4-20mA), INPUT 0-2 (B, A, "
         "reed), SENSITIVITY 0-63 (unchanged when left out). Every change is kept in the "
         "instrument's history.\n\n"
         "  quorvelctl set COM3 factor offset 1.5 highAlarm 90\n"
         "  quorvelctl set KV-10231 mode 4-20mA A 40")},
    {"reset", &Reset, QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT"),
     QT_TRANSLATE_NOOP("quorvelctl", "clear maximum, minimum and total"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Resets the statistics as the Readings page's Reset does.\n\n"
                       "  quorvelctl reset COM3")},
    {"backup", &Backup, QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT FILE"),
     QT_TRANSLATE_NOOP("quorvelctl", "save the configuration to a file"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Reads the mode and the ten factors afresh and writes the configuration "
                       "file (JSON), as Save configuration... does.\n\n"
                       "  quorvelctl backup COM3 pump-house.json")},
    {"compare", &Compare, QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT FILE"),
     QT_TRANSLATE_NOOP("quorvelctl", "compare the instrument with a file"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Reads the instrument and prints every value beside the file's, the "
                       "differences marked with *.\n\n"
                       "  quorvelctl compare \"Pump house\" pump-house.json")},
    {"restore", &Restore, QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT FILE [--yes]"),
     QT_TRANSLATE_NOOP("quorvelctl", "load a configuration file into the instrument"),
     QT_TRANSLATE_NOOP(
         "quorvelctl",
         "Prints the differences and asks, then writes only what differs, as Load "
         "configuration... does, reads everything back and says whether the instrument holds the "
         "file's values. --yes answers the question; a file saved from another serial number "
         "needs --yes as well (this is how a configuration is cloned).\n\n"
         "  quorvelctl restore COM3 pump-house.json\n"
         "  quorvelctl restore KV-20488 pump-house.json --yes")},
    {"provision", &Provision,
     QT_TRANSLATE_NOOP("quorvelctl",
                       "INSTRUMENT --ssid SSID --security none|wpa|wep [--password-file FILE] "
                       "--port N (--lan | --internet ADDRESS | --internet-host NAME "
                       "[--dns-service ADDRESS] --dns-password-file FILE)"),
     QT_TRANSLATE_NOOP("quorvelctl", "set up the instrument's Wi-Fi over USB"),
     QT_TRANSLATE_NOOP(
         "quorvelctl",
         "Saves the Wi-Fi settings in WifiSettings.txt and sends them to the instrument, as the "
         "Wi-Fi setup dialog's Save & Apply does. Passwords are read from a file, or from "
         "standard input for \"-\", never from the command line. The port N and N+1 must both "
         "be ports (1 to 65534).\n\n"
         "  quorvelctl provision COM3 --ssid Plant --security wpa --password-file wifi.pw "
         "--port 50111 --lan\n"
         "  quorvelctl provision COM3 --ssid Plant --security wpa --password-file - --port 50111 "
         "--internet 203.0.113.7")},
    {"name", &Name, QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT NEW-NAME"),
     QT_TRANSLATE_NOOP("quorvelctl", "give the instrument a name"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Stores the name in DevicesDB.str as the Connection page does: at most 19 "
                       "characters, and no other instrument may have it in any letter case.\n\n"
                       "  quorvelctl name COM3 \"Pump house\"")},
    {"serve", &serve::Main,
     QT_TRANSLATE_NOOP("quorvelctl",
                       "--mqtt mqtt://HOST[:PORT] [--topic-prefix P] [--interval MS] [--wifi] "
                       "[--username U --password-file F] [--tls CA-FILE] [--commands]"),
     QT_TRANSLATE_NOOP("quorvelctl", "publish every instrument to an MQTT broker"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Polls every USB instrument (and, with --wifi, every Wi-Fi instrument that "
                       "connects) four times a second and publishes the readings, each "
                       "instrument's status and information to the broker under "
                       "P/HOST/SERIAL/... until SIGINT or SIGTERM. With --commands a "
                       "configuration published to P/HOST/SERIAL/set is applied as restore does. "
                       "The password is read from a file, never from the command line.\n\n"
                       "  quorvelctl serve --mqtt mqtt://127.0.0.1 --topic-prefix quorvel\n"
                       "  quorvelctl serve --mqtt mqtts://broker.example:8883 --tls ca.pem "
                       "--username plant --password-file broker.pw --wifi")},
};

// Paragraphs wrapped for a terminal; example lines (two spaces in front) stay as they are.
void OutWrapped(const QString& text) {
    constexpr qsizetype kWidth = 79;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.startsWith(QLatin1String("  "))) {
            Out(paragraph);
            continue;
        }
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > kWidth) {
                Out(line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        Out(line);
    }
}

const Command* Find(const QString& name) {
    for (const Command& c : kCommands) {
        if (QLatin1StringView(c.name) == name) {
            return &c;
        }
    }
    return nullptr;
}

int Help(const QStringList& args) {
    if (args.size() > 1) {
        return UsageError("help", Text::tr("too many arguments"));
    }
    if (args.size() == 1) {
        const Command* c = Find(args.front());
        if (c == nullptr) {
            return UsageError("help", Text::tr("no command %1").arg(args.front()));
        }
        OutWrapped(Text::tr("usage: quorvelctl %1 %2")
                       .arg(QLatin1StringView(c->name), Text::tr(c->synopsis)));
        Out(QString());
        OutWrapped(Text::tr(c->details));
        Out(QString());
        OutWrapped(Text::tr(kInstrumentNote));
        return kDone;
    }
    Out(Text::tr("usage: quorvelctl COMMAND [ARGUMENTS]"));
    Out(QString());
    for (const Command& c : kCommands) {
        Out(QStringLiteral("  %1 %2").arg(QLatin1StringView(c.name), -10).arg(Text::tr(c.summary)));
    }
    Out(QString());
    OutWrapped(Text::tr(kInstrumentNote));
    return kDone;
}

}  // namespace

const std::vector<Command>& Commands() {
    return kCommands;
}

int Main(const QStringList& args) {
    if (args.isEmpty()) {
        Help({});
        return kUsage;
    }
    const QString& name = args.front();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        return Help(args.mid(1));
    }
    if (name == QLatin1String("--version")) {
        Out(QStringLiteral("quorvelctl %1").arg(QCoreApplication::applicationVersion()));
        return kDone;
    }
    const Command* command = Find(name);
    if (command == nullptr) {
        Error(Text::tr("no command %1; \"quorvelctl help\" lists them").arg(name));
        return kUsage;
    }
    const QStringList rest = args.mid(1);
    if (rest.contains(QLatin1String("--help")) && name != QLatin1String("help")) {
        return Help({name});
    }
    return command->run(rest);
}

}  // namespace ctl

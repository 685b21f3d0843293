// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of quorvelctl with its options, help and exit statuses: the one table that the
// parsers, "quorvelctl help", the manual page and the completion are held to.
#include "ctl/ctl.h"

namespace ctl {
namespace {

// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves it as it is. The tables
// here are built before main runs, when no translation can be installed yet, so they keep the
// source text and Text::tr looks it up at the moment of printing. This note is printed in two
// places: under a command whose instrument flag is set, and once under the list of all commands.
const char* const kInstrumentNote = QT_TRANSLATE_NOOP(
    "quorvelctl",
    "INSTRUMENT is a port name (COM3), a serial number or a stored name. quorvelctl uses the "
    "working directory's DevicesDB.str and WifiSettings.txt and QUORVEL_PORT_DIR as the window "
    "utility does, and never shares a port with it.");

// The shared exit statuses and options stand above kCommands because it copies them while it is
// being built, and objects of one source file are initialised in the order of their definition.
// Moved below the table, they could be copied before they have their values.
const ExitStatus kDoneStatus{kDone, QT_TRANSLATE_NOOP("quorvelctl", "done")};
const ExitStatus kUsageStatus{kUsage, QT_TRANSLATE_NOOP("quorvelctl", "the command line is wrong")};
// For the commands that name one instrument. The list command uses the same status number with a
// meaning of its own, because it has no INSTRUMENT to look for.
const ExitStatus kNoInstrumentStatus{kNoInstrument,
                                     QT_TRANSLATE_NOOP("quorvelctl", "no such instrument")};
// One status stands for three outcomes: silence, a refusal and a port held elsewhere. A script
// that sees it can't tell from the number which of them happened.
const ExitStatus kNoAnswerStatus{
    kNoAnswer,
    QT_TRANSLATE_NOOP(
        "quorvelctl",
        "the instrument did not answer or did not accept, or its port is held by another program")};
// Covers reading as well as writing. The serve command gives the same number with a longer text
// that names the files it means.
const ExitStatus kFileStatus{
    kFileError, QT_TRANSLATE_NOOP("quorvelctl", "a file could not be read or written")};

// The statuses of a command that works with one instrument.
std::vector<ExitStatus> InstrumentStatuses(ExitStatus usage = kUsageStatus) {
    // Help prints the statuses in this order. The argument replaces the wording of the second
    // entry only: restore and name pass kUsage again with a text that adds their own case, a
    // question answered no or a name in use, so the number keeps its place in the list.
    return {kDoneStatus, usage, kNoInstrumentStatus, kNoAnswerStatus, kFileStatus};
}

// A null value marks an option that stands alone, without a word after it. The list and read
// commands spell out their own json entry because their output has another form: one array, or one
// object per line.
const Option kJson{"json", nullptr,
                   QT_TRANSLATE_NOOP("quorvelctl", "one JSON document instead of text")};
// The last member, true, sets refused. The entry stands in the option lists of provision and
// serve, but OutCommand leaves it out of the help, so the operator isn't offered an option that
// can't be used. Its text is therefore not a description but the way to do it instead.
const Option kPasswordRefused{
    "password", "P",
    QT_TRANSLATE_NOOP(
        "quorvelctl",
        "passwords are never taken from the command line: use --password-file FILE (or - for "
        "standard input)"),
    true};

// A row holds the name, synopsis, one-line summary, details, options, exit statuses and the
// instrument flag, which adds kInstrumentNote to the help. Help lists the rows in this order, and
// FindCommand takes the first match, so a name must occur once. In the details an example line
// must begin with two spaces, or it is refolded like prose, and an empty line comes from two
// newlines in a row. In an option the two optional flags at the end are refused and optionalValue,
// hence "false, true" for ha-discovery and modbus.
const std::vector<Command> kCommands = {
    {"help",
     QT_TRANSLATE_NOOP("quorvelctl", "[COMMAND]"),
     QT_TRANSLATE_NOOP("quorvelctl", "explain the commands, or one of them"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Lists the commands, or explains one with examples.\n\n"
                       "  quorvelctl help read"),
     {},
     {kDoneStatus, kUsageStatus},
     false},
    {"list",
     QT_TRANSLATE_NOOP("quorvelctl", "[--wait-wifi SECONDS] [--json]"),
     QT_TRANSLATE_NOOP("quorvelctl", "the attached instruments"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Lists the instruments on the USB ports: port, serial number, stored "
                       "name and the Modbus unit that the service gave it, if any. With "
                       "--wait-wifi, also the Wi-Fi instruments that connect within "
                       "that many seconds (the listener and the beacon run under the saved Wi-Fi "
                       "settings, as in the window utility). --json writes one JSON array.\n\n"
                       "  quorvelctl list\n"
                       "  quorvelctl list --wait-wifi 10 --json"),
     {{"wait-wifi", "SECONDS",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "also the Wi-Fi instruments that connect within SECONDS (0 to 3600)")},
      {"json", nullptr, QT_TRANSLATE_NOOP("quorvelctl", "one JSON array instead of lines")},
      {"known", nullptr,
       QT_TRANSLATE_NOOP(
           "quorvelctl",
           "only the port names, serial numbers and names known without asking any instrument, "
           "one a line (what the bash completion offers)")}},
     {kDoneStatus,
      kUsageStatus,
      {kNoInstrument,
       QT_TRANSLATE_NOOP("quorvelctl", "the list of USB serial ports is not available")},
      kFileStatus},
     false},
    {"read",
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
         "  quorvelctl read KV-10231 --follow --interval 1000"),
     {{"count", "N", QT_TRANSLATE_NOOP("quorvelctl", "stop after N polls (default 1)")},
      {"follow", nullptr, QT_TRANSLATE_NOOP("quorvelctl", "poll until SIGINT or SIGTERM")},
      {"interval", "MS",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "milliseconds from the start of one poll to the next (default 250)")},
      {"csv", nullptr, QT_TRANSLATE_NOOP("quorvelctl", "CSV: a header, then one row per poll")},
      {"json", nullptr, QT_TRANSLATE_NOOP("quorvelctl", "one JSON object per poll, a line each")}},
     InstrumentStatuses(),
     true},
    {"get",
     QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT mode|factors [--json]"),
     QT_TRANSLATE_NOOP("quorvelctl", "the mode or the ten factors"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Reads the mode (analogue output, input, sensitivity) or the ten factors "
                       "as the Mode and Factors pages do.\n\n"
                       "  quorvelctl get COM3 mode\n"
                       "  quorvelctl get KV-10231 factors --json"),
     {kJson},
     InstrumentStatuses(),
     true},
    {"set",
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
         "  quorvelctl set KV-10231 mode 4-20mA A 40"),
     {},
     InstrumentStatuses(),
     true},
    {"reset",
     QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT"),
     QT_TRANSLATE_NOOP("quorvelctl", "clear maximum, minimum and total"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Resets the statistics as the Readings page's Reset does.\n\n"
                       "  quorvelctl reset COM3"),
     {},
     InstrumentStatuses(),
     true},
    {"backup",
     QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT FILE"),
     QT_TRANSLATE_NOOP("quorvelctl", "save the configuration to a file"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Reads the mode and the ten factors afresh and writes the configuration "
                       "file (JSON), as Save configuration... does.\n\n"
                       "  quorvelctl backup COM3 pump-house.json"),
     {},
     InstrumentStatuses(),
     true},
    {"compare",
     QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT FILE"),
     QT_TRANSLATE_NOOP("quorvelctl", "compare the instrument with a file"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Reads the instrument and prints every value beside the file's, the "
                       "differences marked with *.\n\n"
                       "  quorvelctl compare \"Pump house\" pump-house.json"),
     {},
     InstrumentStatuses(),
     true},
    {"restore",
     QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT FILE [--yes]"),
     QT_TRANSLATE_NOOP("quorvelctl", "load a configuration file into the instrument"),
     QT_TRANSLATE_NOOP(
         "quorvelctl",
         "Prints the differences and asks, then writes only what differs, as Load "
         "configuration... does, reads everything back and says whether the instrument holds the "
         "file's values. --yes answers the question; a file saved from another serial number "
         "needs --yes as well (this is how a configuration is cloned).\n\n"
         "  quorvelctl restore COM3 pump-house.json\n"
         "  quorvelctl restore KV-20488 pump-house.json --yes"),
     {{"yes", nullptr,
       QT_TRANSLATE_NOOP("quorvelctl",
                         "answer the question yes; needed for a file of another serial number")}},
     InstrumentStatuses(
         {kUsage, QT_TRANSLATE_NOOP("quorvelctl",
                                    "the command line is wrong, or the question was answered no")}),
     true},
    {"provision",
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
         "--internet 203.0.113.7"),
     {{"ssid", "SSID", QT_TRANSLATE_NOOP("quorvelctl", "the name of the Wi-Fi network")},
      {"security", "none|wpa|wep", QT_TRANSLATE_NOOP("quorvelctl", "the network's security")},
      {"password-file", "FILE",
       QT_TRANSLATE_NOOP(
           "quorvelctl",
           "the network's password: the first line of FILE, or of standard input for -")},
      {"port", "N",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "the base port N (the beacon); the instrument connects to N+1")},
      {"lan", nullptr,
       QT_TRANSLATE_NOOP("quorvelctl", "the utility is on the instrument's own network")},
      {"internet", "ADDRESS",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "the utility is reached over the Internet at this IPv4 address")},
      {"internet-host", "NAME",
       QT_TRANSLATE_NOOP(
           "quorvelctl",
           "the utility is reached over the Internet by this host name (dynamic DNS)")},
      {"dns-service", "ADDRESS",
       QT_TRANSLATE_NOOP("quorvelctl", "the dynamic DNS service's address")},
      {"dns-password-file", "FILE",
       QT_TRANSLATE_NOOP(
           "quorvelctl",
           "the dynamic DNS password: the first line of FILE, or of standard input for -")},
      kPasswordRefused},
     InstrumentStatuses(),
     true},
    {"name",
     QT_TRANSLATE_NOOP("quorvelctl", "INSTRUMENT NEW-NAME"),
     QT_TRANSLATE_NOOP("quorvelctl", "give the instrument a name"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Stores the name in DevicesDB.str as the Connection page does: at most 19 "
                       "characters, and no other instrument may have it in any letter case.\n\n"
                       "  quorvelctl name COM3 \"Pump house\""),
     {},
     InstrumentStatuses(
         {kUsage,
          QT_TRANSLATE_NOOP("quorvelctl", "the command line is wrong, or the name is in use")}),
     true},
    {"serve",
     QT_TRANSLATE_NOOP(
         "quorvelctl",
         "--mqtt URL [--topic-prefix P] [--host NAME] [--interval MS] [--wifi] [--commands] "
         "[--qos 0|1|2] [--queue N] [--username U --password-file F] [--tls CA-FILE] "
         "[--client-id ID] [--ha-discovery [PREFIX]] [--modbus [[ADDRESS:]PORT]]"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "publish every instrument to an MQTT broker or serve it over Modbus TCP"),
     QT_TRANSLATE_NOOP("quorvelctl",
                       "Polls every USB instrument (and, with --wifi, every Wi-Fi instrument that "
                       "connects) four times a second and publishes the readings, each "
                       "instrument's status and information to the broker under "
                       "P/HOST/SERIAL/... until SIGINT or SIGTERM. With --commands a "
                       "configuration published to P/HOST/SERIAL/set is applied as restore does. "
                       "With --ha-discovery each instrument is announced, retained, as a "
                       "dashboard device with five sensors under PREFIX/sensor/... (the discovery "
                       "convention of Home Assistant). "
                       "With --modbus each instrument is also a unit of a Modbus TCP server "
                       "(default 127.0.0.1:5020), its unit identifier kept in ModbusUnits.txt; "
                       "its holding registers are written only with --commands. "
                       "The password is read from a file, never from the command line.\n\n"
                       "  quorvelctl serve --mqtt mqtt://127.0.0.1 --topic-prefix quorvel\n"
                       "  quorvelctl serve --mqtt mqtts://broker.example:8883 --tls ca.pem "
                       "--username plant --password-file broker.pw --wifi\n"
                       "  quorvelctl serve --mqtt mqtt://127.0.0.1 --ha-discovery\n"
                       "  quorvelctl serve --modbus 0.0.0.0:5020"),
     {{"mqtt", "URL",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "the broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (required "
                         "without --modbus)")},
      {"topic-prefix", "P",
       QT_TRANSLATE_NOOP("quorvelctl", "the first topic level or levels (default: quorvel)")},
      {"host", "NAME",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "the host level of the topics (default: this computer's name)")},
      {"interval", "MS",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "poll interval per instrument (default: 250, 4 per second)")},
      {"wifi", nullptr,
       QT_TRANSLATE_NOOP(
           "quorvelctl",
           "also the Wi-Fi instruments (listener and beacon as WifiSettings.txt sets them up)")},
      {"commands", nullptr,
       QT_TRANSLATE_NOOP("quorvelctl",
                         "accept configurations on P/HOST/SERIAL/set (off by default)")},
      {"qos", "0|1|2", QT_TRANSLATE_NOOP("quorvelctl", "QoS of the readings (default: 0)")},
      {"queue", "N",
       QT_TRANSLATE_NOOP("quorvelctl", "readings kept while the broker is away (default: 1000)")},
      {"username", "U", QT_TRANSLATE_NOOP("quorvelctl", "the broker user name")},
      {"password-file", "F",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "the broker password: the first line of F, or of standard input for -")},
      {"tls", "CA-FILE",
       QT_TRANSLATE_NOOP("quorvelctl", "TLS to the broker, checked against these CA certificates")},
      {"client-id", "ID",
       QT_TRANSLATE_NOOP("quorvelctl", "the MQTT client id (default: quorvel-HOST)")},
      {"ha-discovery", "PREFIX",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "announce every instrument to dashboards under PREFIX, retained "
                         "(default: homeassistant)"),
       false, true},
      {"modbus", "[ADDRESS:]PORT",
       QT_TRANSLATE_NOOP("quorvelctl",
                         "serve every instrument as a Modbus TCP unit (default: 127.0.0.1:5020)"),
       false, true},
      kPasswordRefused},
     {{kDone, QT_TRANSLATE_NOOP("quorvelctl", "ended by SIGINT or SIGTERM")},
      kUsageStatus,
      {kFileError,
       QT_TRANSLATE_NOOP("quorvelctl",
                         "a file could not be read or used: the password file, the CA file or "
                         "WifiSettings.txt")},
      {kNoService,
       QT_TRANSLATE_NOOP("quorvelctl",
                         "the service could not start: the Wi-Fi listener's ports or the Modbus "
                         "port are held by another program, or the MQTT client could not be set "
                         "up")}},
     false},
};

// The longest line that wrapped text may fill, counted with the indent: OutTerm takes its column
// off first, so option texts in column 24 get 55 characters and exit statuses in column 5 get 74.
// Example lines and the command summaries don't go through Wrap and aren't held to it.
constexpr qsizetype kWidth = 79;

// Words in lines of at most width characters.
QStringList Wrap(const QString& text, qsizetype width) {
    // Fills each line greedily, from the first word to the last. Only blanks separate words; a
    // newline would be carried along as part of a word, so texts with several paragraphs have to
    // go through OutWrapped, which splits them first.
    QStringList lines;
    QString line;
    // Skipping empty parts folds runs of blanks into one and drops blanks at either end.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank that would join the word to the line. With a width of 79 and a line
        // of 70, a word of 8 still fits (70 + 1 + 8 = 79), while a word of 9 starts the next line.
        // The test for an empty line lets a word longer than the width stand alone and overrun,
        // instead of putting an empty line ahead of it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        // The blank goes between words only, so no line begins or ends with one.
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is added even when it is empty, so the result always has at least one element.
    // OutTerm relies on this when it takes the front, and OutWrapped gets its empty lines from it.
    return lines << line;
}

// Paragraphs wrapped for a terminal; example lines (two spaces in front) stay as they are.
void OutWrapped(const QString& text) {
    // Empty parts are kept here, unlike in Wrap: "\n\n" gives an empty paragraph between two
    // others, Wrap turns that into one empty line, and the gap between prose and examples
    // survives.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // This has to be tested before wrapping, because Wrap would drop the indent and could
        // break a command line that is meant to be copied whole. A translation must keep the two
        // spaces as well.
        if (paragraph.startsWith(QLatin1String("  "))) {
            Out(paragraph);
            continue;
        }
        for (const QString& line : Wrap(paragraph, kWidth)) {
            Out(line);
        }
    }
}

// A term and its explanation, the explanation wrapped in its column.
void OutTerm(const QString& term, const QString& text, qsizetype column) {
    // Every line of the explanation is wrapped to the space right of the column, the first one
    // included, because it too begins there.
    QStringList lines = Wrap(text, kWidth - column);
    // At least two blanks must separate the term from its text. In column 24, "  --password-file
    // FILE" has 22 characters and just fits; "  --dns-password-file FILE" has 26, so it gets a
    // line of its own and the explanation starts below it.
    if (term.size() + 2 > column) {
        Out(term);
    } else {
        // leftJustified pads the term with blanks up to the column, which puts the first line of
        // the text level with the ones below.
        lines.front() = term.leftJustified(column) + lines.front();
        // Taking the line out of the list keeps the loop below from printing it a second time. In
        // the other branch nothing is taken, so there the loop prints the whole explanation.
        Out(lines.takeFirst());
    }
    for (const QString& line : lines) {
        Out(QString(column, QLatin1Char(' ')) + line);
    }
}

// "--name VALUE", as help and the manual page write an option.
QString OptionText(const Option& o) {
    // The null test must come first: such an option has no value text to build the longer form
    // from.
    if (o.value == nullptr) {
        return QStringLiteral("--%1").arg(QLatin1StringView(o.name));
    }
    // Brackets show that the value may be left out: "--ha-discovery [PREFIX]" against "--qos
    // 0|1|2". A value text with brackets of its own keeps them, so modbus reads "--modbus
    // [[ADDRESS:]PORT]".
    const QString form = o.optionalValue ? QStringLiteral("--%1 [%2]") : QStringLiteral("--%1 %2");
    // Both places are filled in one call, so a percent sign in the name could not be taken for a
    // place marker when the value is put in.
    return form.arg(QLatin1StringView(o.name), QLatin1StringView(o.value));
}

// Prints the page for one command from its table row alone: usage, details, options, exit statuses
// and, where it applies, the note on INSTRUMENT. What is added to a row therefore shows up here
// without a change to this function.
void OutCommand(const Command& c) {
    // The synopsis is translated on its own and then put into the translated frame. A long one,
    // such as that of serve, is folded at blanks, and its further lines start at the left edge.
    OutWrapped(
        Text::tr("usage: quorvelctl %1 %2").arg(QLatin1StringView(c.name), Text::tr(c.synopsis)));
    Out(QString());
    OutWrapped(Text::tr(c.details));
    // The heading waits for the first option that is shown. Commands without options, such as
    // reset or backup, get no empty "Options" section, and neither would one whose options are all
    // refused.
    bool any = false;
    for (const Option& o : c.options) {
        if (o.refused) {
            continue;
        }
        if (!any) {
            Out(QString());
            Out(Text::tr("Options (--NAME=VALUE works as well):"));
            any = true;
        }
        // The column of 24 counts the two blanks in front of the option, so a form of up to 20
        // characters shares its line with the explanation.
        OutTerm(QStringLiteral("  ") + OptionText(o), Text::tr(o.help), 24);
    }
    Out(QString());
    Out(Text::tr("Exit status:"));
    for (const ExitStatus& e : c.exits) {
        // Two blanks and a status of one digit make 3 characters, which with the gap of two fill
        // the column of 5 exactly. A status of two digits would be put on a line of its own by
        // OutTerm.
        OutTerm(QStringLiteral("  %1").arg(e.status), Text::tr(e.meaning), 5);
    }
    // The help, list and serve rows have this flag off, since they take no INSTRUMENT argument
    // that the note could explain.
    if (c.instrument) {
        Out(QString());
        OutWrapped(Text::tr(kInstrumentNote));
    }
}

}  // namespace

// Hands out the table itself, not a copy, so references and pointers into it hold until the
// program ends. It must not be called while another source file's static objects are being built,
// because the table may not exist yet at that point.
const std::vector<Command>& Commands() {
    return kCommands;
}

// Returns null for an unknown name, which the caller must test before use. The match is exact,
// letter case included: "read" is found, "Read" and "rea" are not.
const Command* FindCommand(const QString& name) {
    for (const Command& c : kCommands) {
        if (QLatin1StringView(c.name) == name) {
            // The address stays good after the return because the vector is constant and never
            // moves its elements. The loop must go by reference for this; a copy would leave a
            // pointer to a dead local.
            return &c;
        }
    }
    return nullptr;
}

// The arguments are the words after "help": none gives the list of commands, one gives the page of
// that command, more are a usage error. The result is the exit status, which for the errors is
// whatever UsageError returns.
int Help(const QStringList& args) {
    if (args.size() > 1) {
        return UsageError("help", Text::tr("too many arguments"));
    }
    if (args.size() == 1) {
        const Command* c = FindCommand(args.front());
        // This check guards the dereference below. The unknown word is repeated in the message so
        // that the operator can see the typing error.
        if (c == nullptr) {
            return UsageError("help", Text::tr("no command %1").arg(args.front()));
        }
        OutCommand(*c);
        return kDone;
    }
    Out(Text::tr("usage: quorvelctl COMMAND [ARGUMENTS]"));
    Out(QString());
    for (const Command& c : kCommands) {
        // The width of -10 pads the name on the right to ten characters. "provision", with nine,
        // gets one blank from the padding and one from the format, so the summaries line up in one
        // column. A name of more than ten characters would not be cut, but would push its summary
        // to the right. The summary is printed on one line however long it is, so it should stay
        // short.
        Out(QStringLiteral("  %1 %2").arg(QLatin1StringView(c.name), -10).arg(Text::tr(c.summary)));
    }
    Out(QString());
    // The list has no room to say which commands take an INSTRUMENT, so the note is given once for
    // all of them, whatever their instrument flag says.
    OutWrapped(Text::tr(kInstrumentNote));
    Out(QString());
    OutWrapped(
        Text::tr("\"quorvelctl help COMMAND\" explains a command with its options and exit "
                 "statuses."));
    // Asking for help is a success, as the exit statuses in the help row promise.
    return kDone;
}

}  // namespace ctl

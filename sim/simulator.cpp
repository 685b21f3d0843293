/*
 * Carries out the simulator's control commands, one text line in and one "ok" or "error" reply
 * out. Execute splits the line, handles the verbs that need no existing instrument, then looks up
 * the ID and passes the instrument to the method for the verb. The instrument list is guarded by
 * m_mutex and the state of an instrument by its own mutex; where both are needed, m_mutex is taken
 * first. Instruments are held by shared pointer, so one that is removed stays valid for a command
 * still using it. Wait sleeps on the shared event counter until its condition holds or its time is
 * up.
 */
#include "simulator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "hex_text.h"
#include "protocol/command_codes.h"
#include "sim_clock.h"

namespace kestiv {
namespace {

// Stands in when add or crowd is given no target; the help text repeats the number.
constexpr int kDefaultBasePort = 50111;
constexpr int kMaxWaitMs = 120000;
constexpr int kMaxCrowd = 256;

// Cuts at runs of white space and knows no quoting, so an argument cannot hold a blank. Text that
// may hold one has to be taken from the line itself with RestAfter.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// The rest of the line after the first n words, as typed (a serial number may hold blanks).
std::string RestAfter(const std::string& line, std::size_t n) {
    // Each round skips the blanks before a word and then the word. For "set COM5 serial AB 12" and
    // n = 3, pos ends behind "serial" and "AB 12" is returned. Blanks inside and at the end are
    // kept; a line with no more than n words gives an empty text.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) {
            return {};
        }
    }
    pos = line.find_first_not_of(" \t", pos);
    return pos == std::string::npos ? std::string() : line.substr(pos);
}

// Takes the whole text or fails: "12x", "+5" and an empty text are refused, as is a number too
// large for int. After "12x" the target already holds 12, so callers must not use it when false
// comes back.
bool ToInt(const std::string& text, int* value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Same whole-text rule as ToInt. The decimal sign is a point whatever the locale.
bool ToDouble(const std::string& text, double* value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool FromHex(const std::string& hex, std::string* bytes) {
    // The qualified name is needed: within this function the plain name finds the function itself
    // and hides the one from the header.
    std::optional<std::string> decoded = kestiv::FromHex(hex);
    if (decoded) {
        *bytes = std::move(*decoded);
    }
    // Moving the string out leaves the optional engaged, so this still tells success from failure.
    return decoded.has_value();
}

// A value of a key=value reply: blanks, control bytes, '%' and non-ASCII as %XX.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative, count as a control byte by
        // accident and print as more than two hex digits.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '%') {
            // Room for '%', two digits and the closing zero. "A 1%" comes out as "A%201%25".
            char code[4];
            std::snprintf(code, sizeof code, "%%%02x", b);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Six significant digits, so 1234567 reads back as 1.23457e+06; tests that compare values from get
// must allow for that.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool ValidName(const std::string& name) {
    // A USB instrument's ID names its entry in the port directory, so it must be a single path
    // component.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string Ok(const std::string& text = {}) {
    // An empty text gives a bare "ok" without a trailing blank, which is what list replies when
    // there are no instruments.
    return text.empty() ? "ok" : "ok " + text;
}
std::string Error(const std::string& text) {
    return "error " + text;
}

std::string DescribeTarget(const std::optional<WifiTarget>& t) {
    if (!t) {
        return "off";
    }
    // An empty address is the mark of a target that waits for a beacon; ParseWifiTarget keeps to
    // the same rule.
    if (t->address.empty()) {
        return "beacon:" + std::to_string(t->basePort);
    }
    return "connect:" + t->address + ":" + std::to_string(t->tcpPort);
}

}  // namespace

bool ParseWifiTarget(const std::string& text, WifiTarget* target) {
    const std::size_t colon = text.rfind(':');
    *target = WifiTarget{};
    if (colon == std::string::npos) {
        return ToInt(text, &target->basePort);
    }
    target->address = text.substr(0, colon);
    // ":50112" is refused here, since an empty address would turn the target into one that waits
    // for a beacon.
    return !target->address.empty() && ToInt(text.substr(colon + 1), &target->tcpPort);
}

// The literal lives as long as the program, so the pointer may be kept. Ranges and defaults are
// typed out in the text and have to be changed along with the constants and checks in the code.
const char* Simulator::Help() {
    return R"(kestiv-sim: simulated Kestiv-USB instruments for tests and demos.

Usage: kestiv-sim [options]
  --port-dir DIR        directory in which USB instruments appear as port entries (a symlink
                        named like COM5 to the pseudo-terminal); default: $QUORVEL_PORT_DIR
  --control PATH        also take control commands on a UNIX socket at PATH
  --usb PORT:SERIAL     a USB instrument on port entry PORT with serial number SERIAL
  --wifi SERIAL[@BASE]  a Wi-Fi instrument that waits for the utility's beacon on UDP port BASE
                        (default 50111) and then connects by TCP to the sender at BASE+1
  --wifi SERIAL@ADDRESS:PORT
                        a Wi-Fi instrument that connects straight to ADDRESS:PORT (loopback
                        addresses only), and again after the connection is lost
  --crowd N:PREFIX[@BASE|@ADDRESS:PORT]
                        N Wi-Fi instruments PREFIX01... that connect at the same moment (see
                        the control command crowd)
  --multicast           also hear beacons on the group 224.1.2.51, joined on loopback only
  --seed N              seed of the readings' noise (default 1)
  --tell PATH COMMAND...
                        send one control command to the simulator listening on PATH, print
                        its reply and end (status 0 when the reply is "ok ...")
  --help                this text
Options --usb and --wifi may be repeated. Example:
  kestiv-sim --port-dir DIR --usb COM5:SN1001 --wifi SN2002@127.0.0.1:50112

Once running, the simulator prints "ready pid=N ..." and reads control commands, one per line,
from standard input and from every connection to the control socket. Each command gets one
reply line, "ok ..." or "error ...". ID is an instrument's port name (USB) or the serial number
it was added with (Wi-Fi); its current serial number works as well.
  help                          this list, in short
  list                          ok ID...
  add usb PORT SERIAL           a USB instrument, plugged in
  add wifi SERIAL [BASE|ADDRESS:PORT]
                                a Wi-Fi instrument, as with --wifi
  remove ID                     unplug and forget the instrument
  plug ID | unplug ID           make or remove the port entry (removed before the pty closes)
  wifi ID off|BASE|ADDRESS:PORT switch the Wi-Fi side off or point it elsewhere
  drop ID                       close the TCP connection; the next beacon (or, when connecting
                                straight, the next retry after 500 ms) brings a new one
  set ID serial TEXT            serial number (the rest of the line)
  set ID mode OUT IN SENS       output option 0-5, input option 0-2, sensitivity 0-63
  set ID factor INDEX VALUE     factor by its query index 0-9
  set ID rate VALUE|live        fix the rate (scaling not applied) or let it move again
  set ID min|max|total VALUE    set the statistics
  frames ID CODE:TEXT...|live   answer each readings poll with these frames (hex code, text),
                                or with the living readings again
  fault ID clear                every fault off
  fault ID noack on|off         withhold every ACK
  fault ID nak on|off           answer NAK where ACK is due
  fault ID silence on|off       send nothing at all
  fault ID silence usb|wifi     send nothing on that side alone (one link of an instrument on
                                two falls silent; off ends it too)
  fault ID wrongindex on|off    factor frames echo the next index
  fault ID nojoin on|off        Wi-Fi settings are acknowledged, but the module does not join
                                with them (off: it joins with the settings it holds)
  fault ID wrongcode HH|off     reply frames start with byte HH
  fault ID refuse HH|off        writes with command code HH are neither carried out nor
                                acknowledged
  fault ID garbage HEX|off      these bytes go in front of every answer
  fault ID delay MS             wait MS before every answer
  fault ID nth N                answer only every Nth command that expects an answer
  crowd N PREFIX [BASE|ADDRESS:PORT]
                                N Wi-Fi instruments PREFIX01, PREFIX02... (serial number as
                                the ID) that connect at the same moment, as after a power cut
  together ID ID [HEX]          both connected Wi-Fi instruments send HEX (default: their
                                serial-number frame) at the same moment
  get ID                        ok key=value... (values %-escaped; passwords by length only)
  log ID                        ok DROPPED MS:SIDE:HEX... every received chunk with its time in
                                ms since start and side u (USB) or w (Wi-Fi)
  clearlog ID                   forget the received bytes
  wait ID rx N MS               until N bytes were received (since clearlog)
  wait ID contains HEX MS       until the received bytes contain HEX
  wait ID connected|disconnected MS
                                until the Wi-Fi side is (not) connected
  quit                          unplug everything and end
)";
}

// Goes through the list twice so that an ID wins over a serial number: if one instrument was added
// as A and another now has the serial number A, the first is found. As it takes m_mutex and then
// instrument mutexes, it must not be called while holding one of the latter. Null means no match.
std::shared_ptr<Instrument> Simulator::Find(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& in : m_instruments) {
        if (in->Id() == key) {
            return in;
        }
    }
    for (const auto& in : m_instruments) {
        std::lock_guard<std::mutex> stateLock(in->mutex);
        if (in->state.serial == key) {
            return in;
        }
    }
    return nullptr;
}

// The order of the tests matters. Verbs up to crowd do not go through the lookup; from there on
// the second word must name an existing instrument. A known verb with an unsuitable number of
// words, such as "wifi COM5", matches no branch and ends in the last line as an unknown command.
std::string Simulator::Execute(const std::string& line) {
    const std::vector<std::string> args = Split(line);
    if (args.empty()) {
        return Error("empty command");
    }
    const std::string& verb = args[0];
    if (verb == "help") {
        return Ok(
            "commands: list add crowd remove plug unplug wifi drop set frames fault together "
            "get log clearlog wait quit (kestiv-sim --help explains them)");
    }
    if (verb == "quit") {
        // Just raises the flag and replies; no instrument is unplugged at this point.
        m_quit = true;
        return Ok("bye");
    }
    if (verb == "list") {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string ids;
        for (const auto& in : m_instruments) {
            ids += (ids.empty() ? "" : " ") + in->Id();
        }
        return Ok(ids);
    }
    if (verb == "add") {
        return Add(args);
    }
    if (verb == "together") {
        return Together(args);
    }
    if (verb == "crowd") {
        return Crowd(args);
    }
    if (args.size() < 2) {
        return Error("usage: " + verb + " ID ...");
    }
    // This pointer keeps the instrument alive to the end of the command, even if another command
    // removes it meanwhile.
    const std::shared_ptr<Instrument> in = Find(args[1]);
    if (!in) {
        return Error("no instrument " + args[1]);
    }
    if (verb == "remove") {
        // Both links are taken down before the instrument leaves the list, and m_mutex is held for
        // the erase alone, so other commands are not held up by the unplugging.
        in->Unplug();
        in->ConfigureWifi(std::nullopt);
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase(m_instruments, in);
        return Ok();
    }
    if (verb == "plug" || verb == "unplug") {
        if (!in->HasUsb()) {
            return Error(in->Id() + " is not a USB instrument");
        }
        if (verb == "unplug") {
            in->Unplug();
            return Ok();
        }
        const std::string error = in->Plug();
        return error.empty() ? Ok(in->DevicePath()) : Error(error);
    }
    if (verb == "wifi" && args.size() == 3) {
        WifiTarget target;
        if (args[2] == "off") {
            // No target at all is what switches the Wi-Fi side off.
            const std::string error = in->ConfigureWifi(std::nullopt);
            return error.empty() ? Ok() : Error(error);
        }
        if (!ParseWifiTarget(args[2], &target)) {
            return Error("usage: wifi ID off|BASE|ADDRESS:PORT");
        }
        const std::string error = in->ConfigureWifi(target);
        return error.empty() ? Ok() : Error(error);
    }
    if (verb == "drop") {
        return in->DropConnection() ? Ok() : Error(in->Id() + " is not connected");
    }
    if (verb == "set") {
        return Set(*in, args, line);
    }
    if (verb == "frames" && args.size() >= 3) {
        std::vector<std::pair<std::uint8_t, std::string>> frames;
        // "live" leaves the list empty, which below means a return to the living readings. Any
        // other argument adds a frame or ends in an error, so a script is not empty.
        if (!(args.size() == 3 && args[2] == "live")) {
            for (std::size_t i = 2; i < args.size(); ++i) {
                std::string code;
                const std::size_t colon = args[i].find(':');
                // The first colon must be the third character: "A5:12.50" gives code 0xA5 and text
                // "12.50". Later colons belong to the text, and "A5:" gives an empty one.
                if (colon != 2 || !FromHex(args[i].substr(0, 2), &code)) {
                    return Error("frames: expected CODE:TEXT with a two-digit hex code");
                }
                frames.emplace_back(static_cast<std::uint8_t>(code[0]), args[i].substr(3));
            }
        }
        // Locked only once the arguments are parsed, so a bad one leaves the earlier script in
        // force.
        std::lock_guard<std::mutex> lock(in->mutex);
        if (frames.empty()) {
            in->state.scriptedFrames.reset();
        } else {
            in->state.scriptedFrames = std::move(frames);
        }
        return Ok();
    }
    if (verb == "fault") {
        return Fault(*in, args);
    }
    if (verb == "get") {
        return Ok(State(*in));
    }
    if (verb == "log") {
        return Ok(Log(*in));
    }
    if (verb == "clearlog") {
        std::lock_guard<std::mutex> lock(in->mutex);
        in->state.log.clear();
        // Both counters go back together with the chunks, because "wait rx" compares against their
        // sum.
        in->state.logBytes = 0;
        in->state.droppedBytes = 0;
        return Ok();
    }
    if (verb == "wait") {
        return Wait(in, args);
    }
    return Error("unknown command: " + line);
}

std::string Simulator::Add(const std::vector<std::string>& args) {
    const bool usb = args.size() == 4 && args[1] == "usb";
    const bool wifi = (args.size() == 3 || args.size() == 4) && args[1] == "wifi";
    if (!usb && !wifi) {
        return Error("usage: add usb PORT SERIAL | add wifi SERIAL [BASE|ADDRESS:PORT]");
    }
    // The third word is the ID in both forms: the port name for USB, the serial number for Wi-Fi.
    const std::string& id = args[2];
    const std::string serial = usb ? args[3] : args[2];
    if (!ValidName(id)) {
        return Error("not a usable name: " + id);
    }
    if (usb && m_context.portDir.empty()) {
        return Error("no port directory (--port-dir)");
    }
    // Base port with an empty address: wait for a beacon, unless a fourth word says otherwise.
    WifiTarget target{kDefaultBasePort, {}, 0};
    if (wifi && args.size() == 4 && !ParseWifiTarget(args[3], &target)) {
        return Error("not a Wi-Fi target: " + args[3]);
    }
    // Find accepts IDs and serial numbers alike, so both new names must be free, or a later
    // command could reach the wrong instrument.
    if (Find(id) || Find(serial)) {
        return Error("already there: " + id);
    }
    // Taking the next seed gives instruments different noise, while the same commands in the same
    // order give the same seeds again.
    auto in = std::make_shared<Instrument>(m_context, id, serial, m_seed++);
    // The side is attached or configured first, then a USB instrument is plugged in. One that
    // fails either step is not put on the list, so its ID stays free.
    std::string error = usb ? in->AttachUsb(id) : in->ConfigureWifi(target);
    if (error.empty() && usb) {
        error = in->Plug();
    }
    if (!error.empty()) {
        return Error(error);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_instruments.push_back(in);
    return Ok(usb ? in->DevicePath() : id);
}

std::string Simulator::Crowd(const std::vector<std::string>& args) {
    int count = 0;
    // The word count is tested before args[1] is read, and ToInt before count is compared.
    if ((args.size() != 3 && args.size() != 4) || !ToInt(args[1], &count) || count < 1 ||
        count > kMaxCrowd) {
        return Error("usage: crowd N PREFIX [BASE|ADDRESS:PORT] with N from 1 to " +
                     std::to_string(kMaxCrowd));
    }
    const std::string& prefix = args[2];
    WifiTarget target{kDefaultBasePort, {}, 0};
    if (args.size() == 4 && !ParseWifiTarget(args[3], &target)) {
        return Error("not a Wi-Fi target: " + args[3]);
    }
    // 99 instruments are numbered 01 to 99, 100 are numbered 001 to 100. kMaxCrowd must stay below
    // 1000: a number longer than digits would make the unsigned subtraction below wrap round.
    const int digits = count < 100 ? 2 : 3;
    std::vector<std::shared_ptr<Instrument>> crowd;
    std::string ids;
    for (int i = 1; i <= count; ++i) {
        std::string number = std::to_string(i);
        number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
        const std::string id = prefix + number;
        // Names are checked while the crowd is still being built, so a clash at the last one
        // returns before anything was connected or listed.
        if (!ValidName(id) || Find(id)) {
            return Error(ValidName(id) ? "already there: " + id : "not a usable name: " + id);
        }
        crowd.push_back(std::make_shared<Instrument>(m_context, id, id, m_seed++));
        ids += (ids.empty() ? "" : " ") + id;
    }
    // Every side is set up held, and only then are all let go: their connections are made
    // within a moment of each other, as a site's instruments do when the power comes back.
    for (const auto& in : crowd) {
        // The second argument holds the side back until ReleaseWifi. An error here returns before
        // the list is touched, so no part of the crowd is added.
        if (const std::string error = in->ConfigureWifi(target, true); !error.empty()) {
            return Error(error);
        }
    }
    {
        // Listed before they are released, so an instrument can already be found by its ID when
        // its connection comes up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_instruments.insert(m_instruments.end(), crowd.begin(), crowd.end());
    }
    for (const auto& in : crowd) {
        in->ReleaseWifi();
    }
    return Ok(ids);
}

std::string Simulator::Set(Instrument& in, const std::vector<std::string>& args,
                           const std::string& line) {
    if (args.size() < 4) {
        return Error("usage: set ID WHAT VALUE...");
    }
    const std::string& what = args[2];
    // Held to the end of the method: it guards the settings and also the readings model, which has
    // no lock of its own.
    std::lock_guard<std::mutex> lock(in.mutex);
    InstrumentState& st = in.state;
    if (what == "serial") {
        // Skips "set", the ID and "serial" in the line as typed, since args has lost the blanks
        // between words.
        st.serial = RestAfter(line, 3);
        return Ok();
    }
    if (what == "mode") {
        // Parsed into a local, so a line with one bad number leaves the old mode whole.
        Mode m;
        if (args.size() != 6 || !ToInt(args[3], &m.output) || !ToInt(args[4], &m.input) ||
            !ToInt(args[5], &m.sensitivity) || m.output < 0 || m.output > 5 || m.input < 0 ||
            m.input > 2 || m.sensitivity < 0 || m.sensitivity > 63) {
            return Error("usage: set ID mode OUT(0-5) IN(0-2) SENS(0-63)");
        }
        st.mode = m;
        return Ok();
    }
    if (what == "factor") {
        int index = 0;
        double value = 0;
        if (args.size() != 5 || !ToInt(args[3], &index) || index < 0 || index >= kFactorCount ||
            !ToDouble(args[4], &value)) {
            return Error("usage: set ID factor INDEX(0-9) VALUE");
        }
        // Kept as float, the precision in which the factors are stored and written over the
        // protocol.
        st.factors[static_cast<std::size_t>(index)] = static_cast<float>(value);
        return Ok();
    }
    double value = 0;
    // Must come before the number test, which would refuse "live".
    if (what == "rate" && args[3] == "live") {
        in.readings.FixRate(std::nullopt);
        return Ok();
    }
    // One test serves rate, min, max and total. It runs before the name is looked at, so an
    // unknown name with a bad value is reported as "not a number".
    if (!ToDouble(args[3], &value)) {
        return Error("not a number: " + args[3]);
    }
    if (what == "rate") {
        in.readings.FixRate(value);
    } else if (what == "min") {
        in.readings.SetMinimum(value);
    } else if (what == "max") {
        in.readings.SetMaximum(value);
    } else if (what == "total") {
        in.readings.SetTotal(value);
    } else {
        return Error("cannot set " + what);
    }
    return Ok();
}

// Wraps FaultLocked to notice the moment nojoin ends, whether by "nojoin off" or by "clear".
// Before and after are compared under one lock, so no other command can change the fault in
// between.
std::string Simulator::Fault(Instrument& in, const std::vector<std::string>& args) {
    bool couldNotJoin = false;
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        couldNotJoin = in.state.faults.noJoin;
        reply = FaultLocked(in, args);
        // True only if the fault was on, is now off, and flags were received. The flags complete
        // the Wi-Fi settings, so without them there is nothing to join with.
        couldNotJoin = couldNotJoin && !in.state.faults.noJoin && !in.state.wifi.flags.empty();
    }
    // The module tries again with the settings it holds, as after its router came back.
    if (couldNotJoin) {
        in.ApplyWifiSettings();
    }
    return reply;
}

// The caller holds in.mutex. Names are tried in groups by the kind of value they take: side,
// on/off, hex bytes, number. A value that does not parse returns an error and leaves that fault as
// it was.
std::string Simulator::FaultLocked(Instrument& in, const std::vector<std::string>& args) {
    Faults& f = in.state.faults;
    if (args.size() == 3 && args[2] == "clear") {
        // The count of answers lies outside Faults and is not reset here; setting nth does that.
        f = Faults{};
        return Ok();
    }
    if (args.size() != 4) {
        return Error("usage: fault ID NAME VALUE | fault ID clear");
    }
    const std::string& name = args[2];
    const std::string& value = args[3];
    if (name == "silence" && (value == "usb" || value == "wifi")) {
        // The letter is compared with the side of a session in Session::Send, so it must match the
        // one the session was made with.
        f.silentSide = value == "usb" ? 'u' : 'w';
        return Ok();
    }
    // Does not return: the side is cleared here and the general flag by the on/off branch below,
    // so "off" ends both kinds of silence.
    if (name == "silence" && value == "off") {
        f.silentSide = 0;
    }
    bool* flag = name == "noack"        ? &f.noAck
                 : name == "nak"        ? &f.nak
                 : name == "silence"    ? &f.silence
                 : name == "wrongindex" ? &f.wrongIndex
                 : name == "nojoin"     ? &f.noJoin
                                        : nullptr;
    // Null stands for a name that takes no on/off value; those are handled further down.
    if (flag) {
        if (value != "on" && value != "off") {
            return Error("usage: fault ID " + name +
                         (name == "silence" ? " on|off|usb|wifi" : " on|off"));
        }
        *flag = value == "on";
        return Ok();
    }
    if (name == "refuse") {
        std::string code;
        if (value != "off" && (!FromHex(value, &code) || code.size() != 1)) {
            return Error("usage: fault ID refuse HH|off");
        }
        // -1 means off and cannot equal a command code, which lies between 0 and 255. The cast
        // keeps it so: byte A6 becomes 166, where a signed char would give -90.
        f.refuseCode = code.empty() ? -1 : static_cast<unsigned char>(code[0]);
        return Ok();
    }
    if (name == "wrongcode" || name == "garbage") {
        std::string bytes;
        if (value != "off" && (!FromHex(value, &bytes) || bytes.empty() ||
                               (name == "wrongcode" && bytes.size() != 1))) {
            return Error("usage: fault ID " + name +
                         (name == "wrongcode" ? " HH|off" : " HEX|off"));
        }
        if (name == "garbage") {
            // "off" leaves bytes empty, and putting an empty text in front of an answer changes
            // nothing.
            f.garbage = bytes;
        } else {
            f.wrongCode = bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
        }
        return Ok();
    }
    // A delay may be up to 60000 ms, nth up to 1000. A value out of range falls through to the
    // error at the end.
    int number = 0;
    if ((name == "delay" || name == "nth") && ToInt(value, &number) && number >= 0 &&
        number <= (name == "delay" ? 60000 : 1000)) {
        if (name == "delay") {
            f.delayMs = number;
        } else {
            // 0 is taken as 1, which answers everything. The count restarts so that "nth 3" skips
            // the next two commands and answers the third, whatever came before.
            f.nth = std::max(number, 1);
            in.state.answerCount = 0;
        }
        return Ok();
    }
    return Error("unknown fault or value: " + name + " " + value);
}

std::string Simulator::Together(const std::vector<std::string>& args) {
    if (args.size() != 3 && args.size() != 4) {
        return Error("usage: together ID ID [HEX]");
    }
    std::string fixed;
    if (args.size() == 4 && !FromHex(args[3], &fixed)) {
        return Error("not hex: " + args[3]);
    }
    // Both are looked up before an instrument mutex is taken, as Find needs.
    std::shared_ptr<Instrument> pair[2] = {Find(args[1]), Find(args[2])};
    std::string bytes[2];
    // Both messages are made ready and both connections checked first, so nothing but the two
    // sends themselves lies between them.
    for (int i = 0; i < 2; ++i) {
        if (!pair[i] || !pair[i]->WifiConnected()) {
            return Error(args[1 + static_cast<std::size_t>(i)] + " is not connected");
        }
        if (args.size() == 4) {
            bytes[i] = fixed;
        } else {
            std::lock_guard<std::mutex> lock(pair[i]->mutex);
            // The default is what a serial number reply looks like over TCP: the code byte, then
            // the serial number without padding.
            bytes[i] = static_cast<char>(cmd::kSerialNumberFrame) + pair[i]->state.serial;
        }
    }
    // Back to back on loopback: both arrive before the utility's next look at its sockets.
    const bool first = pair[0]->SendOnWifi(bytes[0]);
    // Sent even if the first send failed; the results are looked at afterwards, so that no test
    // comes between the two.
    const bool second = pair[1]->SendOnWifi(bytes[1]);
    return first && second ? Ok() : Error("a send failed");
}

std::string Simulator::State(Instrument& in) {
    // These four are read before in.mutex is taken, so they may be a moment older than the state
    // that follows.
    const bool plugged = in.Plugged();
    const std::string device = in.DevicePath();
    const std::optional<WifiTarget> wifi = in.WifiConfig();
    const bool connected = in.WifiConnected();
    std::lock_guard<std::mutex> lock(in.mutex);
    const InstrumentState& st = in.state;
    // Blanks separate the pairs of the reply, so free text must be escaped or it would break the
    // line apart.
    std::string s = "id=" + Escaped(in.Id()) + " serial=" + Escaped(st.serial);
    s += " usb=" + std::string(in.HasUsb() ? (plugged ? "plugged" : "unplugged") : "none");
    if (plugged) {
        s += " device=" + Escaped(device);
    }
    s += " wifi=" + DescribeTarget(wifi) + " connected=" + (connected ? "1" : "0");
    s += " mode=" + std::to_string(st.mode.output) + "," + std::to_string(st.mode.input) + "," +
         std::to_string(st.mode.sensitivity);
    s += " factors=";
    // The values stand in the order of FactorIndex, so the position in the list is the index that
    // "set factor" takes.
    for (int i = 0; i < kFactorCount; ++i) {
        s += (i ? "," : "") + Number(st.factors[static_cast<std::size_t>(i)]);
    }
    // Read under the instrument's lock, as the model requires. Minimum and maximum show 0 when
    // there has been no sample since a reset.
    s += " min=" + Number(in.readings.Minimum()) + " max=" + Number(in.readings.Maximum()) +
         " total=" + Number(in.readings.Total());
    s += " signoffs=" + std::to_string(st.signOffs);
    const WifiSettings& w = st.wifi;
    // Passwords appear by length alone, and remote as hex digits rather than as text.
    s += " wifi.ssid=" + Escaped(w.ssid) +
         " wifi.password.length=" + std::to_string(w.password.size()) +
         " wifi.port=" + Escaped(w.port) + " wifi.remote=" + ToHex(w.remote) +
         " wifi.dns=" + Escaped(w.dnsService) +
         " wifi.dnspassword.length=" + std::to_string(w.dnsPassword.size()) +
         " wifi.flags=" + Escaped(w.flags);
    return s;
}

std::string Simulator::Log(Instrument& in) {
    std::lock_guard<std::mutex> lock(in.mutex);
    // The count of dropped bytes comes first, so a reader can tell whether the chunks after it are
    // the whole story.
    std::string s = std::to_string(in.state.droppedBytes);
    for (const RxChunk& c : in.state.log) {
        char stamp[48];
        // The stored time is in microseconds: 1234567 is printed as 1234.567.
        std::snprintf(stamp, sizeof stamp, " %.3f:%c:", static_cast<double>(c.us) / 1000.0, c.side);
        s += stamp + ToHex(c.bytes);
    }
    return s;
}

std::string Simulator::Wait(const std::shared_ptr<Instrument>& in,
                            const std::vector<std::string>& args) {
    int ms = 0;
    // The last word is the time limit whatever the condition. 0 is allowed and means a single test
    // without waiting.
    if (args.size() < 4 || !ToInt(args.back(), &ms) || ms < 0 || ms > kMaxWaitMs) {
        return Error("usage: wait ID rx N MS | contains HEX MS | connected MS | disconnected MS");
    }
    const std::string& what = args[2];
    std::size_t count = 0;
    std::string pattern;
    if (what == "rx") {
        int n = 0;
        if (args.size() != 5 || !ToInt(args[3], &n) || n < 0) {
            return Error("usage: wait ID rx N MS");
        }
        count = static_cast<std::size_t>(n);
    } else if (what == "contains") {
        if (args.size() != 5 || !FromHex(args[3], &pattern)) {
            return Error("usage: wait ID contains HEX MS");
        }
    } else if ((what != "connected" && what != "disconnected") || args.size() != 4) {
        // Also reached by connected or disconnected with a word too many.
        return Error("unknown condition: " + what);
    }
    // Evaluated afresh on each pass. The instrument's mutex is taken inside and released on
    // return, so the session can log new bytes while this command sleeps.
    auto met = [&] {
        if (what == "connected" || what == "disconnected") {
            return in->WifiConnected() == (what == "connected");
        }
        std::lock_guard<std::mutex> lock(in->mutex);
        if (what == "rx") {
            // Dropped bytes count too, so the total does not fall when old chunks leave the log.
            return in->state.logBytes + in->state.droppedBytes >= count;
        }
        // The chunks are joined so that a pattern split over two receives is still found. Both
        // sides of the instrument go into one text in log order, and bytes already dropped are not
        // searched.
        std::string all;
        for (const RxChunk& c : in->state.log) {
            all += c.bytes;
        }
        return all.find(pattern) != std::string::npos;
    };
    const std::int64_t deadline = NowMs() + ms;
    for (;;) {
        // Read before the test: if something changes between the test and the sleep, the number is
        // already out of date and WaitChange can tell. Read after the test, that change would be
        // missed and the wait could last until the deadline.
        const std::uint64_t seen = m_context.events->Generation();
        if (met()) {
            return Ok();
        }
        // Comes after the test, so a condition that is met just as the time ends still gives "ok".
        if (NowMs() >= deadline) {
            return Error("timeout");
        }
        m_context.events->WaitChange(seen, deadline);
    }
}

void Simulator::RemoveAll() {
    std::vector<std::shared_ptr<Instrument>> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is emptied in one step under the lock, and the slow work below runs without it.
        // Other commands find no instruments from here on, and a second call has nothing to do.
        all.swap(m_instruments);
    }
    // The port entries of all instruments go first; the Wi-Fi sides are switched off in a second
    // round.
    for (const auto& in : all) {
        in->Unplug();
    }
    for (const auto& in : all) {
        in->ConfigureWifi(std::nullopt);
    }
}

}  // namespace kestiv

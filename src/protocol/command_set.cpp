/*
 * Turns typed values into the byte frames exchanged with the instrument and turns reply frames
 * back into values. Command builders end in Frame, directly or through TextFrame, which cuts text
 * that could end a frame early; reply encoders end in FixedFrame, which pads with zero bytes.
 * Decoders check the code byte first, then read through ByteAt and Field, which tolerate short
 * frames. Number parsing settles by hand where a number ends, and conversions use the C locale or
 * std::to_chars, so the process locale has no say. The functions keep no state between calls
 * beyond the constant factor table and one cached locale, so they need no call order.
 */
#include "protocol/command_set.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>

namespace cmd {

namespace {

// isspace() of the C locale, independent of the process locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Created on the first call, which C++ makes thread-safe for a local static, and kept for the life
// of the process because ParseNumber hands it to strtod_l on every conversion.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The payload goes in by length, so NUL bytes survive, and nothing in it is checked. Text that
// could hold a CR has to come through TextFrame instead.
std::string Frame(std::uint8_t code, std::string_view payload = {}) {
    std::string f;
    f.reserve(payload.size() + 2);
    f += static_cast<char>(code);
    f += payload;
    f += static_cast<char>(kCR);
    return f;
}

std::string TextFrame(std::uint8_t code, std::string_view text) {
    return Frame(code, SingleLine(text));
}

// Right for 0 to 9 only; callers check the range first where the value comes from outside, as
// FactorQuery and FlagDigit do.
char Digit(int value) {
    return static_cast<char>('0' + value);
}

// A text field of a fixed-width frame: it ends at the first NUL or at the field's end.
std::string_view Field(std::string_view frame, std::size_t offset, std::size_t width) {
    // substr throws when the offset lies past the end, so a frame too short to reach the field
    // yields an empty text. A width running past the end is simply clipped. The result is a view
    // into the frame and must be copied to outlive it.
    if (offset >= frame.size()) {
        return {};
    }
    std::string_view f = frame.substr(offset, width);
    return f.substr(0, f.find('\0'));
}

// A missing byte reads as 0, so a decoder that compares byte 0 with a nonzero code also rejects an
// empty frame.
std::uint8_t ByteAt(std::string_view frame, std::size_t i) {
    return i < frame.size() ? static_cast<std::uint8_t>(frame[i]) : 0;
}

// Lays out code, head, text and zero fill, cutting whatever does not fit. The length must be at
// least 1, for the code byte. With length 13 and a one-byte head the text starts at 2 and has 11
// bytes; a text that fills them all leaves no NUL behind it, which Field accepts.
std::string FixedFrame(std::uint8_t code, std::string_view head, std::string_view text,
                       std::size_t length) {
    std::string f(length, '\0');
    f[0] = static_cast<char>(code);
    std::string_view body = std::string_view(head).substr(0, length - 1);
    std::copy(body.begin(), body.end(), f.begin() + 1);
    std::size_t at = 1 + body.size();
    std::string_view t = text.substr(0, length - at);
    std::copy(t.begin(), t.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
    return f;
}

// Info uses the enum value as the index into this table, so the rows must stay in the order of
// Factor, with queryIndex equal to the row's position.
constexpr std::array<FactorInfo, kFactorCount> kFactors = {{
    {Factor::RateScaling, "Rate Scaling", 0, kWriteRateScaling, false, std::nullopt},
    {Factor::Offset, "Offset", 1, kWriteOffset, true, std::nullopt},
    {Factor::LowAlarm, "Low Alarm", 2, kWriteLowAlarm, true, std::nullopt},
    {Factor::HighAlarm, "High Alarm", 3, kWriteHighAlarm, true, std::nullopt},
    {Factor::Reference, "Reference", 4, kWriteReference, true, std::nullopt},
    {Factor::Fullscale, "Fullscale", 5, kWriteFullscale, true, std::nullopt},
    {Factor::TotalScaling, "Total Scaling", 6, kWriteTotalScaling, false, std::nullopt},
    {Factor::DivisionFactor, "Division Factor", 7, kWriteDivisionFactor, false, 0.5f},
    {Factor::MaxPeriod, "Max. Period", 8, kWriteMaxPeriod, false, 16.5f},
    {Factor::DpPosition, "D.P. Position", 9, kWriteDpPosition, false, std::nullopt},
}};

}  // namespace

// ---- Numbers.

namespace {

// Where the number at the start of `text` lies (after leading blanks); empty when none does.
struct Extent {
    std::size_t start = 0;
    std::size_t end = 0;
};
// Digits before and after the point are counted together, so ".5" and "5." are numbers while "-."
// is not and gives an empty extent.
Extent NumberExtent(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    const std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        ++digits;
    }
    if (i < n && text[i] == '.') {
        for (++i; i < n && IsDigit(text[i]); ++i) {
            ++digits;
        }
    }
    if (digits == 0) {
        return {start, start};
    }
    std::size_t end = i;
    // The exponent joins the number only when at least one digit follows it. For "2e+" the end
    // stays at 1 and the value is 2; for "2e+3" it moves to 4.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) {
                ++j;
            }
            end = j;
        }
    }
    return {start, end};
}

}  // namespace

double ParseNumber(std::string_view text) {
    const Extent extent = NumberExtent(text);
    if (extent.end == extent.start) {
        return 0.0;
    }
    // The extent is settled above; strtod_l only does the correctly rounded conversion.
    const std::string number(text.substr(extent.start, extent.end - extent.start));
    // The copy supplies the terminating NUL that strtod_l needs and a view lacks. It also hides
    // what follows: "0x10" arrives as "0", so no hexadecimal reading takes place.
    return strtod_l(number.c_str(), nullptr, CLocale());
}

bool IsWholeNumber(std::string_view text) {
    const Extent extent = NumberExtent(text);
    if (extent.end == extent.start) {
        return false;
    }
    // NumberExtent has skipped the leading blanks, so only the tail is left to judge: "12 "
    // passes, "12 3" and "12V" do not.
    for (std::size_t i = extent.end; i < text.size(); ++i) {
        if (!IsBlank(text[i])) {
            return false;
        }
    }
    return true;
}

float ParseSingle(std::string_view text) {
    return static_cast<float>(ParseNumber(text));
}

int ParseInteger(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        // Capping at INT_MAX + 1 on every digit keeps long input from overflowing. The extra one
        // lets -2147483648 come out exactly, while the same digits without a sign are clamped to
        // 2147483647.
        value = std::min(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string FormatG(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string FormatFixed(double value, int precision) {
    if (precision < 0) {
        precision = 6;
    }
    precision = std::min(precision, kMaxDecimals);
    // Sign, up to 309 integer digits, the point and the decimals.
    std::string buf(static_cast<std::size_t>(precision) + 320, '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                           precision);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    return buf;
}

std::string_view SingleLine(std::string_view text) {
    // The length 3 is spelled out because a view built from the bare literal would stop at its
    // leading NUL and search for nothing. When none of the three occurs, find_first_of gives npos
    // and the whole text is kept.
    return text.substr(0, text.find_first_of(std::string_view("\0\r\n", 3)));
}

// ---- Factors.

const std::array<FactorInfo, kFactorCount>& AllFactors() {
    return kFactors;
}

const FactorInfo& Info(Factor factor) {
    // at() throws std::out_of_range for a value cast from outside the enum.
    return kFactors.at(static_cast<std::size_t>(factor));
}

const FactorInfo* FactorByWriteCode(std::uint8_t code) {
    for (const FactorInfo& f : kFactors) {
        if (f.writeCode == code) {
            return &f;
        }
    }
    return nullptr;
}

// ---- Commands.

std::string ReadingsPoll() {
    return Frame(kReadingsPoll);
}
std::string StatisticsReset() {
    return Frame(kStatisticsReset);
}
std::string ModeQuery() {
    return Frame(kModeQuery);
}
std::string SignOff() {
    return Frame(kSignOff);
}

std::string ModeWrite(int outputOption, int inputOption, int sensitivity) {
    std::string payload;
    // OR with 0x30 turns 0-9 into the ASCII digits, and 10 into 0x3A. DecodeMode masks with 0x0F,
    // so options 0 to 15 come back unchanged.
    payload += static_cast<char>(outputOption | 0x30);
    payload += static_cast<char>(inputOption | 0x30);
    payload += std::to_string(sensitivity);
    return Frame(kModeWrite, payload);
}

std::string FactorQuery(int queryIndex) {
    if (queryIndex < 0 || queryIndex >= kFactorCount) {
        throw std::out_of_range("factor query index " + std::to_string(queryIndex));
    }
    return Frame(kFactorQuery, std::string(1, Digit(queryIndex)));
}

std::string FactorWrite(Factor factor, std::string_view editText) {
    const FactorInfo& info = Info(factor);
    if (info.limit) {
        // Only the upper side is bounded. For Division Factor "0.75" goes out as "0.5", "0.25" as
        // it is, and an empty edit as "0".
        const float value = std::min(ParseSingle(editText), *info.limit);
        return Frame(info.writeCode, FormatG(value));
    }
    return TextFrame(info.writeCode, editText);
}

std::string SerialNumberQuery(bool network) {
    std::string f = Frame(kSerialNumberQuery);
    if (network) {
        // The zero byte goes behind the CR, not into the payload. A caller must send by size(),
        // since c_str() length would lose it.
        f += '\0';
    }
    return f;
}

std::string SerialNumberWrite(std::string_view serial) {
    return TextFrame(kSerialNumberWrite, serial);
}

std::string WifiSsid(std::string_view ssid) {
    return TextFrame(kWifiSsid, ssid);
}
std::string WifiPassword(std::string_view password) {
    return TextFrame(kWifiPassword, password);
}
std::string WifiPort(std::string_view port) {
    return TextFrame(kWifiPort, port);
}
std::string WifiRemoteAddress(std::string_view fourBytes) {
    // Uses Frame rather than TextFrame: these are raw bytes, and cutting at 0x00, 0x0A or 0x0D
    // would shorten the address.
    return Frame(kWifiRemoteAddress, fourBytes);
}
std::string WifiRemoteName(std::string_view hostName) {
    // Shares its code with WifiRemoteAddress, so the code byte alone does not tell the two forms
    // apart; remoteIsName in WifiFlags says which was meant.
    return TextFrame(kWifiRemoteAddress, hostName);
}
std::string WifiDnsService(std::string_view address) {
    return TextFrame(kWifiDnsService, address);
}
std::string WifiDnsPassword(std::string_view password) {
    return TextFrame(kWifiDnsPassword, password);
}

char FlagDigit(int flag) {
    return flag >= 0 && flag <= 9 ? Digit(flag) : '0';
}

std::string WifiFlags(int wifiEnabled, int security, int network, int remoteIsName) {
    const char digits[] = {FlagDigit(wifiEnabled), FlagDigit(security), FlagDigit(network),
                           FlagDigit(remoteIsName)};
    // The array has no terminating NUL, hence the explicit size.
    return Frame(kWifiFlags, std::string_view(digits, sizeof digits));
}

std::string Ack() {
    return std::string(1, static_cast<char>(ACK));
}
std::string Nak() {
    return std::string(1, static_cast<char>(NAK));
}
std::string KeepAlive() {
    return std::string(1, static_cast<char>(KEEPALIVE));
}

// ---- Replies.

ReadingAction ClassifyReadingCode(std::uint8_t code) {
    // The order matters: codes above kTotal end the poll, and only those up to it can be ignored
    // as unknown. Both answers rest on KindOfReading, so a new reading code above kTotal needs a
    // change here too.
    if (code > kTotal) {
        return ReadingAction::EndOfPoll;
    }
    return KindOfReading(code) == ReadingKind::None ? ReadingAction::Ignore : ReadingAction::Accept;
}

ReadingKind KindOfReading(std::uint8_t code) {
    switch (code) {
        case kRate:
            return ReadingKind::Rate;
        case kAnalogue:
            return ReadingKind::Analogue;
        case kMinimum:
            return ReadingKind::Minimum;
        case kMaximum:
            return ReadingKind::Maximum;
        case kTotal:
            return ReadingKind::Total;
        default:
            return ReadingKind::None;
    }
}

ReadingFrame DecodeReading(std::string_view frame) {
    ReadingFrame r;
    // Without this return the missing byte would read as code 0 and be classed as Ignore, whereas
    // the defaults say EndOfPoll.
    if (frame.empty()) {
        return r;
    }
    r.code = ByteAt(frame, 0);
    r.kind = KindOfReading(r.code);
    r.action = ClassifyReadingCode(r.code);
    r.text = Field(frame, 1, kReadingFrameLength - 1);
    return r;
}

const char* AnalogueUnit(int outputOption) {
    return outputOption >= 4 ? " mA" : " V";
}

std::optional<ModeSetting> DecodeMode(std::string_view frame) {
    if (ByteAt(frame, 0) != kModeFrame) {
        return std::nullopt;
    }
    ModeSetting m;
    m.outputOption = ByteAt(frame, 1) & 0x0F;
    m.inputOption = ByteAt(frame, 2) & 0x0F;
    // A sensitivity field that is empty or holds no number gives 0, and the value is not limited
    // to 63 here; SliderPosition does that.
    m.sensitivity = ParseInteger(Field(frame, 3, kModeFrameLength - 3));
    return m;
}

int SliderPosition(int sensitivity) {
    // Clamping first keeps the result within 0-63: 20 gives 43, 80 gives 0. SensitivityAt is the
    // same mirror, so within the range each undoes the other.
    return 63 - std::clamp(sensitivity, 0, 63);
}
int SensitivityAt(int sliderPosition) {
    return 63 - std::clamp(sliderPosition, 0, 63);
}

std::optional<std::string> DecodeFactor(std::string_view frame, int queryIndex) {
    // The index range is tested before Digit is called. The echoed digit ties the reply to its
    // query, so a late answer to another factor is refused.
    if (ByteAt(frame, 0) != kFactorFrame || queryIndex < 0 || queryIndex >= kFactorCount ||
        ByteAt(frame, 1) != static_cast<std::uint8_t>(Digit(queryIndex))) {
        return std::nullopt;
    }
    // Parsing and formatting again brings the instrument's text to one form, "1.500" to "1.5"; a
    // field without a number becomes "0".
    return FormatG(ParseSingle(Field(frame, 2, kFactorFrameLength - 2)));
}

std::optional<std::string> DecodeSerialNumber(std::string_view frame) {
    if (ByteAt(frame, 0) != kSerialNumberFrame) {
        return std::nullopt;
    }
    return std::string(Field(frame, 1, std::string_view::npos));
}

std::string EncodeReading(std::uint8_t code, std::string_view text) {
    return FixedFrame(code, {}, text, kReadingFrameLength);
}

std::string EncodeMode(const ModeSetting& mode) {
    const char options[] = {static_cast<char>(mode.outputOption | 0x30),
                            static_cast<char>(mode.inputOption | 0x30)};
    // Three bytes are taken by the code and options, leaving six for the sensitivity.
    return FixedFrame(kModeFrame, std::string_view(options, 2), std::to_string(mode.sensitivity),
                      kModeFrameLength);
}

std::string EncodeFactor(int queryIndex, std::string_view valueText) {
    const char digit = Digit(queryIndex);
    return FixedFrame(kFactorFrame, std::string_view(&digit, 1), valueText, kFactorFrameLength);
}

std::string EncodeSerialNumber(std::string_view serial, int length) {
    // The floor of 1 keeps room for the code byte and stops length - 1 in FixedFrame from wrapping
    // around.
    return FixedFrame(kSerialNumberFrame, {}, SingleLine(serial),
                      static_cast<std::size_t>(std::max(length, 1)));
}

}  // namespace cmd

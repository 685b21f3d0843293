#pragma once

// The instrument's command set: builders for every command the utility sends, decoders for the
// replies, encoders for the replies (the simulator plays the instrument with them), and the number
// conversions both sides use. Byte values come from command_codes.h only.
//
// A command is one code byte, an ASCII payload and CR, returned as a std::string whose size is the
// frame's length (zero bytes are part of it). Send it with CInstrumentLink::SendCommand or Query.
//
// The frames are what the instruments in the field understand. Every change to a frame's bytes
// (a builder, a decoder or an encoder here, or a code in command_codes.h) must change a
// literal-byte test in tests/pages/command_set_test.cpp as well: those tables spell every frame
// out byte by byte and are the record of what goes on the wire.
//
// Plain C++ with no Qt and no link, in a library of its own (quorvel_command_set), so that the
// utility and the simulator build frames with the same code.
// A text payload is cut at its first NUL, CR or LF: a CR inside it would end the frame early and
// hand the rest to the instrument as a command of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/command_codes.h"

namespace cmd {

// ---- Numbers. Always with a period as the decimal point, whatever the process locale is: the
// instrument and our files speak C.

// The number at the start of `text` as C's strtod reads it in the C locale: leading blanks, an
// optional sign, digits with an optional decimal point, an optional exponent; reading stops at the
// first character that cannot continue the number. No number gives 0. Hexadecimal, "inf" and
// "nan" are not numbers here. Out of range gives +-HUGE_VAL or 0 as strtod does.
double ParseNumber(std::string_view text);

// Whether `text` is one number as ParseNumber reads it and nothing else (blanks around it aside).
bool IsWholeNumber(std::string_view text);

// ParseNumber rounded to single precision, the precision of every factor.
float ParseSingle(std::string_view text);

// The decimal integer at the start of `text`: leading blanks, an optional sign, digits. None
// gives 0; values beyond int saturate.
int ParseInteger(std::string_view text);

// printf "%g": six significant digits, trailing zeros dropped, exponent form when needed.
std::string FormatG(double value);

// printf "%.*f". A negative precision means 6. Precision is capped at kMaxDecimals (every
// single-precision value is exact within that many decimals, so more would only add zeros).
inline constexpr int kMaxDecimals = 149;
std::string FormatFixed(double value, int precision);

// The text up to its first NUL, CR or LF: what a frame payload or a file line can carry.
std::string_view SingleLine(std::string_view text);

// ---- Factors.

// In query-index order: static_cast<int>(factor) is the query index.
enum class Factor {
    RateScaling,
    Offset,
    LowAlarm,
    HighAlarm,
    Reference,
    Fullscale,
    TotalScaling,
    DivisionFactor,
    MaxPeriod,
    DpPosition,
};
inline constexpr int kFactorCount = 10;

struct FactorInfo {
    Factor factor;
    const char* name;            // as the page labels it, e.g. "Division Factor"
    int queryIndex;              // 0-9, sent as the digit '0' + index
    std::uint8_t writeCode;      // kWrite... of command_codes.h
    bool usesDecimals;           // one of the five shown with D.P. Position decimals
    std::optional<float> limit;  // written as "%g" of min(value, limit); the edit text otherwise
};

const FactorInfo& Info(Factor factor);
const std::array<FactorInfo, kFactorCount>& AllFactors();  // in query-index order
const FactorInfo* FactorByWriteCode(std::uint8_t code);    // nullptr: no factor has that code

// The order in which the Factors page writes the ten factors (D.P. Position second).
inline constexpr std::array<Factor, kFactorCount> kWriteOrder = {
    Factor::RateScaling,    Factor::DpPosition, Factor::Offset,    Factor::LowAlarm,
    Factor::HighAlarm,      Factor::Reference,  Factor::Fullscale, Factor::TotalScaling,
    Factor::DivisionFactor, Factor::MaxPeriod,
};

// ---- Commands the utility sends.

std::string ReadingsPoll();     // 0x27 CR
std::string StatisticsReset();  // 0x23 CR
std::string ModeQuery();        // 0x21 CR; reply: kModeFrameLength bytes
std::string SignOff();          // 0x26 CR

// 0x0B, the output and input options as ASCII digits (option | 0x30), the sensitivity in decimal.
std::string ModeWrite(int outputOption, int inputOption, int sensitivity);

// 0x20, '0' + index, CR; reply: kFactorFrameLength bytes. Throws std::out_of_range unless the
// index is 0-9.
std::string FactorQuery(int queryIndex);

// The factor's write code, the text it carries, CR. Division Factor and Max. Period carry "%g" of
// the smaller of their limit and the edit's single-precision value (no number counts as 0); every
// other factor carries the edit text as it stands.
std::string FactorWrite(Factor factor, std::string_view editText);

// 0x24 CR; over a network connection a zero byte follows (three bytes).
std::string SerialNumberQuery(bool network);
std::string SerialNumberWrite(std::string_view serial);  // 0x0C serial CR

// Wi-Fi settings, sent in this order: 0xC0 to 0xC2 always, 0xC3 for "Internet", 0xC4 and 0xC5
// when the remote address is a host name, 0xC6 last.
std::string WifiSsid(std::string_view ssid);
std::string WifiPassword(std::string_view password);
std::string WifiPort(std::string_view port);
// 0xC3 with the four address bytes exactly as given (network order), then CR: always six bytes,
// so a receiver takes the four bytes after the code whatever their values (0x00 and 0x0D
// included).
std::string WifiRemoteAddress(std::string_view fourBytes);
std::string WifiRemoteName(std::string_view hostName);  // 0xC3 with a host name
std::string WifiDnsService(std::string_view address);
std::string WifiDnsPassword(std::string_view password);
// 0xC6 and the flags d1-d4 as one digit each; a flag outside 0-9 goes out as 0.
std::string WifiFlags(int wifiEnabled, int security, int network, int remoteIsName);
char FlagDigit(int flag);  // the digit for one flag, as WifiFlags and the settings file write it

// Single bytes.
std::string Ack();        // ACK: a reply frame accepted
std::string Nak();        // NAK: a reply frame rejected
std::string KeepAlive();  // KEEPALIVE: network probe

// ---- Replies.

inline constexpr int kReadingFrameLength = 12;
inline constexpr int kModeFrameLength = 9;
inline constexpr int kFactorFrameLength = 13;
inline constexpr int kSerialFrameLength = 9;  // over the serial port

enum class ReadingKind { Rate, Analogue, Minimum, Maximum, Total, None };
enum class ReadingAction {
    Accept,     // show it and answer ACK; after Total the poll ends
    Ignore,     // codes 0x00-0x0F, 0x14-0x16: no answer, counts toward the five frames
    EndOfPoll,  // nothing came or a code above 0x17: NAK unless it was the first frame
};

struct ReadingFrame {
    std::uint8_t code = 0;
    ReadingKind kind = ReadingKind::None;
    ReadingAction action = ReadingAction::EndOfPoll;
    std::string text;  // after the code, up to the first NUL or the frame's end
};

ReadingAction ClassifyReadingCode(std::uint8_t code);
ReadingKind KindOfReading(std::uint8_t code);
// `frame` holds the bytes read (at most the first 12 are looked at); empty means nothing came.
ReadingFrame DecodeReading(std::string_view frame);

// " mA" for the current outputs (option 4 or more), " V" otherwise.
const char* AnalogueUnit(int outputOption);

struct ModeSetting {
    int outputOption = 0;  // low four bits of byte 1
    int inputOption = 0;   // low four bits of byte 2
    int sensitivity = 0;   // leading integer from byte 3 on
};
// nullopt unless the first byte is 0x0B. Bytes missing from a short frame read as zero.
std::optional<ModeSetting> DecodeMode(std::string_view frame);

inline constexpr int kMaxSensitivity = 63;

// The Readings page's slider shows sensitivity s (0-63) upside down, as position 63 - s. Values
// outside 0-63 are taken as the nearer end.
int SliderPosition(int sensitivity);
int SensitivityAt(int sliderPosition);

// The "%g" text of the value in a factor frame answering the query with `queryIndex`; nullopt
// unless the frame starts with 0x0A and the echoed digit '0' + queryIndex.
std::optional<std::string> DecodeFactor(std::string_view frame, int queryIndex);

// The serial number in a frame that starts with 0x0C (up to the first NUL); nullopt otherwise.
std::optional<std::string> DecodeSerialNumber(std::string_view frame);

// Reply encoders, for the instrument's side. Texts longer than their field are cut; fixed-length
// frames are filled with zero bytes.
std::string EncodeReading(std::uint8_t code, std::string_view text);  // 12 bytes
std::string EncodeMode(const ModeSetting& mode);  // 9 bytes, options as ASCII digits
std::string EncodeFactor(int queryIndex, std::string_view valueText);  // 13 bytes
// 0x0C, the serial number, zero bytes up to `length` (over the serial port: at most 8 characters).
std::string EncodeSerialNumber(std::string_view serial, int length = kSerialFrameLength);

}  // namespace cmd

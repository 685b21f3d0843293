/*
 * Produces the readings an instrument reports: a slow sine wave with noise, scaled by the factors,
 * plus the minimum, maximum and total gathered from it. Sample drives it all: it advances the
 * model to the given time, then formats each value to fit a fixed-width field. The extremes and
 * the total move only when Advance runs, so they depend on how often and when samples are taken.
 */
#include "readings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "protocol/command_set.h"

namespace kestiv {
namespace {

constexpr std::size_t kFieldWidth = 11;  // text bytes of a reading or factor frame
constexpr double kBaseRate = 50.0;       // pulses per second
constexpr double kSwing = 20.0;
constexpr double kPeriodMs = 60000.0;
constexpr double kNoise = 0.004;  // relative

struct Range {
    double low, high;
};
// Indexed by the output option; option 5, the default mode, is the last entry, 4 to 20.
constexpr Range kRanges[] = {{0, 5}, {1, 5}, {0, 10}, {2, 10}, {0, 20}, {4, 20}};

}  // namespace

bool IsDpFactor(int index) {
    return index >= kOffset && index <= kFullscale;
}

Factors DefaultFactors() {
    Factors f{};
    f[kRateScaling] = 1.0f;
    f[kOffset] = 0.0f;
    f[kLowAlarm] = 10.0f;
    f[kHighAlarm] = 90.0f;
    f[kReference] = 0.0f;
    f[kFullscale] = 100.0f;
    f[kTotalScaling] = 1.0f;
    f[kDivisionFactor] = 0.25f;
    f[kMaxPeriod] = 5.0f;
    f[kDpPosition] = 2.0f;
    return f;
}

int DecimalsOf(const Factors& factors) {
    return std::clamp(static_cast<int>(factors[kDpPosition]), 0, 6);
}

// Gives up decimals one at a time until the text fits, and only then turns to exponent form. There
// -1.23456789e12 needs 12 characters at precision 5, so precision 4 gives -1.2346e+12, which is
// 11.
std::string FieldText(double value, int decimals) {
    for (int d = decimals; d >= 0; --d) {
        std::string text = cmd::FormatFixed(value, d);
        if (text.size() <= kFieldWidth) {
            return text;
        }
    }
    // Exponent form, with as many digits as the field has room for.
    for (int precision = 5;; --precision) {
        char text[32];
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision)
                .ptr;
        if (static_cast<std::size_t>(end - text) <= kFieldWidth || precision == 0) {
            return std::string(text, end);
        }
    }
}

std::string FactorText(const Factors& factors, int index) {
    const double v = factors[static_cast<std::size_t>(index)];
    if (index == kDpPosition) {
        return FieldText(v, 0);
    }
    if (IsDpFactor(index)) {
        return FieldText(v, DecimalsOf(factors));
    }
    return cmd::FormatG(v);
}

// Maps reference to the low end of the range and fullscale to the high end, holding values outside
// at the ends. With 0 and 100 on 4 to 20, a rate of 50 gives 12. Fullscale below reference
// reverses the slope; equal values give the low end instead of dividing by zero.
double AnalogueOutput(double rate, double reference, double fullscale, int outputOption) {
    const Range r = kRanges[std::clamp(outputOption, 0, 5)];
    double share = 0.0;
    if (fullscale != reference) {
        share = std::clamp((rate - reference) / (fullscale - reference), 0.0, 1.0);
    }
    return r.low + share * (r.high - r.low);
}

ReadingsModel::ReadingsModel(std::uint32_t seed) : m_random(seed) {}

double ReadingsModel::RawRate(std::int64_t nowMs) {
    // The first call fixes the start of the wave, so the rate begins near 50 and peaks near 70
    // after 15 seconds.
    if (m_startMs < 0) {
        m_startMs = nowMs;
    }
    const double phase =
        2.0 * std::numbers::pi * static_cast<double>(nowMs - m_startMs) / kPeriodMs;
    std::uniform_real_distribution<double> noise(-kNoise, kNoise);
    return (kBaseRate + kSwing * std::sin(phase)) * (1.0 + noise(m_random));
}

double ReadingsModel::Rate(std::int64_t nowMs, const Factors& factors) {
    // A fixed rate is returned as it is, without scaling, offset or noise.
    if (m_fixedRate) {
        return *m_fixedRate;
    }
    return RawRate(nowMs) * factors[kRateScaling] + factors[kOffset];
}

double ReadingsModel::Advance(std::int64_t nowMs, const Factors& factors) {
    const double rate = Rate(nowMs, factors);
    // The first sample only sets the time, as there is no interval to count yet. After that, 50
    // pulses per second over 2000 ms add 100 at Total Scaling 1.
    if (m_lastMs >= 0 && nowMs > m_lastMs) {
        // The total counts pulses: the rate before the display scaling, times Total Scaling.
        const double pulses =
            m_fixedRate ? rate
                        : (rate - factors[kOffset]) /
                              (factors[kRateScaling] != 0.0f ? factors[kRateScaling] : 1.0f);
        m_total += std::max(0.0, pulses) * static_cast<double>(nowMs - m_lastMs) / 1000.0 *
                   factors[kTotalScaling];
    }
    m_lastMs = nowMs;
    m_min = m_min ? std::min(*m_min, rate) : rate;
    m_max = m_max ? std::max(*m_max, rate) : rate;
    return rate;
}

ReadingTexts ReadingsModel::Sample(std::int64_t nowMs, const Factors& factors, int outputOption) {
    // Has to come first, since it fills m_min and m_max, which are dereferenced below.
    const double rate = Advance(nowMs, factors);
    const int dp = DecimalsOf(factors);
    ReadingTexts t;
    t.rate = FieldText(rate, dp);
    t.analogue =
        FieldText(AnalogueOutput(rate, factors[kReference], factors[kFullscale], outputOption), 2);
    t.minimum = FieldText(*m_min, dp);
    t.maximum = FieldText(*m_max, dp);
    t.total = FieldText(m_total, 0);
    return t;
}

void ReadingsModel::Reset(std::int64_t nowMs) {
    m_min.reset();
    m_max.reset();
    m_total = 0.0;
    // Time before the reset is not counted into the new total; the extremes start again from the
    // next sample.
    m_lastMs = nowMs;
}

}  // namespace kestiv

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace kestiv {

// Query index of each factor (the digit of the factor query).
enum FactorIndex : int {
    kRateScaling = 0,
    kOffset = 1,
    kLowAlarm = 2,
    kHighAlarm = 3,
    kReference = 4,
    kFullscale = 5,
    kTotalScaling = 6,
    kDivisionFactor = 7,
    kMaxPeriod = 8,
    kDpPosition = 9,
    kFactorCount = 10,
};

// Whether the factor is shown with the D.P. Position's number of decimals.
bool IsDpFactor(int index);

using Factors = std::array<float, kFactorCount>;
Factors DefaultFactors();

// Number of decimals that D.P. Position asks for, kept within what an 11-character field shows.
int DecimalsOf(const Factors& factors);

// The text of a number for an 11-character field: fixed decimals when they fit, else fewer, else
// six significant digits in exponent form.
std::string FieldText(double value, int decimals);

// The text of a factor in its frame.
std::string FactorText(const Factors& factors, int index);

// Analogue output for a rate: the rate's place between Reference and Fullscale, on the range of
// the output option (0-5 V, 1-5 V, 0-10 V, 2-10 V, 0-20 mA, 4-20 mA), limited to the range.
double AnalogueOutput(double rate, double reference, double fullscale, int outputOption);

// The five values of a readings poll, as texts.
struct ReadingTexts {
    std::string rate, analogue, minimum, maximum, total;
};

// The living measurement: a rate that drifts along a slow sine with a little noise, the minimum,
// maximum and total since the last reset. Not thread-safe; the instrument's lock guards it.
class ReadingsModel {
public:
    explicit ReadingsModel(std::uint32_t seed);

    // Advances to nowMs and returns the readings at that moment.
    ReadingTexts Sample(std::int64_t nowMs, const Factors& factors, int outputOption);

    void Reset(std::int64_t nowMs);

    // A fixed rate instead of the sine (nullopt: living again); min, max and total set directly.
    void FixRate(std::optional<double> rate) { m_fixedRate = rate; }
    void SetMinimum(double v) { m_min = v; }
    void SetMaximum(double v) { m_max = v; }
    void SetTotal(double v) { m_total = v; }

    double Rate(std::int64_t nowMs, const Factors& factors);
    double Minimum() const { return m_min.value_or(0.0); }
    double Maximum() const { return m_max.value_or(0.0); }
    double Total() const { return m_total; }

private:
    double RawRate(std::int64_t nowMs);
    double Advance(std::int64_t nowMs, const Factors& factors);  // returns the rate

    std::mt19937 m_random;
    std::int64_t m_startMs = -1;
    std::int64_t m_lastMs = -1;
    std::optional<double> m_fixedRate;
    std::optional<double> m_min, m_max;  // none until the first sample after a reset
    double m_total = 0.0;
};

}  // namespace kestiv

#pragma once
// Pearson's chi-square against expected counts, with a bound loose enough
// that a sound generator never crosses it (about six standard deviations
// above the mean of the statistic), while a skewed one overshoots it by far.

#include <cmath>
#include <cstddef>
#include <vector>

namespace gentest {

inline double chiSquare(const std::vector<double>& observed, const std::vector<double>& expected) {
    double sum = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double diff = observed[i] - expected[i];
        sum += diff * diff / expected[i];
    }
    return sum;
}

inline double chiSquareBound(std::size_t cells) {
    const double df = static_cast<double>(cells) - 1;
    return df + 6 * std::sqrt(2 * df) + 10;
}

} // namespace gentest

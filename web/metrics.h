#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace web {

// What an operator watches, in Prometheus' text format: requests by status,
// their durations, sheets made, requests refused for overload (a full
// drawing queue or the connection cap).
class Metrics {
public:
    void record(int status, double milliseconds, int sheets);
    void refusedForOverload();
    std::string text() const;

private:
    // Upper bounds of the duration histogram, seconds.
    static constexpr std::array<double, 10> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};

    mutable std::mutex mutex_;
    std::map<int, std::uint64_t> byStatus_;
    std::array<std::uint64_t, kBuckets.size()> bucketCounts_{};
    std::uint64_t count_ = 0;
    double sumSeconds_ = 0;
    std::uint64_t sheets_ = 0;
    std::uint64_t overload_ = 0;
};

} // namespace web

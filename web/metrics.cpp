/*
 * Adds up what the web service answered and writes the totals in Prometheus' text format. The
 * writers and the reader take the same mutex, so one text never mixes the count before a request
 * with the sum after it. Refusals for overload are a count of their own: they reach the total by
 * status only when record is called for them too.
 */
#include "metrics.h"

#include <cstdio>

namespace web {

void Metrics::record(int status, double milliseconds, int sheets) {
    const double seconds = milliseconds / 1000.0;
    const std::lock_guard lock(mutex_);
    ++byStatus_[status];
    // The buckets are cumulative, as a Prometheus histogram needs: 30 ms is 0.03 s and adds to the
    // seven bounds from 0.05 up. A request over 10 s adds to none of them and appears under +Inf
    // through count_.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i])
            ++bucketCounts_[i];
    }
    ++count_;
    sumSeconds_ += seconds;
    // A negative number counts as zero; cast as it is, it would wrap to a huge value.
    sheets_ += static_cast<std::uint64_t>(sheets > 0 ? sheets : 0);
}

void Metrics::refusedForOverload() {
    const std::lock_guard lock(mutex_);
    ++overload_;
}

std::string Metrics::text() const {
    const std::lock_guard lock(mutex_);
    std::string out;
    out += "# HELP rikomin_requests_total Requests answered, by HTTP status.\n";
    out += "# TYPE rikomin_requests_total counter\n";
    for (const auto& [status, n] : byStatus_)
        out += "rikomin_requests_total{status=\"" + std::to_string(status) + "\"} " + std::to_string(n) + "\n";
    out += "# HELP rikomin_request_duration_seconds Time from a request read to its response handed over.\n";
    out += "# TYPE rikomin_request_duration_seconds histogram\n";
    char bound[32];
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        std::snprintf(bound, sizeof bound, "%g", kBuckets[i]);
        out += "rikomin_request_duration_seconds_bucket{le=\"" + std::string(bound) + "\"} " +
               std::to_string(bucketCounts_[i]) + "\n";
    }
    // The +Inf bucket must equal the count, so both are written from count_.
    out += "rikomin_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(count_) + "\n";
    char sum[64];
    std::snprintf(sum, sizeof sum, "%.6f", sumSeconds_);
    out += "rikomin_request_duration_seconds_sum " + std::string(sum) + "\n";
    out += "rikomin_request_duration_seconds_count " + std::to_string(count_) + "\n";
    out += "# HELP rikomin_sheets_rendered_total Sheets made (pages of PDFs, data records' sheets, previews).\n";
    out += "# TYPE rikomin_sheets_rendered_total counter\n";
    out += "rikomin_sheets_rendered_total " + std::to_string(sheets_) + "\n";
    out += "# HELP rikomin_overload_refused_total Answers 503 for overload: every drawing thread busy and the "
           "queue full, or every connection place taken (also counted in rikomin_requests_total).\n";
    out += "# TYPE rikomin_overload_refused_total counter\n";
    out += "rikomin_overload_refused_total " + std::to_string(overload_) + "\n";
    return out;
}

} // namespace web

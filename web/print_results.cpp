/*
 * Keeps print outcomes in memory, bounded by count and age. A map finds them by id, a deque holds
 * the ids oldest first, and both change together under one mutex. Only storing removes entries; a
 * lookup just passes over expired ones.
 */
#include "print_results.h"

#include "print_route.h"

#include <algorithm>

namespace web {

// At least 1: with 0, the eviction loop in store would call front() on an empty deque.
PrintResults::PrintResults(std::size_t maxResults, Clock::duration keep)
    : maxResults_(std::max<std::size_t>(1, maxResults)), keep_(keep) {}

std::string PrintResults::store(PrintResult result, Clock::time_point now) {
    // The same kind of random value as the form's token.
    std::string id = newCsrfToken();
    const std::lock_guard lock(mutex_);
    dropExpired(now);
    while (results_.size() >= maxResults_) {
        results_.erase(order_.front());
        order_.pop_front();
    }
    results_.insert_or_assign(id, Stored{now, std::move(result)});
    order_.push_back(id);
    return id;
}

std::optional<PrintResult> PrintResults::find(const std::string& id, Clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    const auto found = results_.find(id);
    if (found == results_.end() || now - found->second.at >= keep_)
        return std::nullopt;
    return found->second.result;
}

// Counts expired results too, until the next store.
std::size_t PrintResults::size() const {
    const std::lock_guard lock(mutex_);
    return results_.size();
}

// The caller holds mutex_, which cannot be locked twice.
void PrintResults::dropExpired(Clock::time_point now) {
    while (!order_.empty() && now - results_.at(order_.front()).at >= keep_) {
        results_.erase(order_.front());
        order_.pop_front();
    }
}

} // namespace web

#pragma once

// What a print request came to, kept for a while under an id no one can
// guess, so the answer to the request can be a redirect (303 See Other) to
// a page that shows it: reloading that page asks again for what was done
// and sends nothing to the printer.

#include "params.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace web {

struct PrintResult {
    int status = 200;   // the status the page is shown with
    SheetParams params; // the sheets of the request, shown again
    bool made = false;  // params name a kind and a seed
    std::optional<ParamError> error;
    std::string message; // the words of the outcome, UTF-8
    bool failed = true;
};

// At most `maxResults`, each for `keep` after it was stored; the oldest
// goes first when full. Thread-safe.
class PrintResults {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMaxResults = 512;
    static constexpr Clock::duration kKeep = std::chrono::hours(2);

    explicit PrintResults(std::size_t maxResults = kMaxResults, Clock::duration keep = kKeep);

    // Stores `result` and returns its id: 128 random bits from the system's
    // generator as 32 lower-case hex digits.
    std::string store(PrintResult result, Clock::time_point now);
    std::optional<PrintResult> find(const std::string& id, Clock::time_point now) const;
    std::size_t size() const;

private:
    void dropExpired(Clock::time_point now);

    const std::size_t maxResults_;
    const Clock::duration keep_;
    mutable std::mutex mutex_;
    struct Stored {
        Clock::time_point at;
        PrintResult result;
    };
    std::deque<std::string> order_; // the ids in the order they were stored
    std::unordered_map<std::string, Stored> results_;
};

} // namespace web

#pragma once

// The print form's one-time ticket. Every page that offers the print form
// carries a ticket of its own, and a print request is taken once per
// ticket: the same form sent again (a reload that resends it, a second
// click, the back button and 「印刷する」 again) is refused and prints
// nothing.
//
// A ticket is a number counted up and its HMAC-SHA256 (the first 128 bits)
// under a key drawn from the system's generator when the tickets are made,
// 48 lower-case hex digits in all: it cannot be guessed nor made elsewhere,
// and the server need keep only the tickets already used, not every one it
// handed out (every live preview hands out one). The used ones are kept up
// to a bound; past it the lowest numbers are forgotten, and every ticket up
// to the highest forgotten is refused from then on, so a ticket is never
// taken twice. A ticket of an earlier run of the server (another key) is
// refused too.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace web {

class PrintTickets {
public:
    enum class Verdict {
        Fresh,   // first use: the request may go on
        Used,    // taken before: the same form sent again
        Unknown, // not one of ours, or older than those remembered
    };

    static constexpr std::size_t kMaxUsed = 8192;

    explicit PrintTickets(std::size_t maxUsed = kMaxUsed);

    std::string issue();
    // Takes `ticket` (as the form sent it) once; thread-safe.
    Verdict redeem(std::string_view ticket);
    std::size_t remembered() const;

private:
    std::string mac(std::uint64_t number) const;

    const QByteArray key_;
    const std::size_t maxUsed_;
    mutable std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::uint64_t forgotten_ = 0; // every number up to this one is refused
    std::set<std::uint64_t> used_;
};

// The tickets of this process: the page hands them out, the print route
// takes them.
PrintTickets& printTickets();

} // namespace web

#pragma once

// Printing on the server's own CUPS queues from the page, for teachers only:
// a passphrase read at start, a cookie-and-field token against requests sent
// from other sites, and a limit on attempts per client address.

#include "http_types.h"
#include "page.h"
#include "print_results.h"
#include "render_pool.h"
#include "routes.h"

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace web {

// Whether two byte strings of the same length are equal, every byte looked
// at whatever the first difference is, so the time taken tells nothing of
// where they differ. Different lengths are unequal at once: callers compare
// values whose length is no secret (digests, tokens of a fixed size).
bool equalInConstantTime(std::string_view a, std::string_view b);

// SHA-256 of a secret (raw bytes, 32 of them).
QByteArray secretDigest(std::string_view secret);

// Whether two secrets are equal: the SHA-256 digests of both are compared in
// constant time, so neither the place of a difference nor the length of the
// stored secret shows in the time taken.
bool sameSecret(std::string_view a, std::string_view b);

// The token against cross-site requests, kept without server state: the
// page sets it as a cookie and puts the same value in the print form; a
// print request must bring both, equal. A site elsewhere can make a browser
// send the cookie (SameSite=Strict already stops that in current browsers)
// but cannot read it, so it cannot fill in the field; a host that could set
// it (a sibling on the same site) still lacks the passphrase. With no state
// on the server, several instances behind one address serve alike.
inline constexpr std::string_view kCsrfCookie = "rikomin_csrf";
// 128 random bits from the system's generator as 32 lower-case hex digits.
std::string newCsrfToken();
bool wellFormedCsrfToken(std::string_view token);
// The values of the request's cookies named `name`, in the order sent.
std::vector<std::string> cookieValues(const Request& request, std::string_view name);
// The request's rikomin_csrf cookie when it is well formed, else "".
std::string csrfCookieOf(const Request& request);
// The Set-Cookie value for `token`: the whole site, script cannot read it,
// sent only with requests from the page's own site; Secure when the page is
// reached over https.
std::string csrfSetCookie(const std::string& token, bool secure);
// The token for the page's print form: the request's own cookie when it has
// a well-formed one, else a new one, which is then set on `response`.
std::string attachCsrfToken(const Request& request, Response& response, bool secure);

// The key a client is counted under: an IPv6 address by its /64 prefix (a
// single host is free to take any address of its /64), an IPv4 address as is.
std::string rateKey(const std::string& address);

// At most `limit` attempts per key in any `window`, a sliding window of the
// times of each key's last attempts. The table holds at most `maxKeys` keys:
// a new key finds room by dropping the keys with no attempt in the window,
// then, if still full, the key whose last attempt is the oldest. Thread-safe.
class RateWindow {
public:
    using Clock = std::chrono::steady_clock;

    RateWindow(int limit, Clock::duration window, std::size_t maxKeys);

    // Counts an attempt of `key` at `now`: nullopt when it may go on,
    // otherwise the whole seconds (at least 1) until it may, and the refused
    // attempt is not counted.
    std::optional<int> admit(const std::string& key, Clock::time_point now);
    // What admit would answer, counting nothing.
    std::optional<int> wait(const std::string& key, Clock::time_point now);
    // Counts an attempt of `key` at `now` whatever the window holds.
    void count(const std::string& key, Clock::time_point now);
    std::size_t keys() const;

private:
    void makeRoom(Clock::time_point now);
    std::deque<Clock::time_point>& timesOf(const std::string& key, Clock::time_point now);
    std::optional<int> waitFor(const std::deque<Clock::time_point>& times, Clock::time_point now) const;

    const std::size_t limit_;
    const Clock::duration window_;
    const std::size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> attempts_;
};

// POST /print: the checks in order (rate, token, the form's one-time
// ticket, passphrase, the sheets' parameters, the printer), then one print
// job per page on the chosen queue as rikomin-sheets --print sends them, on
// a print thread of its own. Once its ticket is taken, a request is answered
// 303 See Other to GET /print-result?id=..., the page with the sheets and
// the outcome (in Japanese, first on the page): a reload shows it again and
// sends nothing. Refusals before the ticket is taken (too many attempts, a
// token or ticket not the page's, the same form sent again) are that page
// at once.
class PrintRoute {
public:
    // Attempts per client and minute (every attempt counts, so guessing the
    // passphrase is slow).
    static constexpr int kAttemptsPerMinute = 10;
    static constexpr std::size_t kMaxClients = 4096;
    // Wrong passphrases per minute from all clients together: many clients
    // (many addresses) guess no faster than this. Once reached, every print
    // request is refused until the oldest failure is a minute old.
    static constexpr int kFailuresPerMinute = 30;

    // `config.printers` are the queues offered; `config.trustedProxies` say
    // whose X-Forwarded-* headers name the client and the page's address.
    PrintRoute(Config config, std::string_view passphrase);

    // POST /print and GET /print-result.
    Response respond(const Request& request);

private:
    Response print(const Request& request);
    Response result(const Request& request);
    // The page for `input`, with the print form's token and a new ticket.
    Response page(const Request& request, PageInput& input, int status);

    Config config_;
    const std::string passphrase_;
    RateWindow rate_;
    // The wrong passphrases of every client, under one key.
    RateWindow failures_;
    PrintResults results_;
    // One thread: the jobs of two requests never interleave in a queue, and
    // a print service that is slow holds no thread that draws sheets. A few
    // requests may wait; more are told to come back.
    RenderPool printer_;
};

} // namespace web

#pragma once

// Classes over HTTP: a teacher makes a class with the teacher's passphrase
// and gets its board link (a secret of 128 random bits); the board, its
// data, cards and forms need that link and a session the passphrase opened
// in this browser; each pupil has a link of their own (on a printed card)
// that lists their open assignments and takes their results. The secrets
// travel in the query string (c=, p=), which the access log leaves out, and
// are stored only as SHA-256 digests.

#include "http_types.h"
#include "print_route.h"
#include "routes.h"

#include "classes/store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace web {

class ClassRoutes {
public:
    // Passphrase attempts per client and minute, and wrong ones from all
    // clients together (as printing counts them).
    static constexpr int kAttemptsPerMinute = 10;
    static constexpr int kFailuresPerMinute = 30;
    // Links that name no class or pupil, per client and minute: a link is
    // 128 random bits, so this only keeps guessing from costing the store.
    static constexpr int kUnknownLinksPerMinute = 60;
    static constexpr std::int64_t kSessionSeconds = 12 * 3600;
    static constexpr int kMaxPupils = 45;
    static constexpr int kMaxNameLength = 40; // characters of a class's name

    // Opens the database (and brings its schema up to date); throws
    // classes::Unavailable when it cannot be reached.
    using StoreOpener = std::function<std::unique_ptr<classes::Store>()>;

    // `keepSeconds`: classes unused this long are removed (checked at the
    // first request and hourly after).
    ClassRoutes(Config config, StoreOpener open, std::string passphrase, std::function<std::int64_t()> now,
                std::function<std::uint64_t()> freshSeed, std::int64_t keepSeconds);

    // POST /classes, /class..., /me... (routes.cpp sends them here).
    // POST /class-assign-next makes the board's 「つぎのおすすめ」 into
    // assignments: one per kind recommended, for the pupils it was
    // recommended to.
    Response respond(const Request& request);

private:
    struct Board;
    Response classesPage(const Request& request);
    Response create(const Request& request);
    Response board(const Request& request);
    Response login(const Request& request);
    Response boardData(const Request& request, const std::string& what);
    Response assign(const Request& request);
    Response assignForm(const Request& request);
    Response paperSheets(const Request& request);
    Response assignNext(const Request& request);
    Response close(const Request& request);
    Response remove(const Request& request);
    Response pupilHome(const Request& request);
    Response pupilWork(const Request& request);
    Response result(const Request& request);

    // The class a board link names (c=), or the refusal; `needSession`: the
    // browser must have opened it with the passphrase.
    std::variant<Board, Response> boardOf(const Request& request, const Parameters& from, bool needSession);
    std::variant<Board, Response> boardForm(const Request& request);
    std::string newSession(const Request& request, std::int64_t classId, std::int64_t now);
    std::optional<int> limited(RateWindow& window, const Request& request);
    bool secure(const Request& request) const;
    // The database, opened at the first request that needs it (and again
    // after a failed try, at most once a second); old classes swept hourly.
    classes::Store& store();

    Config config_;
    StoreOpener open_;
    std::mutex storeMutex_;
    std::shared_ptr<classes::Store> store_;
    std::int64_t lastTry_ = 0;
    std::int64_t lastSweep_ = 0;
    const std::int64_t keepSeconds_;
    const std::string passphrase_;
    std::function<std::int64_t()> now_;
    std::function<std::uint64_t()> freshSeed_;
    RateWindow attempts_;
    RateWindow failures_;
    RateWindow unknown_;
};

} // namespace web

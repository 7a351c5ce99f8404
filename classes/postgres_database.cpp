#include "classes/database.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>

namespace classes {
namespace {

using Clock = std::chrono::steady_clock;

// How long the server may take over one statement (it cancels it then), and
// how long this side waits while the server says nothing at all: past it the
// server is taken as away (frozen, or the network gone quiet) and the
// connection dropped. A long answer that keeps coming is not cut.
constexpr int kStatementTimeoutMs = 2000;
constexpr auto kSilence = std::chrono::milliseconds(kStatementTimeoutMs + 500);
// Connections kept and made at most; several instances of the service may
// share one server (max_connections is 100 by default).
constexpr std::size_t kMaxConnections = 8;

// Type OIDs of the integer columns (pg_type.h; the server's, stable).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26;

// SQLSTATEs that mean "not now" rather than "wrong": connection exceptions
// (class 08, but for 08P01, the protocol violation a statement given the
// wrong number of values gets), the server shutting down or starting (57P01-57P03), a statement
// cancelled by its time-out (57014), too many connections or out of resources
// (class 53), a lock not granted in time (55P03).
bool away(const char* state) {
    if (!state)
        return false;
    const std::string_view s(state);
    return (s.starts_with("08") && s != "08P01") || s.starts_with("53") || s == "57P01" || s == "57P02" ||
           s == "57P03" || s == "57014" || s == "55P03";
}

std::string trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Waits until the socket can be read (or written) or the deadline passes.
bool waitFor(int socket, bool write, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{socket, static_cast<short>(write ? POLLIN | POLLOUT : POLLIN), 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

void ignoreNotice(void*, const char*) {}

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& uri) {
        // Ours first, then the address: a setting written in the address wins.
        const std::string options = "-c statement_timeout=" + std::to_string(kStatementTimeoutMs) +
                                    " -c idle_in_transaction_session_timeout=10000";
        const char* keys[] = {"connect_timeout", "options", "application_name", "dbname", "client_encoding", nullptr};
        const char* values[] = {"1", options.c_str(), "rikomin-web", uri.c_str(), "UTF8", nullptr};
        conn_ = PQconnectStartParams(keys, values, 1);
        if (!conn_)
            throw Unavailable("PostgreSQL: つなぐ用意ができません（メモリ不足）");
        try {
            handshake();
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }

    ~PostgresConnection() override { PQfinish(conn_); }

    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
        std::int64_t affected = 0;
        return run(sql, params, affected);
    }

    std::int64_t execute(std::string_view sql, const std::vector<Value>& params) override {
        std::int64_t affected = 0;
        run(sql, params, affected);
        return affected;
    }

    void begin() override {
        execute("BEGIN", {});
        inTransaction_ = true;
    }

    void commit() override {
        execute("COMMIT", {});
        inTransaction_ = false;
    }

    void rollback() override {
        if (!inTransaction_)
            return;
        inTransaction_ = false;
        execute("ROLLBACK", {});
    }

    bool broken() const override { return broken_ || PQstatus(conn_) != CONNECTION_OK; }

    bool stale() override {
        if (broken() || PQtransactionStatus(conn_) != PQTRANS_IDLE)
            return true;
        // An idle connection hears nothing from the server, unless it closed
        // the connection (a restart, an administrator): then it is not used.
        pollfd fd{PQsocket(conn_), POLLIN, 0};
        return ::poll(&fd, 1, 0) != 0;
    }

private:
    void handshake() {
        PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
        // libpq's own time-out applies to its blocking connect only; this
        // loop keeps it, and never waits past it.
        const auto deadline = Clock::now() + std::chrono::seconds(connectTimeout());
        PostgresPollingStatusType status = PGRES_POLLING_WRITING;
        for (;;) {
            if (PQstatus(conn_) == CONNECTION_BAD || status == PGRES_POLLING_FAILED)
                throw connectFailure("");
            if (status == PGRES_POLLING_OK)
                break;
            if (!waitFor(PQsocket(conn_), status == PGRES_POLLING_WRITING, deadline))
                throw connectFailure("時間切れ");
            status = PQconnectPoll(conn_);
        }
        if (PQsetnonblocking(conn_, 1) != 0)
            throw connectFailure("");
    }

    // connect_timeout as the address or our default sets it (seconds).
    int connectTimeout() const {
        int seconds = 0;
        if (PQconninfoOption* options = PQconninfo(conn_)) {
            for (PQconninfoOption* o = options; o->keyword; ++o)
                if (std::string_view(o->keyword) == "connect_timeout" && o->val)
                    seconds = std::atoi(o->val);
            PQconninfoFree(options);
        }
        return seconds > 0 ? seconds : 24 * 3600;
    }

    Unavailable connectFailure(std::string_view why) {
        broken_ = true;
        std::string message = trimmed(PQerrorMessage(conn_));
        if (!why.empty())
            message = std::string(why) + (message.empty() ? "" : ": " + message);
        return Unavailable("PostgreSQL: つながりません: " + message);
    }

    // The connection lost or in an unknown state: dropped, and the call fails
    // as Unavailable; the next call makes a new connection.
    [[noreturn]] void lost(std::string_view why) {
        broken_ = true;
        const std::string message = trimmed(PQerrorMessage(conn_));
        throw Unavailable("PostgreSQL: " + std::string(why) + (message.empty() ? "" : ": " + message));
    }

    std::vector<Row> run(std::string_view sql, const std::vector<Value>& params, std::int64_t& affected) {
        if (broken())
            lost("接続が切れています");
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<Oid> types(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* integer = std::get_if<std::int64_t>(&params[i])) {
                texts[i] = std::to_string(*integer);
                values[i] = texts[i].c_str();
                types[i] = kInt8;
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                values[i] = text->c_str();
                types[i] = kText;
            }
        }
        const std::string text(sql);
        if (!PQsendQueryParams(conn_, text.c_str(), static_cast<int>(params.size()), types.data(), values.data(),
                               nullptr, nullptr, 0))
            lost("送れません");
        auto deadline = Clock::now() + kSilence;
        for (;;) {
            const int flushed = PQflush(conn_);
            if (flushed == 0)
                break;
            if (flushed < 0)
                lost("送れません");
            if (!waitFor(PQsocket(conn_), true, deadline))
                lost("応答がありません（時間切れ）");
            if (!PQconsumeInput(conn_))
                lost("接続が切れました");
            deadline = Clock::now() + kSilence;
        }
        std::vector<Row> rows;
        std::string error;
        bool errorAway = false;
        for (;;) {
            while (PQisBusy(conn_)) {
                if (!waitFor(PQsocket(conn_), false, deadline))
                    lost("応答がありません（時間切れ）");
                if (!PQconsumeInput(conn_))
                    lost("接続が切れました");
                deadline = Clock::now() + kSilence;
            }
            PGresult* result = PQgetResult(conn_);
            if (!result)
                break;
            switch (PQresultStatus(result)) {
            case PGRES_TUPLES_OK:
                try {
                    rows = readRows(result);
                } catch (...) {
                    PQclear(result);
                    broken_ = true; // the rest of the answer is still to come
                    throw;
                }
                break;
            case PGRES_COMMAND_OK: {
                const char* count = PQcmdTuples(result);
                affected = count && *count ? std::atoll(count) : 0;
                break;
            }
            case PGRES_EMPTY_QUERY:
                error = "文がありません";
                break;
            default:
                if (error.empty()) {
                    error = trimmed(PQresultErrorMessage(result));
                    errorAway = away(PQresultErrorField(result, PG_DIAG_SQLSTATE));
                }
                if (error.empty())
                    error = PQresStatus(PQresultStatus(result));
            }
            PQclear(result);
        }
        if (PQstatus(conn_) != CONNECTION_OK)
            lost("接続が切れました");
        if (!error.empty()) {
            if (errorAway)
                throw Unavailable("PostgreSQL: " + error);
            throw DatabaseError("PostgreSQL: " + error + "（" + text + "）");
        }
        return rows;
    }

    static std::vector<Row> readRows(const PGresult* result) {
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        std::vector<Row> rows(count);
        for (int r = 0; r < count; ++r) {
            rows[r].values.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    rows[r].values.emplace_back(std::monostate{});
                    continue;
                }
                const char* text = PQgetvalue(result, r, c);
                const int length = PQgetlength(result, r, c);
                const Oid type = PQftype(result, c);
                if (type == kBool) {
                    rows[r].values.emplace_back(std::int64_t{text[0] == 't' ? 1 : 0});
                } else if (type == kInt8 || type == kInt4 || type == kInt2 || type == kOid) {
                    std::int64_t value = 0;
                    const auto [end, code] = std::from_chars(text, text + length, value);
                    if (code != std::errc() || end != text + length)
                        throw DatabaseError("PostgreSQL: 整数が読めません: " + std::string(text, length));
                    rows[r].values.emplace_back(value);
                } else {
                    rows[r].values.emplace_back(std::string(text, length));
                }
            }
        }
        return rows;
    }

    PGconn* conn_ = nullptr;
    bool broken_ = false;
    bool inTransaction_ = false;
};

} // namespace

std::unique_ptr<Database> openPostgres(const std::string& uri) {
    return std::make_unique<Database>(
        Database::Dialect::PostgreSQL, [uri] { return std::make_unique<PostgresConnection>(uri); }, kMaxConnections);
}

} // namespace classes

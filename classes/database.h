#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// The access layer under the class store: SQLite and PostgreSQL through their
// C libraries, behind one small interface. Every statement is written once,
// with PostgreSQL's $1 ... $n placeholders, and always run with its values
// bound, never pasted into the text.
namespace classes {

// The database cannot be reached just now (PostgreSQL refused or lost the
// connection, a time-out, SQLite's file locked past the busy time-out or
// unreadable). Nothing of the failed call was kept; the same call may succeed
// later, on a connection made again.
struct Unavailable : std::runtime_error {
    using runtime_error::runtime_error;
};

// Anything else the database refused: a constraint, a statement that does not
// fit the schema, a database from a newer program. A fault, not a state that
// passes.
struct DatabaseError : std::runtime_error {
    using runtime_error::runtime_error;
};

// A value bound to a placeholder or read from a column: NULL, a 64-bit
// integer or UTF-8 text (the store needs nothing else; booleans are 0 and 1).
using Value = std::variant<std::monostate, std::int64_t, std::string>;

struct Row {
    std::vector<Value> values;

    bool isNull(std::size_t column) const { return std::holds_alternative<std::monostate>(values.at(column)); }
    std::int64_t integer(std::size_t column) const;
    const std::string& text(std::size_t column) const;
};

// One connection, used by one thread at a time (the pool hands it out).
class Connection {
public:
    virtual ~Connection() = default;
    // Rows of a statement; `sql` uses $1 ... $n, `params[0]` is $1.
    virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // The number of rows a statement inserted, changed or removed.
    virtual std::int64_t execute(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // No longer fit for use (the server went away, a time-out left it in an
    // unknown state): the pool drops it and makes another.
    virtual bool broken() const = 0;
    // Checked before an idle connection is handed out again: true when it
    // was closed from the other side meanwhile (a server restarted).
    virtual bool stale() { return broken(); }
    // A copy of the whole database into `file`, taken while others go on
    // writing. SQLite only.
    virtual void backupTo(const std::string& file);
};

// Connections come from a small pool under a mutex rather than one per
// thread: the service's threads come and go with its own thread pools, while
// the pool bounds what one instance opens on a PostgreSQL server, closes them
// all with the store, and drops a lost connection in one place (the next
// call makes a new one).
class Database {
public:
    enum class Dialect { SQLite, PostgreSQL };

    // "sqlite:/path/file.db" or a libpq connection URI ("postgresql://...",
    // "postgres://..."). Connects once, so that a wrong address or an
    // unreadable file shows at start.
    static std::unique_ptr<Database> open(const std::string& where);

    using Connect = std::function<std::unique_ptr<Connection>()>;
    Database(Dialect dialect, Connect connect, std::size_t maxConnections);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return dialect_; }

    // Runs `work(Connection&)` on a connection of the pool; each statement is
    // a transaction of its own. Safe from any number of threads.
    template <class Work> auto run(Work&& work) -> std::invoke_result_t<Work&, Connection&> {
        Lease lease(*this);
        return work(*lease);
    }

    // Runs `work(Connection&)` inside one transaction: committed when it
    // returns, rolled back when it throws (and the exception passed on).
    template <class Work> auto transaction(Work&& work) -> std::invoke_result_t<Work&, Connection&> {
        Lease lease(*this);
        try {
            lease->begin();
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, Connection&>>) {
                work(*lease);
                lease->commit();
            } else {
                auto result = work(*lease);
                lease->commit();
                return result;
            }
        } catch (...) {
            lease.rollbackAfterFailure();
            throw;
        }
    }

    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) {
        return run([&](Connection& c) { return c.query(sql, params); });
    }
    std::int64_t execute(std::string_view sql, const std::vector<Value>& params = {}) {
        return run([&](Connection& c) { return c.execute(sql, params); });
    }

private:
    class Lease {
    public:
        explicit Lease(Database& db);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() { return *connection_; }
        Connection* operator->() { return connection_.get(); }
        // Rolls back what a failed transaction did; a connection that cannot
        // is not used again.
        void rollbackAfterFailure();

    private:
        Database& db_;
        std::unique_ptr<Connection> connection_;
        bool drop_ = false;
    };

    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection, bool drop);

    Dialect dialect_;
    Connect connect_;
    std::size_t maxConnections_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0; // idle and handed out
};

// The two kinds of database; open() chooses by the address.
std::unique_ptr<Database> openSqlite(const std::string& file);
std::unique_ptr<Database> openPostgres(const std::string& uri);

// "$1 ... $n" as SQLite writes them ("?1 ... ?n"), leaving quoted text,
// quoted names and comments as they are.
std::string sqlitePlaceholders(std::string_view sql);

} // namespace classes

/*
 * Hands out database connections from a bounded pool and adapts SQL placeholders for SQLite.
 * Database::open picks the kind by the address; after that a Lease takes a connection with acquire
 * and gives it back with release when it is destroyed. The mutex guards idle_ and open_, and is
 * let go while a connection is made, checked or closed.
 */
#include "classes/database.h"

#include <cctype>
#include <utility>

namespace classes {

// NULL throws as well, so ask isNull first where a column may be empty. The message counts columns
// from 1.
std::int64_t Row::integer(std::size_t column) const {
    if (const auto* value = std::get_if<std::int64_t>(&values.at(column)))
        return *value;
    throw DatabaseError("データベースの値が整数ではありません（" + std::to_string(column + 1) + "列目）");
}

// The reference points into this row and is good only as long as the row is.
const std::string& Row::text(std::size_t column) const {
    if (const auto* value = std::get_if<std::string>(&values.at(column)))
        return *value;
    throw DatabaseError("データベースの値が文字列ではありません（" + std::to_string(column + 1) + "列目）");
}

void Connection::backupTo(const std::string&) {
    throw DatabaseError("この種類のデータベースは写しをとれません（PostgreSQL は pg_dump で）");
}

std::unique_ptr<Database> Database::open(const std::string& where) {
    constexpr std::string_view sqlite = "sqlite:";
    // SQLite gets what follows the prefix, "sqlite:/a.db" becoming "/a.db"; PostgreSQL gets the
    // whole URI.
    if (where.starts_with(sqlite))
        return openSqlite(where.substr(sqlite.size()));
    if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
        return openPostgres(where);
    throw DatabaseError("データベースの場所「" + where +
                        "」がわかりません（sqlite:/ファイル または postgresql://… で書いてください）");
}

// maxConnections must be at least 1: with 0, the acquire below would wait forever.
Database::Database(Dialect dialect, Connect connect, std::size_t maxConnections)
    : dialect_(dialect), connect_(std::move(connect)), maxConnections_(maxConnections) {
    // The first connection made here, so that a wrong address shows at once.
    release(acquire(), false);
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!idle_.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_.back());
            idle_.pop_back();
            // Unlocked so that a slow check does not hold up other threads; open_ still counts
            // this connection.
            lock.unlock();
            const bool stale = connection->stale();
            if (!stale)
                return connection;
            connection.reset();
            lock.lock();
            --open_;
        }
        if (open_ < maxConnections_) {
            // The place is taken before unlocking, so threads connecting at the same moment cannot
            // pass the limit together.
            ++open_;
            lock.unlock();
            try {
                return connect_();
            } catch (...) {
                // A failed connection gives its place back and wakes a waiting thread, which may
                // then try for itself.
                lock.lock();
                --open_;
                freed_.notify_one();
                throw;
            }
        }
        // A wake-up promises nothing, as another thread may have been quicker, so the loop looks
        // again.
        freed_.wait(lock);
    }
}

void Database::release(std::unique_ptr<Connection> connection, bool drop) {
    if (drop || connection->broken()) {
        // Closed before open_ falls, so that a replacement is not opened while this one still
        // counts on the server.
        connection.reset();
        std::lock_guard lock(mutex_);
        --open_;
    } else {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    freed_.notify_one();
}

// Waits while every connection is out. Taking a second lease while holding one can therefore block
// for good when the pool is full.
Database::Lease::Lease(Database& db) : db_(db), connection_(db.acquire()) {}

Database::Lease::~Lease() {
    db_.release(std::move(connection_), drop_);
}

void Database::Lease::rollbackAfterFailure() {
    // Nothing to roll back here: release drops a broken connection anyway.
    if (connection_->broken())
        return;
    try {
        connection_->rollback();
    } catch (...) {
        // The rollback's own exception is swallowed, so that transaction passes on the one that
        // caused it.
        drop_ = true;
    }
}

std::string sqlitePlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    // Copies up to and including the character that ends what began at i.
    auto copyUntil = [&](std::string_view end, std::size_t opening = 1) {
        const std::size_t found = sql.find(end, i + opening);
        const std::size_t stop = found == std::string_view::npos ? sql.size() : found + end.size();
        out.append(sql.substr(i, stop - i));
        i = stop;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'') {
            copyUntil("'"); // a doubled '' inside is two quoted strings in a row: the same copy
        } else if (c == '"') {
            copyUntil("\"");
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            copyUntil("\n", 2);
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            copyUntil("*/", 2);
        } else if (c == '$' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            // Just the sign changes; the digits follow as ordinary characters, so "$12" becomes
            // "?12".
            out += '?';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace classes

#include "classes/database.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace classes {
namespace {

// Anything longer waits for another writer; past it the call fails as
// Unavailable (milliseconds).
constexpr int kBusyTimeoutMs = 5000;
// Readers never wait in WAL mode and writers queue on a mutex first, so a few
// connections are plenty.
constexpr std::size_t kMaxConnections = 8;

bool away(int code) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PROTOCOL:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(sqlite3* db, int code, std::string_view what) {
    const std::string message =
        "SQLite: " + std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    if (away(code))
        throw Unavailable(message);
    throw DatabaseError(message);
}

// The folders of `file` that are missing, made readable by this user alone
// (the data is the school's); folders already there are left as they are.
void makeFolders(const std::filesystem::path& folder) {
    if (folder.empty() || std::filesystem::exists(folder))
        return;
    makeFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Unavailable("フォルダ「" + folder.string() + "」をつくれません: " + std::strerror(errno));
}

// The file made (empty) with mode 0600 when missing, before SQLite opens it:
// its journal files take the same mode.
void makeFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Unavailable("データベース「" + file + "」をひらけません: " + std::strerror(errno));
    ::close(fd);
}

struct Shared {
    std::string file;
    // Writers in this process take turns here rather than in SQLite's busy
    // handler, which sleeps and retries (and lets a busy writer starve the
    // others); the busy time-out still covers other processes (sqlite3 at
    // the command line). One for each file, whichever store opened it.
    std::timed_mutex writer;
};

std::shared_ptr<Shared> sharedFor(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Shared>> files;
    const std::string key = std::filesystem::weakly_canonical(file).string();
    std::lock_guard lock(mutex);
    std::weak_ptr<Shared>& slot = files[key];
    std::shared_ptr<Shared> shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<Shared>();
        shared->file = file;
        slot = shared;
    }
    // Entries of files no longer open are dropped as they are met.
    std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
    return shared;
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
        const int code = sqlite3_open_v2(shared_->file.c_str(), &db_,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
            sqlite3_close_v2(db_);
            throw Unavailable("SQLite: 「" + shared_->file + "」をひらけません: " + message);
        }
        try {
            configure();
        } catch (...) {
            close();
            throw;
        }
    }

    ~SqliteConnection() override { close(); }

    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
        sqlite3_stmt* statement = prepare(sql, params);
        std::vector<Row> rows;
        for (;;) {
            const int code = sqlite3_step(statement);
            if (code == SQLITE_DONE)
                break;
            if (code != SQLITE_ROW) {
                finish(statement);
                fail(db_, code, sql);
            }
            Row row;
            const int columns = sqlite3_column_count(statement);
            row.values.reserve(columns);
            try {
                for (int i = 0; i < columns; ++i)
                    row.values.push_back(column(statement, i));
            } catch (...) {
                finish(statement);
                throw;
            }
            rows.push_back(std::move(row));
        }
        finish(statement);
        return rows;
    }

    std::int64_t execute(std::string_view sql, const std::vector<Value>& params) override {
        query(sql, params);
        return sqlite3_changes64(db_);
    }

    void begin() override {
        if (!shared_->writer.try_lock_for(std::chrono::milliseconds(kBusyTimeoutMs)))
            throw Unavailable("SQLite: 「" + shared_->file + "」に書きこむ順番がまわってきません");
        // IMMEDIATE: the write lock taken now, not at the first write, so a
        // transaction that reads and then writes cannot deadlock with another.
        const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            shared_->writer.unlock();
            fail(db_, code, "BEGIN IMMEDIATE");
        }
        inTransaction_ = true;
    }

    void commit() override {
        const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            fail(db_, code, "COMMIT"); // still in the transaction: rollback() ends it
        endTransaction();
    }

    void rollback() override {
        if (!inTransaction_)
            return;
        const int code =
            sqlite3_get_autocommit(db_) ? SQLITE_OK : sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        endTransaction();
        if (code != SQLITE_OK)
            fail(db_, code, "ROLLBACK");
    }

    bool broken() const override { return false; }

    void backupTo(const std::string& file) override;

private:
    void configure() {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // WAL: readers do not wait for the writer. synchronous=FULL: a result
        // acknowledged to a pupil's tablet survives a power cut.
        const auto mode = query("PRAGMA journal_mode=WAL", {});
        if (mode.empty() || mode[0].text(0) != "wal")
            throw DatabaseError("SQLite: 「" + shared_->file + "」を WAL にできません");
        execute("PRAGMA synchronous=FULL", {});
        execute("PRAGMA foreign_keys=ON", {});
    }

    void close() {
        for (auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        statements_.clear();
        if (inTransaction_)
            shared_->writer.unlock();
        inTransaction_ = false;
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    sqlite3_stmt* prepare(std::string_view sql, const std::vector<Value>& params) {
        const std::string key(sql);
        sqlite3_stmt*& statement = statements_[key];
        if (!statement) {
            const std::string text = sqlitePlaceholders(sql);
            const char* tail = nullptr;
            const int code = sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()),
                                                SQLITE_PREPARE_PERSISTENT, &statement, &tail);
            if (code != SQLITE_OK) {
                statements_.erase(key);
                fail(db_, code, sql);
            }
            // One statement a call, as PostgreSQL takes them with values: a
            // second would be left out here without a word.
            const std::string_view rest(tail, text.c_str() + text.size() - tail);
            if (!statement || rest.find_first_not_of(" \t\n;") != std::string_view::npos) {
                sqlite3_finalize(statement);
                statements_.erase(key);
                throw DatabaseError("SQLite: 文がひとつではありません: " + key);
            }
        }
        if (sqlite3_bind_parameter_count(statement) != static_cast<int>(params.size()))
            throw DatabaseError("SQLite: 値の数が合いません: " + key);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            int code = SQLITE_OK;
            if (const auto* integer = std::get_if<std::int64_t>(&params[i]))
                code = sqlite3_bind_int64(statement, index, *integer);
            else if (const auto* text = std::get_if<std::string>(&params[i]))
                // Static: the value outlives the statement's use (reset in finish()).
                code = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            else
                code = sqlite3_bind_null(statement, index);
            if (code != SQLITE_OK) {
                finish(statement);
                fail(db_, code, sql);
            }
        }
        return statement;
    }

    static void finish(sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

    static Value column(sqlite3_stmt* statement, int i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
            return std::monostate{};
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        case SQLITE_FLOAT:
            throw DatabaseError("SQLite: 整数のはずの列に小数があります");
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return std::string(text ? text : "", sqlite3_column_bytes(statement, i));
        }
        }
    }

    void endTransaction() {
        inTransaction_ = false;
        shared_->writer.unlock();
    }

    std::shared_ptr<Shared> shared_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    bool inTransaction_ = false;
};

void SqliteConnection::backupTo(const std::string& file) {
    // Written beside the target and renamed into place when complete, so a
    // failed copy never leaves a half file under the backup's name.
    const std::string part = file + ".part";
    std::filesystem::remove(part);
    makeFolders(std::filesystem::path(file).parent_path());
    makeFile(part);
    sqlite3* target = nullptr;
    int code = sqlite3_open_v2(part.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
        if (!backup) {
            code = sqlite3_errcode(target);
        } else {
            // All pages in one step: a read transaction on the source, which
            // in WAL mode does not hold up the writers, and a copy that is
            // one consistent moment of the database.
            sqlite3_backup_step(backup, -1);
            code = sqlite3_backup_finish(backup);
        }
        // One file on its own: the pages say "rollback journal", not WAL.
        if (code == SQLITE_OK)
            code = sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    const std::string message = target ? sqlite3_errmsg(target) : sqlite3_errstr(code);
    const int closed = sqlite3_close(target);
    if (code != SQLITE_OK || closed != SQLITE_OK) {
        std::filesystem::remove(part);
        throw Unavailable("SQLite: 「" + file + "」に写せません: " + message);
    }
    // SQLite reads a -wal file beside a database whatever its pages say: one
    // left from an earlier file of this name would be laid over the copy.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(file + suffix);
    std::filesystem::rename(part, file);
}

} // namespace

std::unique_ptr<Database> openSqlite(const std::string& file) {
    if (file.empty())
        throw DatabaseError("SQLite: ファイルの名前がありません（sqlite:/フォルダ/rikomin.db）");
    makeFolders(std::filesystem::path(file).parent_path());
    makeFile(file);
    std::shared_ptr<Shared> shared = sharedFor(file);
    return std::make_unique<Database>(
        Database::Dialect::SQLite, [shared] { return std::make_unique<SqliteConnection>(shared); }, kMaxConnections);
}

} // namespace classes

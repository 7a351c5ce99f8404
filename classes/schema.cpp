#include "classes/schema.h"

#include <string_view>

namespace classes::schema {
namespace {

// Version 1: classes, their pupils (a number and a token's hash, no name),
// assignments and results. "right" is quoted: PostgreSQL reserves the word.
// {id} is the dialect's own 64-bit key made by the database.
constexpr std::string_view kVersion1[] = {
    "create table classes(id {id}, name text not null, pupils integer not null, "
    "board_hash text not null unique, created_at bigint not null, last_active bigint not null)",
    "create table pupils(class_id bigint not null references classes(id) on delete cascade, "
    "number integer not null, token_hash text not null unique, primary key (class_id, number))",
    "create table assignments(id {id}, class_id bigint not null references classes(id) on delete cascade, "
    "kind text not null, problems integer not null, seed bigint not null, same_sheet integer not null, "
    "paper integer not null, created_at bigint not null, closed integer not null default 0)",
    "create table results(assignment_id bigint not null references assignments(id) on delete cascade, "
    "pupil integer not null, position integer not null, answer text not null, first_answer text not null, "
    "first_carries text not null, \"right\" integer not null, first_right integer not null, "
    "mistakes text not null, seconds integer not null, received_at bigint not null, "
    "primary key (assignment_id, pupil, position))",
};

// Version 2: the teachers' sessions; a class's assignments found by an index
// rather than a scan (the board lists them, deleting a class cascades through
// them). results needs none of its own: its key begins with assignment_id.
constexpr std::string_view kVersion2[] = {
    "create table sessions(token_hash text primary key, "
    "class_id bigint not null references classes(id) on delete cascade, expires_at bigint not null)",
    "create index sessions_class on sessions(class_id)",
    "create index assignments_class on assignments(class_id, created_at)",
};

// Version 3: an assignment may be for some pupils only: their 出席番号,
// ascending and comma-separated ("3,7,12"); empty for the whole class, as
// every assignment before was. Read with the assignment's own row, which
// the board and the pupils' pages read anyway.
constexpr std::string_view kVersion3[] = {
    "alter table assignments add column pupils text not null default ''",
};

std::string dialectOf(std::string_view statement, Database::Dialect dialect) {
    std::string text(statement);
    constexpr std::string_view id = "{id}";
    const std::string_view key = dialect == Database::Dialect::SQLite ? "integer primary key" : "bigserial primary key";
    for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + key.size()))
        text.replace(at, id.size(), key);
    return text;
}

} // namespace

std::vector<std::string> step(Database::Dialect dialect, int from) {
    std::vector<std::string> statements;
    auto add = [&](const auto& list) {
        for (std::string_view statement : list)
            statements.push_back(dialectOf(statement, dialect));
    };
    if (from == 0)
        add(kVersion1);
    else if (from == 1)
        add(kVersion2);
    else if (from == 2)
        add(kVersion3);
    else
        throw DatabaseError("データベースの版 " + std::to_string(from) + " から先への手順がありません");
    return statements;
}

int migrate(Database& db) {
    return db.transaction([&](Connection& c) {
        // Two instances starting at once on one server: the second waits
        // here and then finds the schema current (a number of our own).
        if (db.dialect() == Database::Dialect::PostgreSQL)
            c.query("select pg_advisory_xact_lock(7268224416)");
        c.execute("create table if not exists schema_version(version integer not null)");
        const auto rows = c.query("select version from schema_version");
        if (rows.size() > 1)
            throw DatabaseError("schema_version に行が " + std::to_string(rows.size()) + " つあります");
        const int found = rows.empty() ? 0 : static_cast<int>(rows[0].integer(0));
        if (found > kCurrentVersion)
            throw DatabaseError("データベースの版 " + std::to_string(found) + " はこのプログラム（版 " +
                                std::to_string(kCurrentVersion) + "）より新しいものです");
        for (int version = found; version < kCurrentVersion; ++version)
            for (const std::string& statement : step(db.dialect(), version))
                c.execute(statement);
        if (rows.empty())
            c.execute("insert into schema_version(version) values ($1)", {std::int64_t{kCurrentVersion}});
        else if (found != kCurrentVersion)
            c.execute("update schema_version set version = $1", {std::int64_t{kCurrentVersion}});
        return found;
    });
}

} // namespace classes::schema

#pragma once

#include "classes/database.h"
#include "classes/records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace classes {

enum class Recorded { Stored, Duplicate };

// Classes, their pupils' token hashes, assignments, results and teachers'
// sessions, in SQLite or PostgreSQL. Thread-safe: any number of threads may
// call at once (a small pool of connections under a mutex). Any method may
// throw Unavailable when the database cannot be reached (the call had no
// effect; later calls reconnect), DatabaseError for anything the database
// refused, std::invalid_argument for values outside what is stored. Times
// are Unix seconds from the caller; the store has no clock.
class Store {
public:
    // "sqlite:/path/to/rikomin.db" (the file and its folder made if missing,
    // readable by this user alone) or "postgresql://..."/"postgres://..." (a
    // libpq connection URI). Migrates the schema to the current version.
    static std::unique_ptr<Store> open(const std::string& where);
    virtual ~Store();

    int schemaVersion();

    // pupilHashes[0] is pupil 1's; as many as pupils (1 to 45).
    std::int64_t createClass(const std::string& name, int pupils, const std::string& boardHash,
                             const std::vector<std::string>& pupilHashes, std::int64_t now);
    std::optional<ClassInfo> classByBoardHash(const std::string& boardHash);
    struct PupilOf {
        ClassInfo cls;
        int number = 0;
    };
    std::optional<PupilOf> pupilByTokenHash(const std::string& tokenHash);
    // The class with its pupils, assignments, results and sessions; false
    // when there was no such class.
    bool deleteClass(std::int64_t classId);

    // a.id is ignored; returns the new id. Counts as activity of the class.
    // a.pupils: each 1 to 45 and once (std::invalid_argument otherwise),
    // read back ascending; the store does not check them against the
    // class's size (the caller knows it).
    std::int64_t addAssignment(const Assignment& a);
    std::vector<Assignment> assignments(std::int64_t classId); // newest first
    std::optional<Assignment> assignment(std::int64_t classId, std::int64_t assignmentId);
    void closeAssignment(std::int64_t classId, std::int64_t assignmentId);

    // The first result of a problem is kept, a second is Duplicate (a tablet
    // sending again after a lost answer). Touches the class's last_active.
    // The caller checks that the assignment is the pupil's class's.
    Recorded recordResult(const Result& r);
    // Every result of the class's assignments, by assignment, pupil, position.
    // A class's school year is some 130 000 results, read in about 0.7 s:
    // for the CSV, not for the board's poll.
    std::vector<Result> results(std::int64_t classId);
    // The results of one assignment of the class (none when the assignment
    // is another class's), by pupil and position.
    std::vector<Result> assignmentResults(std::int64_t classId, std::int64_t assignmentId);

    void addSession(const std::string& tokenHash, std::int64_t classId, std::int64_t expiresAt);
    // The session's class while now < expiresAt.
    std::optional<std::int64_t> sessionClass(const std::string& tokenHash, std::int64_t now);
    // Removes the classes not active since `cutoff` (last_active < cutoff),
    // with everything of them, and the sessions that had expired by then;
    // returns how many classes.
    int removeOlderThan(std::int64_t cutoff);
    // Removes the sessions expired by `now`; returns how many.
    int removeExpiredSessions(std::int64_t now);

    // SQLite: a consistent copy into `file` while others go on writing (the
    // copy is a database Store::open reads). PostgreSQL: throws DatabaseError
    // (pg_dump is the tool there).
    void backupTo(const std::string& file);

private:
    explicit Store(std::unique_ptr<Database> db);
    std::unique_ptr<Database> db_;
};

} // namespace classes

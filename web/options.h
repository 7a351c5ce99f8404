#pragma once

#include "routes.h"
#include "server.h"

#include <QString>
#include <QStringList>

#include <string>

namespace web {

// What rikomin-web is started with, checked.
struct Options {
    Config config;
    ServerOptions server;
    QString passphraseFile; // empty: server printing off
    // The passphrase read from that file (bytes as stored, UTF-8 expected),
    // without its line end; never shown or logged.
    std::string passphrase;
    QStringList warnings; // said at start (printing asked for but off)

    // Classes: on unless --no-classes. Their database is `database` (a
    // PostgreSQL URI, or "sqlite:FILE"); empty: SQLite in `dataDir`, or in
    // the user's data folder when that is empty too.
    bool classes = true;
    std::string database;
    QString dataDir;
    int keepDays = 400; // classes unused this long are removed with their results
    // The teacher's passphrase for classes (and printing), read from
    // --teacher-passphrase-file; empty: classes cannot be made or opened.
    std::string teacherPassphrase;
    // --backup FILE: copy the SQLite database there (while the service may
    // be running) and end, serving nothing.
    QString backupFile;
};

struct ParseResult {
    enum class Action { Run, Backup, Help, Version, UsageError };
    Action action = Action::UsageError;
    Options options;
    QString text; // help, version or the usage error
};

// Parses the arguments (the program name first).
ParseResult parseArguments(const QStringList& arguments);

} // namespace web

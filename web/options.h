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
};

struct ParseResult {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::UsageError;
    Options options;
    QString text; // help, version or the usage error
};

// Parses the arguments (the program name first).
ParseResult parseArguments(const QStringList& arguments);

} // namespace web

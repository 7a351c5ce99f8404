#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// A private PostgreSQL server for a test or a benchmark: private_postgres.py
// run as a program ("serve"), which makes the cluster in a temporary folder,
// serves it on a unix socket there and stops it when its input ends. So the
// C++ and the Python tests share one way of starting and stopping it; if
// this process dies, the script's input ends and the server stops all the
// same.
class PrivatePostgres {
public:
    // Starts the server (initdb and postgres: a second or two); throws
    // std::runtime_error when it does not start.
    PrivatePostgres();
    // Stops the server (by its process id) and removes its folder.
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // The connection URI of the database "postgres".
    const std::string& uri() const { return uri_; }
    // A new empty database; its URI.
    std::string createDatabase(const std::string& name);
    // A fast shutdown (clients' sessions ended, the data kept), and the same
    // data served again.
    void stop();
    void start();
    // The server and its backends frozen (SIGSTOP) and thawed: a server that
    // takes connections and statements and never answers.
    void pause();
    void resume();

private:
    std::string command(const std::string& line);
    void finish();

    pid_t pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
    std::string uri_;
};

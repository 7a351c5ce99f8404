/*
 * Runs a helper script as a child process that keeps a PostgreSQL server for the tests, and talks
 * to it over two pipes. The constructor waits for the line "ready " and keeps the rest of it as
 * the server's URI. After that each request is one line out and one line back, matched only by
 * their order, so one caller must finish before the next begins. Closing the helper's input is
 * what ends it.
 */
#include "private_postgres.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A closed pipe with nothing left reads as an empty line, which both callers take for a failure.
std::string readLine(std::FILE* from) {
    std::string line;
    for (int c = std::fgetc(from); c != EOF && c != '\n'; c = std::fgetc(from))
        line += static_cast<char>(c);
    return line;
}

} // namespace

PrivatePostgres::PrivatePostgres() {
    // A helper that died answers a write with SIGPIPE; an error is enough.
    std::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec leaves the helper only the two ends copied below to its standard input and
    // output. If it also held toChild[1], its input would never end.
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    char python[] = PRIVATE_POSTGRES_PYTHON;
    char script[] = PRIVATE_POSTGRES_SCRIPT;
    char serve[] = "serve";
    char* argv[] = {python, script, serve, nullptr};
    // Returns the error number itself, hence strerror(spawned) below and not errno.
    const int spawned = ::posix_spawn(&pid_, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = ::fdopen(fromChild[0], "r");
    if (spawned != 0) {
        pid_ = -1;
        ::close(input_);
        std::fclose(output_);
        throw std::runtime_error(std::string("private_postgres.py: ") + std::strerror(spawned));
    }
    const std::string ready = readLine(output_);
    if (!ready.starts_with("ready ")) {
        // A constructor that throws runs no destructor, so the child and pipes are released here
        // first.
        finish();
        throw std::runtime_error("private PostgreSQL did not start (see its messages above)");
    }
    uri_ = ready.substr(6);
}

PrivatePostgres::~PrivatePostgres() {
    finish();
}

// Input closes before the wait, or the helper would go on reading and waitpid would not return.
// Each member is reset, so a second call does nothing.
void PrivatePostgres::finish() {
    // The end of its input: the script stops the server and removes the folder.
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (output_)
        std::fclose(output_);
    output_ = nullptr;
}

// `line` must hold no newline: it would go out as two requests, and the second answer would be
// read as the next call's. "ok x" returns "x", a bare "ok" an empty string, and other answers
// throw.
std::string PrivatePostgres::command(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("private PostgreSQL: the helper has gone");
    const std::string answer = readLine(output_);
    if (answer == "ok")
        return {};
    if (answer.starts_with("ok "))
        return answer.substr(3);
    throw std::runtime_error("private PostgreSQL: " + line + ": " + answer);
}

std::string PrivatePostgres::createDatabase(const std::string& name) {
    return command("createdb " + name);
}
// The helper and its pipes stay open, so start() can follow.
void PrivatePostgres::stop() {
    command("stop");
}
void PrivatePostgres::start() {
    command("start");
}
void PrivatePostgres::pause() {
    command("pause");
}
void PrivatePostgres::resume() {
    command("resume");
}

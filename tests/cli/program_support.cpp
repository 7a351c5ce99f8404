/*
 * Starts the program under test as a separate process and hands back its exit code and output,
 * then reads results out of JSON or PDF for the tests to compare. The plain and the byte-argument
 * runs both go through one QProcess path, the latter replacing the exec from inside the forked
 * child; the terminal run forks by itself, since it needs a pseudo-terminal. The three build the
 * child's environment in the same way. Runs that time out or crash come back with exit code -1,
 * and failed PDF tools give an empty list.
 */
#include "program_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <QDeadlineTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

// Decoding as UTF-8 keeps arguments such as "***×*" intact.
QStringList args(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* a : list)
        result << QString::fromUtf8(a);
    return result;
}

QString programPath() {
    return QStringLiteral(RIKOMIN_SHEETS);
}

namespace {

// The caller's settings go in after the removals, so a test can still set one of the removed names
// itself.
QProcessEnvironment environmentFor(const RunSettings& settings) {
    // The program needs no display and picks its own platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Only the first '=' separates name and value: "A=b=c" sets A to "b=c".
    for (const QString& setting : settings.environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    return env;
}

// Strings for execve: the bytes, and the pointers to them ending in null.
struct ExecStrings {
    QList<QByteArray> bytes;
    // These point into the buffers of `bytes`, so a copied struct would still point at the
    // original's buffers. It is therefore shared by pointer or kept as a local, and `bytes` must
    // not change after construction.
    std::vector<char*> pointers;
    explicit ExecStrings(QList<QByteArray> list) : bytes(std::move(list)) {
        for (QByteArray& b : bytes)
            pointers.push_back(b.data());
        pointers.push_back(nullptr);
    }
};

} // namespace

// An execve that succeeds never returns, so QProcess's own exec, with its empty argument list, is
// not reached. If it fails, the caller sees exit code 127.
Finished runSheetsWithBytes(const QList<QByteArray>& args, const RunSettings& settings) {
    // Made before the fork: the child only calls execve.
    auto argv = std::make_shared<ExecStrings>(QList<QByteArray>{QFile::encodeName(programPath())} + args);
    QList<QByteArray> environment;
    for (const QString& setting : environmentFor(settings).toStringList())
        environment << QFile::encodeName(setting);
    auto envp = std::make_shared<ExecStrings>(environment);
    RunSettings withBytes = settings;
    // QProcess has set up the child's standard streams by now; the program
    // is started from here with its arguments as they are.
    withBytes.childSetup = [argv, envp, setup = settings.childSetup] {
        if (setup)
            setup();
        ::execve(argv->pointers[0], argv->pointers.data(), envp->pointers.data());
        ::_exit(127);
    };
    return runSheets({}, withBytes);
}

Finished runSheets(const QStringList& args, const RunSettings& settings) {
    QProcess process;
    process.setProgram(programPath());
    process.setArguments(args);
    process.setProcessEnvironment(environmentFor(settings));
    // With a file set, `out` stays empty because nothing reaches QProcess's pipe.
    if (!settings.stdoutFile.isEmpty())
        process.setStandardOutputFile(settings.stdoutFile);
    if (settings.childSetup)
        process.setChildProcessModifier(settings.childSetup);
    process.start();
    Finished result;
    // A failed start, two minutes without an end and a crash all return the untouched result: exit
    // code -1 and no output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Of the settings only the environment is used here.
Finished runSheetsOnTerminal(const QStringList& args, const QByteArray& prompt, const QByteArray& typed,
                             const RunSettings& settings) {
    // Made before the fork: the child only calls execve.
    QList<QByteArray> argBytes{QFile::encodeName(programPath())};
    for (const QString& a : args)
        argBytes << a.toUtf8();
    const ExecStrings argv(argBytes);
    QList<QByteArray> environment;
    for (const QString& setting : environmentFor(settings).toStringList())
        environment << QFile::encodeName(setting);
    const ExecStrings envp(environment);

    Finished result;
    int terminal = -1;
    // The child gets the new terminal as its three standard streams, and `terminal` is the
    // parent's end of it.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return result;
    if (child == 0) {
        ::execve(argv.pointers[0], argv.pointers.data(), envp.pointers.data());
        ::_exit(127);
    }
    // Read until the program has closed its end of the terminal (EIO), typing
    // once the prompt is there; a program that hangs is ended by its id.
    const QDeadlineTimer deadline(120000);
    // With nothing to type, the prompt is not waited for.
    bool typedYet = typed.isEmpty();
    while (!deadline.hasExpired()) {
        pollfd ready{terminal, POLLIN, 0};
        // Waits at most a second at a time, then the loop looks at the deadline again.
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (polled < 0 && errno != EINTR)
            break;
        if (polled <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        result.out.append(buffer, got);
        // Searches all output so far, since a prompt may arrive split over two reads.
        if (!typedYet && result.out.contains(prompt)) {
            typedYet = ::write(terminal, typed.constData(), static_cast<size_t>(typed.size())) == typed.size();
        }
    }
    int status = 0;
    // The killed child is reaped too, so no zombie stays; the exit code remains -1.
    if (deadline.hasExpired()) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(terminal);
        return result;
    }
    ::close(terminal);
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // A typed "n\n" is echoed as "n\r\n"; after this, tests can compare it with what they typed.
    result.out.replace("\r\n", "\n");
    return result;
}

std::optional<JsonRun> parseJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    JsonRun run;
    run.header = doc.object();
    // Taking the array out leaves only the other fields in the header. A missing array counts as
    // empty.
    const QJsonArray problems = run.header.take(QStringLiteral("problems")).toArray();
    for (const QJsonValue& v : problems) {
        const QJsonObject o = v.toObject();
        const auto field = [&o](const char* name) { return o.value(QLatin1String(name)).toInt(-1); };
        // A wrong name among seven fields passes this check but shows up as -1 in the record. An
        // entry that is no object has size 0 and is refused.
        if (o.size() != 7)
            return std::nullopt;
        // The order must follow the members of Record, which are filled by position.
        run.records.push_back({field("sheet"), field("position"), field("row"), field("column"), field("multiplicand"),
                               field("multiplier"), field("product")});
    }
    return run;
}

QStringList pageTexts(const QString& pdfPath) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    // A form feed ends every page.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // "a\fb\f" splits into "a", "b" and "", and the last is no page. Only one piece is dropped, so
    // a blank final page still counts.
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

std::vector<QImage> renderPages(const QString& pdfPath, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdfPath, prefix});
    std::vector<QImage> pages;
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return pages;
    // pdftoppm pads the page numbers to one width, so the names sort in order.
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    // Loaded here, before `dir` goes out of scope and deletes the files. One common format lets ==
    // compare the pixels alone.
    for (const QString& f : files)
        pages.push_back(QImage(dir.filePath(f)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

} // namespace clitest

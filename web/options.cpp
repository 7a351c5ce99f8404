/*
 * Turns the command line into checked options, or into a text to show before ending. The arguments
 * are first split by Qt's parser, then help and version are answered, then the values are checked
 * one after another. The first bad value throws a Usage, which is caught at the end of the same
 * function, so the caller gets a result with an action and not an exception. That action starts as
 * UsageError and changes only where a path has succeeded. Passphrase files are read last, after a
 * backup has already returned.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <thread>

namespace web {

namespace {

// The highest value --max-sheets itself may be given; the default is far lower.
constexpr int kMaxSheetsLimit = 10000;

// Thrown for a bad value and caught in parseArguments. It does not derive from std::exception, so
// a handler for that type would not catch it.
struct Usage {
    QString message;
};

// Reads a number with both bounds included. toInt clears ok for empty text, letters and values too
// large for an int, so those are refused with the same message as a number out of range: 70000 as
// a port converts well but is above 65535. toInt would accept a leading plus sign, hence the
// separate test.
int wholeNumber(const QString& option, const QString& text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high || text.startsWith(QLatin1Char('+')))
        throw Usage{
            QStringLiteral("--%1: '%2' is not valid; valid values: %3 to %4").arg(option, text).arg(low).arg(high)};
    return n;
}

// The passphrase teachers type to print, read once at start from a file (so
// it is in no process list or shell history): one line, the line ends after
// it dropped, blanks kept. Refused when it cannot be read, is empty, or holds
// more than one line (no password field takes a line break). The messages
// name the file, never what it holds.
std::string readPassphrase(const QString& path, const QString& option = QStringLiteral("print-passphrase-file")) {
    constexpr qint64 kMaxBytes = 1024;
    QFile file(path);
    // The multi-argument arg fills all places in one pass, so a percent sign in the path is not
    // taken for a place of its own.
    if (!file.open(QIODevice::ReadOnly))
        throw Usage{QStringLiteral("--%3: 「%1」を読めません（%2）。").arg(path, file.errorString(), option)};
    // One byte more than the limit is asked for: 1025 bytes back mean the file is too long,
    // without reading a huge one whole.
    QByteArray bytes = file.read(kMaxBytes + 1);
    // Tested before the size, since a failed read can leave no bytes and would otherwise be
    // reported as an empty file.
    if (file.error() != QFileDevice::NoError)
        throw Usage{QStringLiteral("--%3: 「%1」を読めません（%2）。").arg(path, file.errorString(), option)};
    // The line end is still there at this point and counts: 1024 bytes of passphrase with a
    // newline make 1025 and are refused.
    if (bytes.size() > kMaxBytes)
        throw Usage{
            QStringLiteral("--%3: 「%1」が長すぎます（%2バイトまで）。").arg(path, QString::number(kMaxBytes), option)};
    // Drops every line end at the tail, so CR LF and blank last lines are accepted: "abc\r\n\n"
    // gives "abc".
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    // A file of nothing but line ends has become empty by now and is refused here too. Callers can
    // therefore take an empty passphrase to mean that none was given.
    if (bytes.isEmpty())
        throw Usage{QStringLiteral("--%2: 「%1」が空です。あいことばを1行で書いてください。").arg(path, option)};
    // The tail is already cut, so a line break still found has text after it.
    if (bytes.contains('\n') || bytes.contains('\r'))
        throw Usage{
            QStringLiteral("--%2: 「%1」が2行以上あります。あいことばは1行で書いてください。").arg(path, option)};
    return bytes.toStdString();
}

} // namespace

// Options declared with a default value go through the same checks whether typed or not, because
// value() returns the default when the option is absent. Where leaving an option out means
// something different, isSet() is asked instead.
ParseResult parseArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Worksheets of written multiplication over HTTP: a page in "
                                                    "Japanese, PDF, previews, data, share links."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port (default 127.0.0.1:8080; 0.0.0.0:8080 for the "
                                                   "whole network)."),
                                    QStringLiteral("ADDR:PORT"), QStringLiteral("127.0.0.1:8080"));
    // Has no default value here, since the number depends on the machine and is worked out below.
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Threads that draw sheets (default: one per processor core)."),
                                     QStringLiteral("N"));
    const QCommandLineOption maxSheets(QStringLiteral("max-sheets"),
                                       QStringLiteral("Most sheets one request makes (default 100)."),
                                       QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption printers(QStringLiteral("printers"),
                                      QStringLiteral("CUPS queues the page may print on, comma-separated; needs "
                                                     "--print-passphrase-file."),
                                      QStringLiteral("Q1,Q2"));
    const QCommandLineOption passphrase(
        QStringLiteral("print-passphrase-file"),
        QStringLiteral("File holding the passphrase teachers type to print (one line, read "
                       "once at start)."),
        QStringLiteral("FILE"));
    const QCommandLineOption publicUrl(QStringLiteral("public-url"),
                                       QStringLiteral("The address users reach the page at, for share links "
                                                      "(default: from the request and X-Forwarded-* headers)."),
                                       QStringLiteral("URL"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve HTTPS with this certificate (PEM, with its chain); needs "
                                                    "--tls-key. Read again on SIGHUP."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("The private key (PEM) of --tls-cert. Read again on SIGHUP."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("Address of a reverse proxy whose X-Forwarded-* headers are believed (repeat it, or "
                       "separate by commas). Default: none."),
        QStringLiteral("ADDR"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Connections open at once, all clients (default 2000)."),
                                            QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption perClient(
        QStringLiteral("connections-per-client"),
        QStringLiteral("Connections open at once from one address (default 32; trusted proxies: no cap)."),
        QStringLiteral("N"), QStringLiteral("32"));
    const QCommandLineOption teacherPassphrase(
        QStringLiteral("teacher-passphrase-file"),
        QStringLiteral("File holding the teachers' passphrase for classes and printing (one line, read once at "
                       "start)."),
        QStringLiteral("FILE"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder of the classes' database (SQLite; default: the user's data "
                                                 "folder)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The classes' database: postgresql://... for PostgreSQL shared "
                                                     "by several instances (default: SQLite in --data)."),
                                      QStringLiteral("URL"));
    const QCommandLineOption keepDays(QStringLiteral("keep-days"),
                                      QStringLiteral("Classes unused this many days are removed with their results "
                                                     "(default 400)."),
                                      QStringLiteral("N"), QStringLiteral("400"));
    const QCommandLineOption backup(QStringLiteral("backup"),
                                    QStringLiteral("Copy the classes' SQLite database (of --data) to FILE, while the "
                                                   "service runs, and end."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption noClasses(QStringLiteral("no-classes"),
                                       QStringLiteral("No classes: only the sheets, as before; no database."));
    parser.addOptions({listen, threads, maxSheets, printers, passphrase, publicUrl, tlsCert, tlsKey, trustedProxy,
                       maxConnections, perClient, teacherPassphrase, data, database, keepDays, noClasses, backup});
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    ParseResult result;
    // parse() is used because process() would print and exit by itself on an error, --help or
    // --version. Here the text goes back to the caller, which chooses the stream and the exit
    // code. On this return the action is still UsageError.
    if (!parser.parse(arguments)) {
        result.text = QStringLiteral("rikomin-web: %1\nTry 'rikomin-web --help'.").arg(parser.errorText());
        return result;
    }
    // Answered before any value is checked, so --help works beside a wrong value such as --threads
    // 0. Given together with --version, help wins.
    if (parser.isSet(help)) {
        result.action = ParseResult::Action::Help;
        result.text = parser.helpText().trimmed();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParseResult::Action::Version;
        result.text = QStringLiteral("rikomin-web %1").arg(QStringLiteral(RIKOMIN_VERSION));
        return result;
    }
    try {
        if (!parser.positionalArguments().isEmpty())
            throw Usage{QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst())};
        // Filled in place: after a usage error the result may hold options set halfway, so the
        // action has to be looked at before they are used.
        Options& o = result.options;
        o.config.version = RIKOMIN_VERSION;

        const QString address = parser.value(listen);
        // The last colon parts address and port, as an IPv6 address has colons of its own:
        // [::1]:8080 gives [::1] and 8080, and the brackets are then taken off because
        // QHostAddress wants the bare address.
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        QString host = colon > 0 ? address.left(colon) : QString();
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // A missing address, as in :8080, is refused, and so is a host name: QHostAddress reads
        // numeric addresses and looks nothing up.
        if (colon <= 0 || QHostAddress(host).isNull())
            throw Usage{QStringLiteral("--listen: '%1' is not ADDR:PORT, such as 127.0.0.1:8080").arg(address)};
        o.server.host = host.toStdString();
        // Port 0 is let through; by the sockets' convention it asks the system for a free port.
        // Nothing after the colon fails as a number.
        o.server.port = wholeNumber(QStringLiteral("listen"), address.mid(colon + 1), 0, 65535);

        // hardware_concurrency may return 0 when the number is unknown; at least one thread is
        // kept, or the queue length derived from it would be 0 as well. The limit of 256 applies
        // to a typed value, not to this one.
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        o.server.renderThreads =
            parser.isSet(threads) ? wholeNumber(QStringLiteral("threads"), parser.value(threads), 1, 256) : cores;
        // Enough waiting work to keep every thread busy through a burst of
        // a class's worth of requests, little enough that a one-sheet
        // request waits well under a second (a sheet takes a few ms).
        o.server.renderQueue = 16 * o.server.renderThreads;
        o.config.maxSheets = wholeNumber(QStringLiteral("max-sheets"), parser.value(maxSheets), 1, kMaxSheetsLimit);

        o.server.maxConnections =
            wholeNumber(QStringLiteral("max-connections"), parser.value(maxConnections), 1, 1000000);
        o.server.connectionsPerClient =
            wholeNumber(QStringLiteral("connections-per-client"), parser.value(perClient), 1, 1000000);
        // values() returns every occurrence of the option, where value() would give just the last.
        // Empty parts between commas are skipped, but a part of blanks is trimmed to nothing and
        // refused as no address.
        for (const QString& value : parser.values(trustedProxy)) {
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QHostAddress proxy(part.trimmed());
                if (proxy.isNull())
                    throw Usage{QStringLiteral("--trusted-proxy: '%1' is not an IP address").arg(part.trimmed())};
                // Written as the server names a peer (IPv6 compressed, IPv4 plain).
                o.config.trustedProxies.push_back(proxy.toString().toStdString());
            }
        }
        // The routes and the server each get the whole list, so this copy has to follow the loop.
        o.server.trustedProxies = o.config.trustedProxies;
        // Both or neither: with neither, the two file names stay empty. The files are not opened
        // here; main has the server load them before it binds.
        if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
            throw Usage{QStringLiteral("--tls-cert and --tls-key go together")};
        o.server.tlsCertificate = parser.value(tlsCert).toStdString();
        o.server.tlsKey = parser.value(tlsKey).toStdString();

        if (parser.isSet(publicUrl)) {
            // Strict mode reports a malformed address, where the tolerant one would try to repair
            // it.
            const QUrl url(parser.value(publicUrl), QUrl::StrictMode);
            // A path is allowed, so the page may live below the root of a site.
            if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
                url.host().isEmpty() || url.hasQuery() || url.hasFragment())
                throw Usage{QStringLiteral("--public-url: '%1' is not an http or https address without a query")
                                .arg(parser.value(publicUrl))};
            // Fully encoded, the address is plain ASCII.
            o.config.publicUrl = url.toString(QUrl::FullyEncoded).toStdString();
        }

        if (parser.isSet(printers)) {
            // A list of commas alone gives no queue and no error here; it then counts as having no
            // printers in the checks below.
            for (const QString& queue : parser.value(printers).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString name = queue.trimmed();
                // CUPS queue names: printable, no blank, slash or '#'.
                const bool valid =
                    !name.isEmpty() && name.size() <= 127 && std::all_of(name.begin(), name.end(), [](QChar c) {
                        // The two bounds also shut out control characters and everything beyond
                        // ASCII, so a queue named in Japanese is refused.
                        return c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'/' && c != u'#';
                    });
                if (!valid)
                    throw Usage{QStringLiteral("--printers: '%1' is not a CUPS queue name").arg(name)};
                o.config.printers.push_back(name.toStdString());
            }
        }
        o.classes = !parser.isSet(noClasses);
        o.config.classes = o.classes;
        // Checked even with --no-classes. The upper limit is 3,153,600,000 seconds, more than a
        // 32-bit int holds, which is why main widens the days before multiplying.
        o.keepDays = wholeNumber(QStringLiteral("keep-days"), parser.value(keepDays), 1, 36500);
        o.dataDir = parser.value(data);
        if (parser.isSet(database)) {
            const QString url = parser.value(database);
            // main relies on these prefixes: it takes an address starting with "postgres" for
            // PostgreSQL and cuts seven characters, the length of "sqlite:", from any other before
            // showing it. Another prefix here needs a change there.
            if (!url.startsWith(QLatin1String("postgresql://")) && !url.startsWith(QLatin1String("postgres://")) &&
                !url.startsWith(QLatin1String("sqlite:")))
                throw Usage{QStringLiteral("--database: '%1' is neither postgresql://... nor sqlite:FILE").arg(url)};
            o.database = url.toStdString();
        }
        // Returns before the passphrases, so a backup reads neither file and gives no warning
        // about printing. The database options have to be handled above this, as the backup uses
        // them.
        if (parser.isSet(backup)) {
            if (!o.classes)
                throw Usage{QStringLiteral("--backup and --no-classes: there is no database to copy")};
            o.backupFile = parser.value(backup);
            result.action = ParseResult::Action::Backup;
            return result;
        }
        // This branch returns by itself, so the rule below that a passphrase file needs printers
        // does not apply: the teachers' passphrase also serves the classes.
        if (parser.isSet(teacherPassphrase)) {
            if (parser.isSet(passphrase))
                throw Usage{QStringLiteral("--teacher-passphrase-file and --print-passphrase-file: give one of them")};
            o.teacherPassphrase =
                readPassphrase(parser.value(teacherPassphrase), QStringLiteral("teacher-passphrase-file"));
            o.passphraseFile = parser.value(teacherPassphrase);
            // The same passphrase prints, where there are printers.
            if (!o.config.printers.empty())
                o.passphrase = o.teacherPassphrase;
            result.action = ParseResult::Action::Run;
            return result;
        }
        o.passphraseFile = parser.value(passphrase);
        // Printers without a passphrase are a warning and not an error, so the sheets are still
        // served. Clearing the list is what turns printing off, as main looks at the list alone.
        if (!o.config.printers.empty() && o.passphraseFile.isEmpty()) {
            o.warnings << QStringLiteral("--printers が指定されましたが --print-passphrase-file（または "
                                         "--teacher-passphrase-file）がないため、サーバーでの印刷は無効です。");
            o.config.printers.clear();
        }
        // The list cleared above cannot lead here, because that happens only when no file was
        // named.
        if (o.config.printers.empty() && !o.passphraseFile.isEmpty())
            throw Usage{QStringLiteral("--print-passphrase-file: needs --printers")};
        if (!o.config.printers.empty())
            o.passphrase = readPassphrase(o.passphraseFile);
        // Set after the last check that can throw, so a failure anywhere above leaves UsageError
        // in place.
        result.action = ParseResult::Action::Run;
    } catch (const Usage& usage) {
        result.text = QStringLiteral("rikomin-web: %1\nTry 'rikomin-web --help'.").arg(usage.message);
    }
    return result;
}

} // namespace web

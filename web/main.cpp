// rikomin-web: the worksheets in any browser on the school's network.

#include "class_routes.h"
#include "options.h"
#include "print_route.h"
#include "server.h"

#include "printing/cups_status.h"
#include "printing/headless.h"
#include "printing/print_job.h"

#include "generation/random.h"

#include <QDir>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// How long the check of the print queues at start waits on a silent CUPS,
// per request, in milliseconds.
constexpr int kStartCheckBudgetMs = 3000;

// The classes' database: --database, else SQLite in --data, else in the
// service's state folder (systemd's StateDirectory=), else in the user's
// data folder.
std::string databaseOf(const web::Options& options) {
    if (!options.database.empty())
        return options.database;
    QString folder = options.dataDir;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("STATE_DIRECTORY").split(QLatin1Char(':')).constFirst();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return "sqlite:" + QDir(folder).filePath(QStringLiteral("rikomin.db")).toStdString();
}

} // namespace

int main(int argc, char* argv[]) {
    // SIGTERM and SIGINT are taken by a thread of their own (blocked here,
    // first, so in every thread started later), which stops the server:
    // requests in flight finish; one that comes before the server runs is
    // kept pending until then. SIGHUP reads the TLS certificate and key
    // again.
    sigset_t handledSignals;
    sigemptyset(&handledSignals);
    sigaddset(&handledSignals, SIGTERM);
    sigaddset(&handledSignals, SIGINT);
    sigaddset(&handledSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handledSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // No display: pages are drawn into PDFs and pictures only.
    const auto app = printing::startHeadless(argc, argv, QStringLiteral("rikomin-web"));

    const web::ParseResult parsed = web::parseArguments(QCoreApplication::arguments());
    if (parsed.action == web::ParseResult::Action::Backup) {
        const std::string database = databaseOf(parsed.options);
        try {
            classes::Store::open(database)->backupTo(parsed.options.backupFile.toStdString());
        } catch (const std::exception& failed) {
            std::fprintf(stderr, "rikomin-web: バックアップできませんでした: %s\n", failed.what());
            return 1;
        }
        std::fprintf(stderr, "rikomin-web: %s にバックアップしました\n",
                     parsed.options.backupFile.toUtf8().constData());
        return 0;
    }
    if (parsed.action != web::ParseResult::Action::Run) {
        std::fprintf(parsed.action == web::ParseResult::Action::UsageError ? stderr : stdout, "%s\n",
                     parsed.text.toUtf8().constData());
        return parsed.action == web::ParseResult::Action::UsageError ? 2 : 0;
    }
    const web::Options& options = parsed.options;

    web::Environment environment;
    environment.freshSeed = [] { return generation::Random::clockSeed(); };
    environment.today = [] { return QDate::currentDate(); };
    const auto metrics = std::make_shared<web::Metrics>();
    environment.metrics = [metrics] { return metrics->text(); };
    for (const QString& warning : options.warnings)
        std::fprintf(stderr, "rikomin-web: %s\n", warning.toUtf8().constData());
    // Printing is on only with queues and the passphrase read (options.cpp
    // stops the program when the file gives none).
    if (!options.config.printers.empty()) {
        auto print = std::make_shared<web::PrintRoute>(options.config, options.passphrase);
        environment.print = [print](const web::Request& request) { return print->respond(request); };
        std::string queues;
        for (const std::string& queue : options.config.printers)
            queues += (queues.empty() ? "" : "、") + queue;
        std::fprintf(stderr, "rikomin-web: サーバーでの印刷: プリンター %s（あいことばが必要です）\n", queues.c_str());
        // A queue named wrong, stopped or refusing jobs is told now rather
        // than first when a teacher prints. The service starts all the same:
        // the queue may be mended while it runs.
        printing::PrintServer cups(kStartCheckBudgetMs);
        for (const std::string& queue : options.config.printers) {
            if (const auto refused = printing::checkQueue(cups, QString::fromStdString(queue)))
                std::fprintf(stderr, "rikomin-web: 警告: --printers %s: %s\n", queue.c_str(),
                             refused->cause.toUtf8().constData());
        }
    }

    if (options.classes) {
        const std::string database = databaseOf(options);
        const auto open = [database] { return classes::Store::open(database); };
        // Opened now so that a database that cannot be reached, made or
        // brought up to date is told at start. The sheets are served all the
        // same; classes answer 503 and the database is tried again (at most
        // once a second) as requests come.
        try {
            open();
        } catch (const std::exception& failed) {
            std::fprintf(stderr,
                         "rikomin-web: 警告: クラスのデータベースを開けません（%s）。クラスは使えるようになるまで"
                         "「いまは使えません」と答えます。\n",
                         failed.what());
        }
        auto classRoutes = std::make_shared<web::ClassRoutes>(
            options.config, open, options.teacherPassphrase,
            [] { return static_cast<std::int64_t>(std::time(nullptr)); },
            [] { return generation::Random::clockSeed(); }, static_cast<std::int64_t>(options.keepDays) * 86400);
        environment.classes = [classRoutes](const web::Request& request) { return classRoutes->respond(request); };
        const bool postgres = database.rfind("postgres", 0) == 0;
        std::fprintf(stderr, "rikomin-web: クラス: %s（%d日使われないクラスは消します）%s\n",
                     postgres ? "PostgreSQL" : database.substr(7).c_str(), options.keepDays,
                     options.teacherPassphrase.empty() ? "。先生のあいことばがないため、クラスはつくれません" : "");
    }

    web::Server server(web::Routes(options.config, environment), options.server, metrics);
    if (const std::string refused = server.loadTls(); !refused.empty()) {
        std::fprintf(stderr, "rikomin-web: %s\n", refused.c_str());
        return 2;
    }
    if (!server.bind()) {
        std::fprintf(stderr, "rikomin-web: %s:%d で待ち受けられません（使用中か、権限がありません）。\n",
                     options.server.host.c_str(), options.server.port);
        return 1;
    }
    const bool bracket = options.server.host.find(':') != std::string::npos;
    std::fprintf(stderr, "rikomin-web: %s://%s%s%s:%d/ で待ち受けています（スレッド %d、1回に%d枚まで）\n",
                 server.tls() ? "https" : "http", bracket ? "[" : "", options.server.host.c_str(), bracket ? "]" : "",
                 server.port(), options.server.renderThreads, options.config.maxSheets);

    std::thread watcher([&server, &handledSignals] {
        for (;;) {
            int signal = 0;
            if (sigwait(&handledSignals, &signal) != 0)
                continue;
            if (signal == SIGHUP) {
                if (!server.tls())
                    continue;
                const std::string refused = server.loadTls();
                if (refused.empty())
                    std::fprintf(stderr, "rikomin-web: 証明書と鍵を読み直しました（新しい接続から使います）\n");
                else
                    std::fprintf(stderr, "rikomin-web: 警告: %s 今の証明書のまま続けます。\n", refused.c_str());
                continue;
            }
            std::fprintf(stderr, "rikomin-web: 終了します（処理中のリクエストを終えてから）\n");
            server.stop();
            return;
        }
    });
    server.run();
    // Ended other than by a signal (it cannot now, but the thread must end).
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    std::fprintf(stderr, "rikomin-web: 終了しました\n");
    return 0;
}

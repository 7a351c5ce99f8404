// rikomin-web's command line: defaults, every option's valid and invalid
// values, and printing that stays off without its passphrase file.
#include "web/options.h"

#include <gtest/gtest.h>

namespace web {
namespace {

// Feeds hand-written argument lists to the command-line parser and checks the action, text and
// options that come back. The helper puts the program name in front, so each test lists just the
// arguments a user would type. No state is shared: every call parses a list of its own, so the
// tests and the table's rows can run in any order.
ParseResult parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("rikomin-web"));
    return parseArguments(arguments);
}

TEST(WebOptions, DefaultsListenOnLoopbackWithAHundredSheetsAndNoPrinting) {
    const ParseResult r = parse({});
    // Stops the test here if the empty command line was refused, with the parser's text as the
    // reason, because the checks below read the options of a run.
    ASSERT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
    EXPECT_EQ(r.options.server.host, "127.0.0.1");
    EXPECT_EQ(r.options.server.port, 8080);
    EXPECT_EQ(r.options.config.maxSheets, 100);
    // A lower bound, not an exact number, so the test holds for any default of at least one
    // thread.
    EXPECT_GE(r.options.server.renderThreads, 1);
    EXPECT_TRUE(r.options.config.printers.empty());
    EXPECT_TRUE(r.options.config.publicUrl.empty());
    EXPECT_TRUE(r.options.warnings.isEmpty());
    EXPECT_TRUE(r.options.config.trustedProxies.empty());
    EXPECT_EQ(r.options.server.maxConnections, 2000);
    EXPECT_EQ(r.options.server.connectionsPerClient, 32);
    EXPECT_TRUE(r.options.server.tlsCertificate.empty());
}

TEST(WebOptions, ValuesAreCheckedAndAWrongOneIsAUsageError) {
    struct Row {
        QStringList arguments;
        bool valid;
    };
    // Limits are tried on both sides: 10000 sheets pass and 10001 fail; port 0 passes while 65536
    // and -1 fail. A sign is refused even where the number would fit, as in "+2".
    const Row rows[] = {
        {{"--listen", "0.0.0.0:8080"}, true},
        {{"--listen", "[::1]:0"}, true},
        {{"--listen", "localhost:8080"}, false}, // an address, not a name to look up
        {{"--listen", "127.0.0.1"}, false},
        {{"--listen", "127.0.0.1:65536"}, false},
        {{"--listen", "127.0.0.1:-1"}, false},
        {{"--threads", "4"}, true},
        {{"--threads", "0"}, false},
        {{"--threads", "+2"}, false},
        {{"--max-sheets", "10000"}, true},
        {{"--max-sheets", "10001"}, false},
        {{"--max-sheets", "0"}, false},
        {{"--public-url", "https://school.example/rikomin/"}, true},
        {{"--public-url", "ftp://school.example/"}, false},
        {{"--public-url", "https://school.example/?a=1"}, false},
        {{"--printers", "q 1"}, false},
        {{"--printers", "a/b", "--print-passphrase-file", "/nonexistent"}, false},
        {{"--print-passphrase-file", "/etc/hostname"}, false}, // a passphrase without printers
        {{"--tls-cert", "/etc/ssl/school.pem", "--tls-key", "/etc/ssl/school.key"}, true}, // read at start
        {{"--tls-cert", "/etc/ssl/school.pem"}, false},
        {{"--tls-key", "/etc/ssl/school.key"}, false},
        {{"--trusted-proxy", "127.0.0.1", "--trusted-proxy", "::1,10.0.0.2"}, true},
        {{"--trusted-proxy", "proxy.school.example"}, false},
        {{"--max-connections", "0"}, false},
        {{"--connections-per-client", "0"}, false},
        {{"--connections-per-client", "6"}, true},
        {{"stray"}, false},
        {{"--unknown"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        const ParseResult r = parse(row.arguments);
        // Any action other than Run counts as a refusal, so one comparison serves both kinds of
        // row.
        EXPECT_EQ(r.action == ParseResult::Action::Run, row.valid) << r.text.toStdString();
        if (!row.valid) {
            EXPECT_TRUE(r.text.startsWith(QStringLiteral("rikomin-web: "))) << r.text.toStdString();
        }
    }
    // The table shows just that a value is accepted; this shows what it becomes. "[::1]:0" gives
    // the host without its brackets, and port 0 is kept as given.
    const ParseResult listen = parse({QStringLiteral("--listen"), QStringLiteral("[::1]:0")});
    EXPECT_EQ(listen.options.server.host, "::1");
    EXPECT_EQ(listen.options.server.port, 0);

    // Trusted proxies as the server names a peer, for the routes and the caps alike.
    const ParseResult proxies = parse({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1"),
                                       QStringLiteral("--trusted-proxy"), QStringLiteral("0:0::1, 10.0.0.2")});
    // Repeated options and comma lists join in the order given. "0:0::1" comes out in its short
    // form "::1", and the blank after the comma is dropped.
    const std::vector<std::string> named{"127.0.0.1", "::1", "10.0.0.2"};
    EXPECT_EQ(proxies.options.config.trustedProxies, named);
    EXPECT_EQ(proxies.options.server.trustedProxies, named);
}

TEST(WebOptions, PrintersWithoutAPassphraseFileLeavePrintingOffAndSaySo) {
    const ParseResult r = parse({QStringLiteral("--printers"), QStringLiteral("office,room-3")});
    ASSERT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
    EXPECT_TRUE(r.options.config.printers.empty());
    // Must hold before the next line, since constFirst() needs a list that is not empty.
    ASSERT_EQ(r.options.warnings.size(), 1);
    EXPECT_TRUE(r.options.warnings.constFirst().contains(QStringLiteral("--print-passphrase-file")));
}

} // namespace
} // namespace web

// rikomin-web's command line: defaults, every option's valid and invalid
// values, and printing that stays off without its passphrase file.
#include "web/options.h"

#include <gtest/gtest.h>

namespace web {
namespace {

ParseResult parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("rikomin-web"));
    return parseArguments(arguments);
}

TEST(WebOptions, DefaultsListenOnLoopbackWithAHundredSheetsAndNoPrinting) {
    const ParseResult r = parse({});
    ASSERT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
    EXPECT_EQ(r.options.server.host, "127.0.0.1");
    EXPECT_EQ(r.options.server.port, 8080);
    EXPECT_EQ(r.options.config.maxSheets, 100);
    EXPECT_GE(r.options.server.renderThreads, 1);
    EXPECT_TRUE(r.options.config.printers.empty());
    EXPECT_TRUE(r.options.config.publicUrl.empty());
    EXPECT_TRUE(r.options.warnings.isEmpty());
}

TEST(WebOptions, ValuesAreCheckedAndAWrongOneIsAUsageError) {
    struct Row {
        QStringList arguments;
        bool valid;
    };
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
        {{"stray"}, false},
        {{"--unknown"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        const ParseResult r = parse(row.arguments);
        EXPECT_EQ(r.action == ParseResult::Action::Run, row.valid) << r.text.toStdString();
        if (!row.valid) {
            EXPECT_TRUE(r.text.startsWith(QStringLiteral("rikomin-web: "))) << r.text.toStdString();
        }
    }
    const ParseResult listen = parse({QStringLiteral("--listen"), QStringLiteral("[::1]:0")});
    EXPECT_EQ(listen.options.server.host, "::1");
    EXPECT_EQ(listen.options.server.port, 0);
}

TEST(WebOptions, PrintersWithoutAPassphraseFileLeavePrintingOffAndSaySo) {
    const ParseResult r = parse({QStringLiteral("--printers"), QStringLiteral("office,room-3")});
    ASSERT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
    EXPECT_TRUE(r.options.config.printers.empty());
    ASSERT_EQ(r.options.warnings.size(), 1);
    EXPECT_TRUE(r.options.warnings.constFirst().contains(QStringLiteral("--print-passphrase-file")));
}

} // namespace
} // namespace web

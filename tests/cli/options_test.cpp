// Parsing the command line into Options, without running anything: what each
// option sets, which destination a command names, and what is refused.
#include "cli/options.h"

#include <QPageSize>

#include <gtest/gtest.h>

#include <initializer_list>

namespace cli {
namespace {

// Puts the program name first, as parseArguments expects a whole command line, and decodes the
// rest as UTF-8, since captions and some bad values are not ASCII.
ParseResult parse(std::initializer_list<const char*> args) {
    QStringList list{QStringLiteral("rikomin-sheets")};
    for (const char* a : args)
        list << QString::fromUtf8(a);
    return parseArguments(list);
}

// For command lines that must be accepted. The check does not stop the caller: on a refusal the
// error text is printed with the failure and the options are returned as they are. An ASSERT would
// not compile here, because it needs a function returning void.
Options parsedOptions(std::initializer_list<const char*> args) {
    const ParseResult r = parse(args);
    EXPECT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
    return r.options;
}

TEST(Options, DefaultsAreTheWindowsStartValues) {
    const Options o = parsedOptions({"--kind", "33x2", "--output", "a.pdf"});
    // Kinds are compared by address: o.kind must point at the very object that generation::kind
    // hands out for the id, so a copy with equal contents would fail.
    EXPECT_EQ(o.kind, &generation::kind(generation::KindId::K33x2));
    EXPECT_EQ(o.problems, 10);
    EXPECT_EQ(o.itemIndex, 0);
    EXPECT_EQ(o.sheets, 1);
    EXPECT_TRUE(o.sheet.nameHeader);
    EXPECT_FALSE(o.sheet.answers);
    EXPECT_FALSE(o.teacherCopy);
    EXPECT_EQ(o.copyOrder, printing::CopyOrder::Interleaved);
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_EQ(o.format, Format::Pdf);
    EXPECT_EQ(o.destination, Destination::PdfFile);
    EXPECT_EQ(o.output, QStringLiteral("a.pdf"));
    EXPECT_FALSE(o.yes);
    EXPECT_FALSE(o.qrBase.has_value());
    // At 1200 dpi this is 571 x 818 points, which fits A4's 595 x 842 less 12 points on each side:
    // 571 / 72 x 1200 = 9516.7, rounded to 9517.
    EXPECT_EQ(o.page.printablePixels(), QSize(9517, 13633));
}

TEST(Options, EveryValueIsTaken) {
    // Each value differs from the default tested above, so an option that was read and dropped
    // would show. The kind is named by its caption instead of its id, and 10000 sheets and 2^64 -
    // 1 as seed are the largest values accepted.
    const Options o = parsedOptions({"--kind", "342×3  672×3 ･･", "--problems", "40", "--sheets", "10000", "--no-name",
                                     "--answers", "--teacher-copy", "--seed", "18446744073709551615", "--output", "-",
                                     "--paper", "b5", "--margin", "0", "--qr", "https://school.example/rikomin/"});
    EXPECT_EQ(o.kind, &generation::kind(generation::KindId::K342x3));
    EXPECT_EQ(o.problems, 40);
    EXPECT_EQ(o.itemIndex, 5);
    EXPECT_EQ(o.sheets, 10000);
    EXPECT_FALSE(o.sheet.nameHeader);
    EXPECT_TRUE(o.sheet.answers);
    EXPECT_TRUE(o.teacherCopy);
    EXPECT_EQ(o.seed, std::optional<std::uint64_t>(18446744073709551615ULL));
    EXPECT_EQ(o.destination, Destination::PdfStdout);
    // "B5" is the printers' name of the Japanese B5.
    EXPECT_EQ(o.page.layout.pageSize().id(), QPageSize::JisB5);
    EXPECT_EQ(o.page.layout.margins(), QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(o.page.resolution, 1200);
    // The address was given with a final slash and is stored without it.
    EXPECT_EQ(o.qrBase, QStringLiteral("https://school.example/rikomin"));
}

TEST(Options, ProblemCountsAreTheSixChoices) {
    // The position in this list is what itemIndex must hold: 10 gives 0, 25 gives 3, 40 gives 5.
    const int counts[] = {10, 15, 20, 25, 30, 40};
    for (int i = 0; i < 6; ++i) {
        const QByteArray n = QByteArray::number(counts[i]);
        const Options o = parsedOptions({"--kind", "sssx", "--format", "csv", "--problems", n.constData()});
        EXPECT_EQ(o.itemIndex, i);
        EXPECT_EQ(o.problems, counts[i]);
    }
}

TEST(Options, TheDestinationFollowsFromOutputPrintAndFormat) {
    // The lists refer to arrays of strings that they do not own. Those arrays live as long as
    // cases because the rows are built in place with braces; a constructor on Case, or a list
    // stored elsewhere, would leave them dangling.
    struct Case {
        std::initializer_list<const char*> args;
        Destination destination;
        Format format;
    };
    // A file name of - means standard output for PDF and data alike. Data go there without
    // --output too, while a PDF without --output or --print has no destination and is refused, as
    // a row of the usage errors shows.
    const Case cases[] = {
        {{"--output", "x.pdf"}, Destination::PdfFile, Format::Pdf},
        {{"--format", "pdf", "--output", "x.pdf"}, Destination::PdfFile, Format::Pdf},
        {{"--output", "-"}, Destination::PdfStdout, Format::Pdf},
        {{"--print"}, Destination::Printer, Format::Pdf},
        {{"--print", "--printer", "lab"}, Destination::Printer, Format::Pdf},
        {{"--format", "json"}, Destination::DataStdout, Format::Json},
        {{"--format", "csv", "--output", "-"}, Destination::DataStdout, Format::Csv},
        {{"--format", "csv", "--output", "x.csv"}, Destination::DataFile, Format::Csv},
    };
    for (const Case& c : cases) {
        QStringList args{QStringLiteral("rikomin-sheets"), QStringLiteral("--kind"), QStringLiteral("67x3")};
        for (const char* a : c.args)
            args << QString::fromUtf8(a);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ParseResult r = parseArguments(args);
        ASSERT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
        EXPECT_EQ(r.options.destination, c.destination);
        EXPECT_EQ(r.options.format, c.format);
    }
}

TEST(Options, PaperAndMarginMakeThePage) {
    // A margin is given in points, 72 to the inch, so 36 is the half inch: (8.5 - 1) x 1200 = 9000
    // across and (11 - 1) x 1200 = 12000 down.
    const Options letter = parsedOptions({"--kind", "ssx", "--output", "x.pdf", "--paper", "Letter", "--margin", "36"});
    EXPECT_EQ(letter.page.layout.pageSize().id(), QPageSize::Letter);
    // 8.5 x 11 in less half an inch each side, at 1200 dpi.
    EXPECT_EQ(letter.page.printablePixels(), QSize(9000, 12000));
    const Options a3 = parsedOptions({"--kind", "ssx", "--output", "x.pdf", "--paper", "a3", "--margin", "7.5"});
    EXPECT_EQ(a3.page.layout.pageSize().id(), QPageSize::A3);
    EXPECT_EQ(a3.page.layout.margins(), QMarginsF(7.5, 7.5, 7.5, 7.5));
    // The ISO size goes by its own name because plain B5 is taken as the Japanese one.
    EXPECT_TRUE(paperNames().contains(QStringLiteral("ISOB5")));
}

// A kind id in any case of its ASCII letters, as --paper takes "a4"; the
// captions, which hold no ASCII letter, as they are.
TEST(Options, KindsAreNamedInAnyCase) {
    struct Case {
        const char* name;
        generation::KindId kind;
    };
    const Case cases[] = {
        {"67X3", generation::KindId::K67x3},  {"67x3", generation::KindId::K67x3},
        {"SSSX", generation::KindId::Ksssx},  {"sSx", generation::KindId::Kssx},
        {"3Sx", generation::KindId::K3sx},    {"333X2", generation::KindId::K333x2},
        {"***×*", generation::KindId::Ksssx}, {"334×3 ･･", generation::KindId::K334x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Options o = parsedOptions({"--kind", c.name, "--format", "json"});
        EXPECT_EQ(o.kind, &generation::kind(c.kind));
    }
}

// --teacher-copy alone puts each copy right after its sheet; with =after all
// copies follow all sheets. The last order given counts.
TEST(Options, TeacherCopyTakesAnOrder) {
    using printing::CopyOrder;
    struct Case {
        std::initializer_list<const char*> args;
        bool teacherCopy;
        CopyOrder order;
    };
    // The bare option counts as naming the interleaved order, so after =after it switches back
    // instead of leaving the earlier order in force.
    const Case cases[] = {
        {{}, false, CopyOrder::Interleaved},
        {{"--teacher-copy"}, true, CopyOrder::Interleaved},
        {{"--teacher-copy=interleaved"}, true, CopyOrder::Interleaved},
        {{"--teacher-copy=after"}, true, CopyOrder::After},
        {{"--teacher-copy=after", "--teacher-copy"}, true, CopyOrder::Interleaved},
        {{"--teacher-copy", "--teacher-copy=after"}, true, CopyOrder::After},
        {{"--teacher-copy=after", "--teacher-copy=interleaved"}, true, CopyOrder::Interleaved},
        // A value of the option before it is not an order: here a queue name.
        {{"--printer", "--teacher-copy=after"}, false, CopyOrder::Interleaved},
    };
    for (const Case& c : cases) {
        QStringList args{QStringLiteral("rikomin-sheets"), QStringLiteral("--kind"), QStringLiteral("33x2"),
                         QStringLiteral("--print")};
        for (const char* a : c.args)
            args << QString::fromUtf8(a);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ParseResult r = parseArguments(args);
        ASSERT_EQ(r.action, ParseResult::Action::Run) << r.text.toStdString();
        EXPECT_EQ(r.options.teacherCopy, c.teacherCopy);
        EXPECT_EQ(r.options.copyOrder, c.order);
    }
    // The same rule for --output: the word after it is its value, even one that looks like an
    // option, so the file gets that name and no copies are asked for.
    const Options named = parsedOptions({"--kind", "33x2", "--output", "--teacher-copy=after"});
    EXPECT_EQ(named.output, QStringLiteral("--teacher-copy=after"));
    EXPECT_FALSE(named.teacherCopy);
}

// 41 sheets are accepted with or without --yes, because asking for confirmation is left to
// askBeforePrinting; parsing just records the answer given in advance.
TEST(Options, YesGoesWithPrint) {
    EXPECT_FALSE(parsedOptions({"--kind", "33x2", "--sheets", "41", "--print"}).yes);
    EXPECT_TRUE(parsedOptions({"--kind", "33x2", "--sheets", "41", "--print", "--yes"}).yes);
}

TEST(Options, HelpVersionAndKindListNeedNoKind) {
    EXPECT_EQ(parse({"--help"}).action, ParseResult::Action::Help);
    EXPECT_TRUE(parse({"--help"}).text.startsWith(QStringLiteral("Usage: rikomin-sheets [options]")));
    EXPECT_EQ(parse({"--version"}).action, ParseResult::Action::Version);
    // RIKOMIN_VERSION must be a string literal, as it is joined to the text before it at compile
    // time.
    EXPECT_EQ(parse({"--version"}).text, QStringLiteral("rikomin-sheets " RIKOMIN_VERSION));
    const ParseResult list = parse({"--list-kinds"});
    EXPECT_EQ(list.action, ParseResult::Action::ListKinds);
    // One line per kind, the id and the caption parted by a tab. A line break after the last kind
    // would add an empty entry and make the count one too many.
    const QStringList lines = list.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), generation::kKindCount);
    EXPECT_EQ(lines.first(), QStringLiteral("33x2\t33×2"));
    EXPECT_EQ(lines.last(), QStringLiteral("sssx\t***×*"));
}

// Each refusal names the option at fault and what it would take. The exit
// status of each is checked through the program itself (cli_program_test).
TEST(Options, UsageErrorsNameTheOptionAndItsValues) {
    // args is the command line after the program name; said holds fragments that must all appear
    // in the message, in whatever order.
    struct Case {
        std::initializer_list<const char*> args;
        std::initializer_list<const char*> said;
    };
    // Numbers are tried just outside their range: 0 and 10001 sheets, and 2^64 as seed, one more
    // than fits 64 bits. 010 is refused although its value is 10, so the spelling counts too. nan
    // has its own row because it compares false with both limits and would slip through a plain
    // test for too small or too large. Values such as -1 must reach their option and be refused
    // there, not be taken for options themselves.
    const Case cases[] = {
        {{"--output", "x.pdf"}, {"--kind: missing", "33x2 (33×2)", "sssx (***×*)"}},
        {{"--kind", "33Y2", "--output", "x.pdf"}, {"--kind: '33Y2' is not a kind", "67x3 (67×3)"}},
        // Only ASCII letters fold: a full-width ｘ is no x.
        {{"--kind", "33ｘ2", "--output", "x.pdf"}, {"--kind: '33ｘ2' is not a kind"}},
        {{"--kind", "33x2", "--problems", "12", "--output", "x.pdf"}, {"--problems: '12'", "10, 15, 20, 25, 30, 40"}},
        {{"--kind", "33x2", "--problems", "010", "--output", "x.pdf"}, {"--problems: '010'"}},
        {{"--kind", "33x2", "--sheets", "-1", "--output", "x.pdf"}, {"--sheets: '-1'", "1 to 10000"}},
        {{"--kind", "33x2", "--sheets", "abc", "--output", "x.pdf"}, {"--sheets: 'abc'", "1 to 10000"}},
        {{"--kind", "33x2", "--sheets", "0", "--output", "x.pdf"}, {"--sheets: '0'"}},
        {{"--kind", "33x2", "--sheets", "10001", "--output", "x.pdf"}, {"--sheets: '10001'", "1 to 10000"}},
        {{"--kind", "33x2", "--seed", "18446744073709551616", "--output", "x.pdf"},
         {"--seed: '18446744073709551616'", "0 to 18446744073709551615"}},
        {{"--kind", "33x2", "--seed", "-5", "--output", "x.pdf"}, {"--seed: '-5'"}},
        {{"--kind", "33x2", "--format", "xml"}, {"--format: 'xml'", "pdf, json, csv"}},
        {{"--kind", "33x2", "--paper", "A12", "--output", "x.pdf"}, {"--paper: 'A12'", "A4", "Letter", "ISOB5"}},
        {{"--kind", "33x2", "--margin", "300", "--output", "x.pdf"}, {"--margin: '300'", "0 to 261 (points)"}},
        {{"--kind", "33x2", "--margin", "-1", "--output", "x.pdf"}, {"--margin: '-1'"}},
        {{"--kind", "33x2", "--margin", "nan", "--output", "x.pdf"}, {"--margin: 'nan'"}},
        {{"--kind", "33x2", "--output", "x.pdf", "--print"}, {"--output and --print", "name one of"}},
        {{"--kind", "33x2"}, {"no destination", "--output FILE, --print, --format json|csv"}},
        {{"--kind", "33x2", "--format", "json", "--print"}, {"--print and --format json"}},
        {{"--kind", "33x2", "--format", "csv", "--answers"}, {"--answers: applies to drawn sheets only"}},
        {{"--kind", "33x2", "--format", "json", "--teacher-copy"}, {"--teacher-copy: applies"}},
        {{"--kind", "33x2", "--format", "json", "--qr", "http://h"}, {"--qr: applies to drawn sheets only"}},
        {{"--kind", "33x2", "--output", "x.pdf", "--qr", "192.168.1.10:8080"},
         {"--qr: '192.168.1.10:8080' is not the address of rikomin-web", "http://192.168.1.10:8080"}},
        {{"--kind", "33x2", "--output", "x.pdf", "--qr", "http://h/?sheet=1"}, {"--qr: 'http://h/?sheet=1'"}},
        {{"--kind", "33x2", "--format", "json", "--teacher-copy=after"}, {"--teacher-copy: applies"}},
        {{"--kind", "33x2", "--output", "x.pdf", "--teacher-copy=later"},
         {"--teacher-copy: 'later' is not an order", "interleaved (", "after ("}},
        {{"--kind", "33x2", "--output", "x.pdf", "--teacher-copy="}, {"--teacher-copy: '' is not an order"}},
        {{"--kind", "33x2", "--output", "x.pdf", "--yes"}, {"--yes: needs --print"}},
        {{"--kind", "33x2", "--format", "csv", "--yes"}, {"--yes: needs --print"}},
        {{"--kind", "33x2", "--print", "--paper", "A4"}, {"--paper: applies to --output only"}},
        {{"--kind", "33x2", "--output", "x.pdf", "--printer", "lab"}, {"--printer: needs --print"}},
        {{"--kind", "33x2", "--output", ""}, {"--output: the file name is empty"}},
        {{"--kind", "33x2", "--output", "x.pdf", "extra"}, {"unexpected argument 'extra'"}},
        {{"--kind", "33x2", "--pages", "3"}, {"Unknown option 'pages'"}},
        {{"--kind"}, {"Missing value after '--kind'"}},
    };
    for (const Case& c : cases) {
        // No --kind is added here, unlike in the tests above, because a missing one is among the
        // cases.
        QStringList args{QStringLiteral("rikomin-sheets")};
        for (const char* a : c.args)
            args << QString::fromUtf8(a);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ParseResult r = parseArguments(args);
        EXPECT_EQ(r.action, ParseResult::Action::UsageError);
        // The frame shared by the refusals: the program name in front and a pointer to --help at
        // the end. What lies between is checked by fragments, which leaves the rest of its wording
        // free to change.
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("rikomin-sheets: "))) << r.text.toStdString();
        EXPECT_TRUE(r.text.endsWith(QStringLiteral("Try 'rikomin-sheets --help' for more information.")));
        for (const char* s : c.said)
            EXPECT_TRUE(r.text.contains(QString::fromUtf8(s))) << "missing: " << s << "\n" << r.text.toStdString();
    }
}

} // namespace
} // namespace cli

// rikomin-sheets run as a program, without a display: exit codes and
// messages, seeds that make the same sheets again, every kind and problem
// count against the admissible sets, PDF pages drawn as the window draws
// them, files written whole or not at all, FIFOs and devices written in
// place, and file names kept in the bytes they came in.
#include "program_support.h"

#include "admissible.h"
#include "cups_fixture.h"
#include "fifo_reader.h"

#include "printing/built_in_pictures.h"
#include "printing/page_layout.h"
#include "printing/sheet_document.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace clitest {
namespace {

using generation::Kind;

QString idOf(const Kind& kind) {
    return QString::fromLatin1(kind.id.data(), static_cast<qsizetype>(kind.id.size()));
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr int kProblemCounts[] = {10, 15, 20, 25, 30, 40};

// The sheets the window's driver fills for the same seed, in the records a
// --format json run writes for them.
std::vector<Record> driverRecords(const Kind& kind, int sheets, int itemIndex, std::uint64_t seed) {
    generation::Random random = generation::Random::withFixedSeed(seed);
    generation::GenerationState state;
    printing::PageLayout layout;
    layout.grid = printing::gridForChoice(itemIndex);
    std::vector<Record> records;
    int number = 0;
    for (const generation::Sheet& sheet : generation::keepSheets(kind, sheets, itemIndex, random, state)) {
        ++number;
        for (int row = 1; row <= layout.grid.rows; ++row) {
            for (int column = 1; column <= layout.grid.columns; ++column) {
                const int position = printing::entryForCell(layout, row, column);
                const generation::Problem& p = sheet.at(position);
                records.push_back(
                    {number, position, row, column, p.multiplicand, p.multiplier, p.multiplicand * p.multiplier});
            }
        }
    }
    return records;
}

TEST(Program, BadArgumentsExitTwoNamingTheOptionAndValues) {
    struct Case {
        QStringList args;
        QString said; // part of the message on standard error
    };
    const Case cases[] = {
        {args({"--kind", "99x9", "--output", "x.pdf"}),
         QStringLiteral("--kind: '99x9' is not a kind; valid values: 33x2 (33×2)")},
        {args({"--kind", "33x2", "--problems", "12", "--output", "x.pdf"}),
         QStringLiteral("--problems: '12' is not a problem count; valid values: 10, 15, 20, 25, 30, 40")},
        {args({"--kind", "33x2", "--sheets", "-1", "--output", "x.pdf"}),
         QStringLiteral("--sheets: '-1' is not a sheet count; valid values: 1 to 10000")},
        {args({"--kind", "33x2", "--sheets", "abc", "--output", "x.pdf"}),
         QStringLiteral("--sheets: 'abc' is not a sheet count")},
        {args({"--kind", "33x2", "--sheets", "10001", "--output", "x.pdf"}),
         QStringLiteral("--sheets: '10001' is not a sheet count")},
        {args({"--kind", "33x2", "--output", "x.pdf", "--print"}),
         QStringLiteral("--output and --print both name a destination")},
        {args({"--kind", "33x2"}),
         QStringLiteral("no destination; name one of --output FILE, --print, --format json|csv")},
        {args({"--kind", "33x2", "--format", "yaml"}),
         QStringLiteral("--format: 'yaml' is not a format; valid values: pdf, json, csv")},
        {args({"--kind", "33x2", "--seed", "x1", "--format", "json"}), QStringLiteral("--seed: 'x1' is not a seed")},
        {args({"--kind", "33x2", "--paper", "Q7", "--output", "x.pdf"}),
         QStringLiteral("--paper: 'Q7' is not a paper; valid values: ")},
        {args({"--kind", "33x2", "--output", "x.pdf", "--no-such-option"}),
         QStringLiteral("Unknown option 'no-such-option'")},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QStringList inDir = c.args;
        // No file may appear for a refused command line.
        inDir.replaceInStrings(QStringLiteral("x.pdf"), dir.filePath(QStringLiteral("x.pdf")));
        const Finished r = runSheets(inDir);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errText().contains(c.said)) << r.errText().toStdString();
        EXPECT_TRUE(r.errText().contains(QStringLiteral("Try 'rikomin-sheets --help'")));
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

// Kind ids in any case, through the program: the same sheets as the id as
// listed.
TEST(Program, AKindIdInAnyCaseMakesTheSameSheets) {
    const Finished listed = runSheets(args({"--kind", "sssx", "--sheets", "2", "--seed", "6", "--format", "json"}));
    ASSERT_EQ(listed.exitCode, 0) << listed.errText().toStdString();
    for (const char* name : {"SSSX", "SssX"}) {
        SCOPED_TRACE(name);
        const Finished r = runSheets(QStringList{QStringLiteral("--kind"), QString::fromLatin1(name)} +
                                     args({"--sheets", "2", "--seed", "6", "--format", "json"}));
        ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
        EXPECT_EQ(r.out, listed.out);
    }
}

// The print service for the runs below: a port nothing listens on, so a run
// that gets past the question ends there and no job can go anywhere.
const QStringList kNoPrintService{QStringLiteral("CUPS_SERVER=127.0.0.1:1")};
const QString kServiceDown = QStringLiteral("印刷サービス（CUPS）に接続できません");

// Here standard input is a pipe, as from a script or cron: a print run of
// more than 40 sheets needs --yes, and is refused before anything is made
// (without --seed, a run that started would first tell its seed).
TEST(Program, ALargePrintRunWithoutATerminalNeedsYes) {
    const auto needsYes = [](int sheets) {
        return QStringLiteral("rikomin-sheets: 40枚を超える印刷（%1枚）には確認が要りますが、答える端末がありません。"
                              "このまま印刷してよければ --yes を付けてください。\n")
            .arg(sheets);
    };
    struct Case {
        QStringList args;
        int exitCode;
        QString said; // all of standard error for 2, part of it for 1
    };
    const QStringList print = args({"--kind", "33x2", "--print", "--printer", "classroom", "--sheets"});
    const Case cases[] = {
        {print + args({"41"}), 2, needsYes(41)},
        {print + args({"10000", "--teacher-copy=after"}), 2, needsYes(10000)},
        // Past the question, to the print service.
        {print + args({"41", "--yes"}), 1, kServiceDown},
        {print + args({"40"}), 1, kServiceDown},
        {print + args({"40", "--teacher-copy"}), 1, kServiceDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        RunSettings settings;
        settings.environment = kNoPrintService;
        const Finished r = runSheets(c.args, settings);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.out.isEmpty());
        if (c.exitCode == 2) {
            EXPECT_EQ(r.errText(), c.said);
        } else {
            EXPECT_TRUE(r.errText().startsWith(QStringLiteral("rikomin-sheets: seed "))) << r.errText().toStdString();
            EXPECT_TRUE(r.errText().contains(c.said)) << r.errText().toStdString();
            EXPECT_FALSE(r.errText().contains(QStringLiteral("--yes"))) << r.errText().toStdString();
        }
    }
}

// On a terminal the run asks first, and only yes goes on; --yes does not ask.
TEST(Program, ALargePrintRunOnATerminalAsksFirst) {
    const QByteArray question("300枚を印刷します。よろしいですか？ [y/N] ");
    struct Case {
        const char* name;
        QStringList extra;
        QByteArray typed;
        bool asked;
        QString said; // after the question and the answer
    };
    const Case cases[] = {
        {"no", {}, "n\n", true, QStringLiteral("rikomin-sheets: 印刷しませんでした。")},
        {"Enter", {}, "\n", true, QStringLiteral("rikomin-sheets: 印刷しませんでした。")},
        {"yes", {}, "y\n", true, kServiceDown},
        {"--yes", args({"--yes"}), {}, false, kServiceDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.environment = kNoPrintService;
        const Finished r = runSheetsOnTerminal(
            args({"--kind", "33x2", "--sheets", "300", "--print", "--printer", "classroom"}) + c.extra, question,
            c.typed, settings);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        const QString seen = QString::fromUtf8(r.out);
        EXPECT_EQ(r.out.startsWith(question + c.typed), c.asked) << r.out.toStdString();
        EXPECT_EQ(r.out.count("[y/N]"), c.asked ? 1 : 0) << r.out.toStdString();
        EXPECT_TRUE(seen.contains(c.said)) << r.out.toStdString();
        // Nothing is made before the answer: the seed is told only after a yes.
        EXPECT_EQ(seen.contains(QStringLiteral("rikomin-sheets: seed ")), c.said == kServiceDown)
            << r.out.toStdString();
    }
}

TEST(Program, HelpVersionAndKindListExitZero) {
    const Finished help = runSheets(args({"--help"}));
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--kind", "--problems", "--sheets", "--no-name", "--answers", "--teacher-copy", "--seed", "--output",
          "--paper", "--margin", "--print", "--printer", "--yes", "--format", "--list-kinds"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    const Finished version = runSheets(args({"--version"}));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("rikomin-sheets " RIKOMIN_VERSION "\n"));
    const Finished list = runSheets(args({"--list-kinds"}));
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out.count('\n'), generation::kKindCount);
    EXPECT_TRUE(list.out.contains("342x3\t342×3  672×3 ･･\n"));
}

// Every kind by its id and every problem count: the data are exactly the
// window driver's sheets for the seed, every problem is one the kind's rules
// admit, with its product, and no sheet repeats a problem.
TEST(Program, EveryKindAndProblemCountGivesAdmissibleSheets) {
    // Which admissible sets a kind's sections draw from.
    const std::map<std::string_view, std::vector<std::string_view>> setsOf{
        {"ssx", {"33x2", "ssx2", "36x2", "66x3", "ssx5", "67x3", "3sx", "6sx"}},
        {"sssx", {"333x2", "336x2", "363x2", "366x2", "342x3", "334x3"}},
    };
    constexpr int kSheets = 3;
    std::uint64_t seed = 1000;
    for (const Kind& kind : generation::allKinds()) {
        const std::vector<std::string_view> sets =
            setsOf.contains(kind.id) ? setsOf.at(kind.id) : std::vector<std::string_view>{kind.id};
        for (int choice = 0; choice < 6; ++choice) {
            const int problems = kProblemCounts[choice];
            SCOPED_TRACE(idOf(kind).toStdString() + " x " + std::to_string(problems));
            ++seed;
            const Finished r = runSheets({QStringLiteral("--kind"), idOf(kind), QStringLiteral("--problems"),
                                          QString::number(problems), QStringLiteral("--sheets"),
                                          QString::number(kSheets), QStringLiteral("--seed"), QString::number(seed),
                                          QStringLiteral("--format"), QStringLiteral("json")});
            ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << "a given seed is not reported: " << r.errText().toStdString();
            const std::optional<JsonRun> run = parseJson(r.out);
            ASSERT_TRUE(run.has_value());
            EXPECT_EQ(run->header.value(QStringLiteral("kind")).toString(), idOf(kind));
            EXPECT_EQ(run->header.value(QStringLiteral("problemsPerSheet")).toInt(), problems);
            EXPECT_EQ(run->header.value(QStringLiteral("sheets")).toInt(), kSheets);
            EXPECT_EQ(run->header.value(QStringLiteral("seed")).toString(), QString::number(seed));
            ASSERT_EQ(run->records.size(), static_cast<std::size_t>(kSheets * problems));
            EXPECT_EQ(run->records, driverRecords(kind, kSheets, choice, seed));

            std::map<int, std::map<gentest::Key, int>> seenOnSheet; // problem -> first position
            for (const Record& rec : run->records) {
                const gentest::Key key{rec.multiplicand, rec.multiplier};
                EXPECT_EQ(rec.product, rec.multiplicand * rec.multiplier);
                const bool admitted = std::any_of(sets.begin(), sets.end(), [&key](std::string_view set) {
                    return gentest::expectedSet(set).contains(key);
                });
                EXPECT_TRUE(admitted) << rec.multiplicand << "×" << rec.multiplier << " at " << rec.position;
                const auto [at, fresh] = seenOnSheet[rec.sheet].emplace(key, rec.position);
                // "34×3" prints 1..20 again at 21..40; nothing else repeats.
                const bool copy = kind.id == "34x3" && rec.position == at->second + 20;
                EXPECT_TRUE(fresh || copy) << "repeat at " << rec.position << " of sheet " << rec.sheet;
            }
        }
    }
}

TEST(Program, CsvHoldsTheSameRecordsAsJson) {
    const QStringList common = args({"--kind", "***×*", "--problems", "25", "--sheets", "4", "--seed", "77"});
    const Finished json = runSheets(common + args({"--format", "json"}));
    const Finished csv = runSheets(common + args({"--format", "csv"}));
    ASSERT_EQ(json.exitCode, 0);
    ASSERT_EQ(csv.exitCode, 0);
    const std::optional<JsonRun> run = parseJson(json.out);
    ASSERT_TRUE(run.has_value());
    QStringList lines = QString::fromUtf8(csv.out).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.takeLast(), QString()); // ends with a line break
    ASSERT_EQ(lines.takeFirst(), QStringLiteral("sheet,position,row,column,multiplicand,multiplier,product"));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(run->records.size()));
    for (std::size_t i = 0; i < run->records.size(); ++i) {
        const Record& r = run->records[i];
        EXPECT_EQ(lines[static_cast<qsizetype>(i)], QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                                                        .arg(r.sheet)
                                                        .arg(r.position)
                                                        .arg(r.row)
                                                        .arg(r.column)
                                                        .arg(r.multiplicand)
                                                        .arg(r.multiplier)
                                                        .arg(r.product));
    }
}

TEST(Program, TheSeedMakesTheSameDataAgain) {
    const QStringList common = args({"--kind", "ssx", "--problems", "40", "--sheets", "5", "--format", "json"});
    const Finished first = runSheets(common + args({"--seed", "20240901"}));
    const Finished second = runSheets(common + args({"--seed", "20240901"}));
    const Finished other = runSheets(common + args({"--seed", "20240902"}));
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(parseJson(first.out)->records, parseJson(other.out)->records);

    // Without a seed, one comes from the clock and is told; given back, it
    // makes the same sheets.
    const Finished unseeded = runSheets(common);
    ASSERT_EQ(unseeded.exitCode, 0);
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("^rikomin-sheets: seed (\\d+) \\(--seed \\1 makes these sheets again\\)\n$"))
            .match(unseeded.errText());
    ASSERT_TRUE(told.hasMatch()) << unseeded.errText().toStdString();
    const Finished again = runSheets(common + QStringList{QStringLiteral("--seed"), told.captured(1)});
    EXPECT_EQ(again.out, unseeded.out);
    EXPECT_EQ(parseJson(unseeded.out)->header.value(QStringLiteral("seed")).toString(), told.captured(1));
    const Finished unseededAgain = runSheets(common);
    EXPECT_NE(unseededAgain.out, unseeded.out);
}

// The pages of a run, drawn by the library as the window draws a sheet: the
// driver's sheets for the seed, each followed by its copies.
void writeExpectedPdf(const QString& path, const Kind& kind, int sheets, int itemIndex, std::uint64_t seed,
                      const printing::SheetOptions& pupil, bool teacherCopy, const QString& title) {
    generation::Random random = generation::Random::withFixedSeed(seed);
    generation::GenerationState state;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    printing::SheetDocument document(file, printing::defaultPageSetup(), title);
    const printing::SheetPictures pictures = printing::builtInPictures();
    int number = 0;
    for (const generation::Sheet& sheet : generation::keepSheets(kind, sheets, itemIndex, random, state)) {
        ++number;
        if (!teacherCopy) {
            ASSERT_TRUE(document.addSheet(sheet.table(), itemIndex, pupil, pictures));
            continue;
        }
        // With teacher's copies both carry the sheet's number; the copy is
        // headed and has the answers.
        ASSERT_TRUE(document.addSheet(sheet.table(), itemIndex, {pupil.nameHeader, pupil.answers, number}, pictures));
        ASSERT_TRUE(document.addSheet(sheet.table(), itemIndex, {pupil.nameHeader, true, number, true}, pictures));
    }
    ASSERT_TRUE(document.finish());
}

TEST(Program, TheSeedMakesTheSamePagesAsTheWindowDraws) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.pdf"));
    const QString expected = dir.filePath(QStringLiteral("expected.pdf"));
    const QStringList common =
        args({"--kind", "67x3", "--problems", "30", "--sheets", "2", "--teacher-copy", "--seed", "5", "--output"});
    ASSERT_EQ(runSheets(common + QStringList{a}).exitCode, 0);
    ASSERT_EQ(runSheets(common + QStringList{b}).exitCode, 0);
    writeExpectedPdf(expected, generation::kind(generation::KindId::K67x3), 2, 4, 5, {true, false}, true,
                     QStringLiteral("67×3 30題"));

    const std::optional<e2e::PdfFacts> facts = e2e::pdfFacts(a);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->pages, 4); // two sheets, each with its teacher's copy
    EXPECT_NEAR(facts->pagePoints.width(), 595.3, 0.5);
    EXPECT_NEAR(facts->pagePoints.height(), 841.9, 0.5);
    EXPECT_EQ(facts->title, QStringLiteral("67×3 30題"));

    const std::vector<QImage> pagesA = renderPages(a, 40);
    const std::vector<QImage> pagesB = renderPages(b, 40);
    const std::vector<QImage> pagesExpected = renderPages(expected, 40);
    ASSERT_EQ(pagesA.size(), 4u);
    ASSERT_EQ(pagesB.size(), 4u);
    ASSERT_EQ(pagesExpected.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pagesA[i], pagesB[i]) << "page " << i + 1;
        EXPECT_EQ(pagesA[i], pagesExpected[i]) << "page " << i + 1;
    }
    // The teacher's copy adds the answers to the same problems; the next
    // sheet has other problems.
    EXPECT_NE(pagesA[0], pagesA[1]);
    EXPECT_NE(pagesA[0], pagesA[2]);
}

// --teacher-copy=after: the pupils' sheets 1..3, then the copies 1..3, each
// copy with the problems of its sheet; the same pages as --teacher-copy
// makes, in the other order.
TEST(Program, TeacherCopiesAfterAllSheetsMatchTheirSheets) {
    QTemporaryDir dir;
    const QString after = dir.filePath(QStringLiteral("after.pdf"));
    const QString interleaved = dir.filePath(QStringLiteral("interleaved.pdf"));
    const QStringList common = args({"--kind", "67x3", "--problems", "20", "--sheets", "3", "--seed", "21"});
    const Finished r = runSheets(common + args({"--teacher-copy=after", "--output"}) + QStringList{after});
    ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.errText().toStdString();
    const Finished json = runSheets(common + args({"--format", "json"}));
    ASSERT_EQ(json.exitCode, 0);
    const std::optional<JsonRun> data = parseJson(json.out);
    ASSERT_TRUE(data.has_value());

    const QStringList pages = pageTexts(after);
    ASSERT_EQ(pages.size(), 6);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("sheet " + std::to_string(k));
        // The pupil's sheet: its number and nothing else in text (no answers).
        const QString pupil = pages[k - 1].trimmed();
        EXPECT_EQ(pupil, QStringLiteral("No. %1").arg(k));
        // Its copy: the heading with the number, then the answer key, which
        // lists exactly the products of sheet k.
        QStringList copy = pages[k + 2].trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(copy.takeFirst(), QStringLiteral("先生用（答え） No. %1").arg(k));
        std::multiset<int> listed;
        for (const QString& line : copy)
            listed.insert(line.trimmed().toInt());
        std::multiset<int> products;
        for (const Record& rec : data->records) {
            if (rec.sheet == k)
                products.insert(rec.product);
        }
        EXPECT_EQ(products.size(), 20u);
        EXPECT_EQ(listed, products);
    }

    // The very pages of an interleaved run, reordered.
    ASSERT_EQ(runSheets(common + args({"--teacher-copy", "--output"}) + QStringList{interleaved}).exitCode, 0);
    const std::vector<QImage> afterPages = renderPages(after, 20);
    const std::vector<QImage> interleavedPages = renderPages(interleaved, 20);
    ASSERT_EQ(afterPages.size(), 6u);
    ASSERT_EQ(interleavedPages.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(afterPages[k], interleavedPages[2 * k]) << "sheet " << k + 1;
        EXPECT_EQ(afterPages[3 + k], interleavedPages[2 * k + 1]) << "copy " << k + 1;
    }
}

// What zbarimg (zbar-tools) reads off a picture: every code's text.
QStringList qrCodesIn(const QImage& page, const QTemporaryDir& dir) {
    const QString png = dir.filePath(QStringLiteral("page.png"));
    if (!page.save(png))
        return {QStringLiteral("(not saved)")};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    if (!zbar.waitForFinished(30000))
        return {QStringLiteral("(zbarimg did not finish)")};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Without --seed the clock's seed goes into every link, so the codes on
// paper make the very sheets again; a teacher's copy carries its sheet's.
TEST(Program, EveryPageCarriesTheQrCodeOfItsSheetsCheckPage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("qr.pdf"));
    const Finished r = runSheets(args({"--kind", "342x3", "--problems", "40", "--sheets", "3", "--answers",
                                       "--teacher-copy=after", "--qr", "http://192.168.1.10:8080/", "--output"}) +
                                 QStringList{pdf});
    ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
    const QRegularExpressionMatch said = QRegularExpression(QStringLiteral("seed (\\d+) \\(--seed")).match(r.errText());
    ASSERT_TRUE(said.hasMatch()) << r.errText().toStdString();
    const std::vector<QImage> pages = renderPages(pdf, 100);
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const int sheet = static_cast<int>(page % 3) + 1;
        EXPECT_EQ(qrCodesIn(pages[page], dir),
                  QStringList{QStringLiteral("http://192.168.1.10:8080/practice?kind=342x3&problems=40&sheets=3"
                                             "&seed=%1&sheet=%2&check=1")
                                  .arg(said.captured(1))
                                  .arg(sheet)})
            << "page " << page + 1;
    }
    // The same run without the option has no code anywhere.
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QStringList plainRun = args({"--kind", "342x3", "--problems", "40", "--output"}) +
                                 QStringList{plain, QStringLiteral("--seed"), said.captured(1)};
    ASSERT_EQ(runSheets(plainRun).exitCode, 0);
    EXPECT_EQ(qrCodesIn(renderPages(plain, 100).at(0), dir), QStringList{});
}

TEST(Program, OutputDashWritesAValidPdfToStandardOutput) {
    QTemporaryDir dir;
    const QString viaStdout = dir.filePath(QStringLiteral("stdout.pdf"));
    const QString viaFile = dir.filePath(QStringLiteral("file.pdf"));
    const QStringList common = args({"--kind", "363x2", "--problems", "15", "--sheets", "3", "--answers", "--no-name",
                                     "--seed", "11", "--paper", "B5", "--margin", "20", "--output"});
    const Finished r = runSheets(common + QStringList{QStringLiteral("-")});
    ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_TRUE(r.out.startsWith("%PDF-1."));
    EXPECT_TRUE(r.out.trimmed().endsWith("%%EOF"));
    {
        QFile f(viaStdout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.out);
    }
    const std::optional<e2e::PdfFacts> facts = e2e::pdfFacts(viaStdout);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->pages, 3);
    const QSizeF jisB5 = QPageSize(QPageSize::JisB5).size(QPageSize::Point);
    EXPECT_NEAR(facts->pagePoints.width(), jisB5.width(), 0.5);
    EXPECT_NEAR(facts->pagePoints.height(), jisB5.height(), 0.5);
    // The same pages as written to a file.
    ASSERT_EQ(runSheets(common + QStringList{viaFile}).exitCode, 0);
    EXPECT_EQ(renderPages(viaStdout, 30), renderPages(viaFile, 30));
}

// Standard output that takes nothing: the run fails and says so.
TEST(Program, AFullStandardOutputFails) {
    for (const char* format : {"pdf", "json"}) {
        QStringList command = args({"--kind", "33x2", "--sheets", "200", "--seed", "1", "--format"});
        command << QString::fromLatin1(format) << QStringLiteral("--output") << QStringLiteral("-");
        RunSettings toFull;
        toFull.stdoutFile = QStringLiteral("/dev/full");
        const Finished r = runSheets(command, toFull);
        EXPECT_EQ(r.exitCode, 1) << format;
        EXPECT_TRUE(r.errText().contains(QStringLiteral("標準出力に書き込めません。"))) << r.errText().toStdString();
    }
}

// A child whose files may not grow beyond `bytes`: writes past it fail
// (SIGXFSZ ignored) as on a full disk.
RunSettings fileSizeLimit(rlim_t bytes) {
    RunSettings settings;
    settings.childSetup = [bytes] {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    };
    return settings;
}

TEST(Program, AnUnwritableOutputLeavesNoFileAndKeepsAnExistingOne) {
    QTemporaryDir dir;
    const QByteArray before("the file as it was\n");
    const QString existing = dir.filePath(QStringLiteral("kept.pdf"));
    const QString existingData = dir.filePath(QStringLiteral("kept.json"));
    for (const QString& path : {existing, existingData}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const QString notADir = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(notADir);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir(QStringLiteral("folder"));

    struct Case {
        QString name;
        QStringList command;
        QString target;
        RunSettings settings;
        int error; // the system's reason the message gives
    };
    const QStringList pdf = args({"--kind", "66x3", "--sheets", "20", "--seed", "3", "--output"});
    const QStringList json =
        args({"--kind", "66x3", "--sheets", "2000", "--seed", "3", "--format", "json", "--output"});
    const QString missing = dir.filePath(QStringLiteral("missing/sheets.pdf"));
    const QString underFile = notADir + QStringLiteral("/sheets.pdf");
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const Case cases[] = {
        {QStringLiteral("missing folder"), pdf + QStringList{missing}, missing, {}, ENOENT},
        {QStringLiteral("under a plain file"), pdf + QStringList{underFile}, underFile, {}, ENOTDIR},
        {QStringLiteral("a folder"), pdf + QStringList{folder}, folder, {}, EISDIR},
        // A file size limit fails the writes as a full disk does, with EFBIG.
        {QStringLiteral("pdf, disk full part-way"), pdf + QStringList{existing}, existing, fileSizeLimit(20000), EFBIG},
        {QStringLiteral("json, disk full part-way"), json + QStringList{existingData}, existingData,
         fileSizeLimit(20000), EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList filesBefore =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const Finished r = runSheets(c.command, c.settings);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.errText().contains(
            QStringLiteral("ファイル「%1」に書き込めません。（%2）").arg(c.target, qt_error_string(c.error))))
            << r.errText().toStdString();
        // No file appeared (no temporary file either), and one that was
        // there is as it was.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), filesBefore);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_TRUE(QDir(folder).isEmpty());
    }
    EXPECT_EQ(fileBytes(existing), before);
    EXPECT_EQ(fileBytes(existingData), before);
}

// Stopped part-way (Ctrl+C, a shutdown): the run ends between two sheets,
// says so, and leaves the file as it was before the run.
TEST(Program, AnInterruptedRunLeavesNoFile) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("before");
    }
    for (const QString& target : {dir.filePath(QStringLiteral("new.pdf")), kept}) {
        SCOPED_TRACE(target.toStdString());
        QProcess process;
        process.setProgram(programPath());
        process.setArguments(
            args({"--kind", "sssx", "--problems", "40", "--answers", "--sheets", "10000", "--output"}) +
            QStringList{target});
        process.setReadChannel(QProcess::StandardError);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        // Without --seed the run tells its seed once it is under way; stop
        // it a little later, far from the end.
        QByteArray told;
        while (!told.contains('\n') && process.waitForReadyRead(30000))
            told += process.readAllStandardError();
        ASSERT_TRUE(told.startsWith("rikomin-sheets: seed ")) << told.toStdString();
        QThread::msleep(300);
        ASSERT_EQ(process.state(), QProcess::Running);
        process.terminate(); // SIGTERM
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromUtf8(told + process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("中断しました。ファイル「%1」は書き込んでいません。").arg(target)))
            << err.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.pdf")});
        EXPECT_EQ(fileBytes(kept), QByteArray("before"));
    }
}

// A FIFO named as the output: the reader at its other end gets everything,
// the run says it is done, and the FIFO stays a FIFO.
TEST(Program, AFifoGetsTheWholeOutputAndStaysAFifo) {
    QTemporaryDir dir;
    const QStringList common = args({"--kind", "67x3", "--problems", "20", "--sheets", "3", "--seed", "9"});
    const QString fifo = dir.filePath(QStringLiteral("out"));
    const QString got = dir.filePath(QStringLiteral("got"));
    const QString file = dir.filePath(QStringLiteral("file.pdf"));
    for (const char* format : {"pdf", "json", "csv"}) {
        SCOPED_TRACE(format);
        const QStringList command = common + QStringList{QStringLiteral("--format"), QString::fromLatin1(format)};
        QFile::remove(fifo);
        Finished r;
        {
            printing::testing::FifoReader reader(fifo, got);
            ASSERT_TRUE(reader.ready());
            r = runSheets(command + QStringList{QStringLiteral("--output"), fifo});
            ASSERT_TRUE(reader.finished()) << "the program wrote the FIFO and closed it";
        }
        EXPECT_EQ(r.exitCode, 0) << r.errText().toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.errText().toStdString();
        EXPECT_TRUE(printing::testing::isFifo(fifo)) << "not replaced by a regular file";
        if (QByteArray(format) == "pdf") {
            const std::optional<e2e::PdfFacts> facts = e2e::pdfFacts(got);
            ASSERT_TRUE(facts.has_value()) << "the reader got a whole PDF";
            EXPECT_EQ(facts->pages, 3);
            ASSERT_EQ(runSheets(command + QStringList{QStringLiteral("--output"), file}).exitCode, 0);
            EXPECT_EQ(renderPages(got, 20), renderPages(file, 20)) << "the pages a file gets";
        } else {
            // The data standard output gets, byte for byte.
            const Finished toStdout = runSheets(command);
            ASSERT_EQ(toStdout.exitCode, 0);
            EXPECT_EQ(fileBytes(got), toStdout.out);
        }
        EXPECT_EQ(QDir(dir.path())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                      .filter(QStringLiteral("out")),
                  QStringList{QStringLiteral("out")})
            << "no temporary file beside it";
    }
}

// Devices named as the output are written in place and stay devices: one
// that takes everything (/dev/null) ends the run well, one that takes
// nothing fails it with the device's own reason. A device node of the
// test's own comes first (where nodes can be made), so a program that
// replaced its target would not get to replace the system's /dev/full.
TEST(Program, ADeviceIsWrittenInPlaceAndStays) {
    QTemporaryDir dir;
    const QString ownFull = dir.filePath(QStringLiteral("full"));
    QStringList fullDevices;
    if (printing::testing::makeFullDevice(ownFull))
        fullDevices << ownFull;
    fullDevices << QStringLiteral("/dev/full");
    struct Case {
        QString device;
        const char* format;
        int exitCode;
    };
    std::vector<Case> cases;
    for (const QString& device : fullDevices) {
        for (const char* format : {"pdf", "json", "csv"})
            cases.push_back({device, format, 1});
    }
    for (const char* format : {"pdf", "json"})
        cases.push_back({QStringLiteral("/dev/null"), format, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.toStdString() + ", " + c.format);
        // The C library's reasons in its own words, whatever the test's locale.
        RunSettings inC;
        inC.environment = QStringList{QStringLiteral("LC_ALL=C")};
        const Finished r =
            runSheets(args({"--kind", "33x2", "--sheets", "30", "--seed", "1", "--format"}) +
                          QStringList{QString::fromLatin1(c.format), QStringLiteral("--output"), c.device},
                      inC);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errText().toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(r.err.isEmpty()) << r.errText().toStdString();
        } else {
            EXPECT_EQ(r.errText(),
                      QStringLiteral("rikomin-sheets: ファイル「%1」に書き込めません。（No space left on device）\n")
                          .arg(c.device));
        }
        ASSERT_TRUE(printing::testing::isCharacterDevice(c.device)) << "the device stays";
        const QFileInfo device(c.device);
        EXPECT_EQ(
            QDir(device.path()).entryList({device.fileName() + QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden),
            QStringList())
            << "no temporary file beside it";
    }
}

// A file name in bytes that are not UTF-8 (Latin-1 "café") names exactly
// that file, in writing it and in the message when it cannot be written.
TEST(Program, AFileNameIsKeptInTheBytesGiven) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    struct Case {
        QByteArray name;
        const char* format;
    };
    for (const Case& c : {Case{"caf\xE9.pdf", "pdf"}, Case{"caf\xE9.csv", "csv"}}) {
        SCOPED_TRACE(c.format);
        const QByteArray path = folder + '/' + c.name;
        const Finished r =
            runSheetsWithBytes({"--kind", "33x2", "--seed", "4", "--format", QByteArray(c.format), "--output", path});
        EXPECT_EQ(r.exitCode, 0) << r.errText().toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(path.constData(), &info), 0) << "written under the bytes given";
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_GT(info.st_size, 0);
        ::unlink(path.constData());
    }
    // Nothing under a changed name either.
    DIR* d = ::opendir(folder.constData());
    ASSERT_TRUE(d);
    int entries = 0;
    while (const dirent* entry = ::readdir(d))
        entries += QByteArray(entry->d_name) != "." && QByteArray(entry->d_name) != "..";
    ::closedir(d);
    EXPECT_EQ(entries, 0);

    const QByteArray missing = folder + "/caf\xE9/sheets.pdf";
    const Finished r = runSheetsWithBytes({"--kind", "33x2", "--seed", "4", "--output", missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("\xE3\x80\x8C" + missing + "\xE3\x80\x8D")) << "「the name」 in its own bytes";
}

TEST(Program, ADataFileIsWrittenWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("problems.csv"));
    const QStringList common =
        args({"--kind", "34x3", "--problems", "40", "--sheets", "2", "--seed", "8", "--format", "csv"});
    const Finished toStdout = runSheets(common);
    const Finished toFile = runSheets(common + QStringList{QStringLiteral("--output"), path});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.errText().toStdString();
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_EQ(fileBytes(path), toStdout.out);
    EXPECT_EQ(toStdout.out.count('\n'), 1 + 2 * 40);
}

} // namespace
} // namespace clitest

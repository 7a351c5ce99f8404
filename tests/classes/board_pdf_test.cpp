// The board to print: opens as A4 landscape, and its text shows each pupil's
// marks, where each pupil is, and the class's mistakes.
#include "classes/board_pdf.h"
#include "classes/marking.h"
#include "classes/sheet_problems.h"

#include "pdf_tools.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace classes;
using namespace classestest;

constexpr std::int64_t kNow = 1'765'900'000;

// Pupil `pupil`'s answer to a problem of their sheet; `tensForgotten`: the
// carry into the tens left out at the first try, mended later.
Result result(const Assignment& a, int pupil, int position, bool tensForgotten, std::int64_t at) {
    const generation::Problem p =
        sheetProblems(*generation::findKind(a.kind), a.problems, a.seed, a.sheetFor(pupil)).at(position - 1);
    const std::string product = std::to_string(p.multiplicand * p.multiplier);
    std::string first = product;
    if (tensForgotten)
        first[first.size() - 2] = static_cast<char>('0' + p.multiplicand / 10 % 10 * p.multiplier % 10);
    const Marked m = mark(p.multiplicand, p.multiplier, product, first, "");
    Result r;
    r.assignmentId = a.id;
    r.pupil = pupil;
    r.position = position;
    r.answer = product;
    r.firstAnswer = first;
    r.right = m.right;
    r.firstRight = m.firstRight;
    r.mistakes = m.mistakes;
    r.receivedAt = at;
    return r;
}

// Without the blanks pdftotext lays the page out with.
QString squeezed(QString text) {
    text.remove(QRegularExpression(QStringLiteral("[ \\t\\x{3000}]")));
    return text;
}

TEST(BoardPdf, ShowsMarksStatesAndMistakes) {
    ClassInfo cls;
    cls.id = 1;
    cls.name = "3年2組";
    cls.pupils = 3;
    Assignment a;
    a.id = 7;
    a.kind = "67x3";
    a.problems = 10;
    a.seed = 4242;
    a.createdAt = kNow - 1000;
    std::vector<Result> results;
    // Pupil 1: all ten, the third with the carry forgotten; pupil 2: nothing;
    // pupil 3: two right, ten minutes ago.
    for (int p = 1; p <= 10; ++p)
        results.push_back(result(a, 1, p, p == 3, kNow - 100 + p));
    results.push_back(result(a, 3, 1, false, kNow - 700));
    results.push_back(result(a, 3, 2, false, kNow - 600));
    const Board board = buildBoard(cls, {a}, results, kNow);

    QTemporaryDir dir;
    const QByteArray pdf = boardPdf(board);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    const QString file = saved(dir, pdf);
    EXPECT_GE(pageCount(file), 1);
    // A4 lying: wider than high.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts \\(A4\\)")).match(pageSize(file));
    ASSERT_TRUE(size.hasMatch()) << pageSize(file).toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());

    const QString text = squeezed(textOf(file));
    EXPECT_TRUE(text.contains(QStringLiteral("3年2組3人"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDateTime::fromSecsSinceEpoch(kNow).toString(QStringLiteral("yyyy年M月d日H:mm"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("課題767×310題"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("おわり1人とちゅう0人止まっている1人まだ1人"))) << text.toStdString();
    // Each pupil's row: number, where they are, the marks in order, the ○ count.
    EXPECT_TRUE(text.contains(QStringLiteral("\n1おわり○○✕○○○○○○○9\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n2まだ\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n3止まっている○○2\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("十のくらいのくり上がりのたしわすれ1人（1問）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("つぎのおすすめ"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1番36×2"))) << text.toStdString();
}

TEST(BoardPdf, AClassWithoutAssignmentsIsOnePage) {
    ClassInfo cls;
    cls.name = "ひまわり";
    cls.pupils = 45;
    QTemporaryDir dir;
    const QString file = saved(dir, boardPdf(buildBoard(cls, {}, {}, kNow)));
    EXPECT_EQ(pageCount(file), 1);
    EXPECT_TRUE(squeezed(textOf(file)).contains(QStringLiteral("課題はまだありません。")));
}

TEST(BoardPdf, FortyFivePupilsFitOnTheAssignmentsFirstPage) {
    ClassInfo cls;
    cls.name = "3年2組";
    cls.pupils = 45;
    Assignment a;
    a.id = 1;
    a.kind = "sssx";
    a.problems = 40;
    a.seed = 1;
    QTemporaryDir dir;
    const QString file = saved(dir, boardPdf(buildBoard(cls, {a}, {}, kNow)));
    // pdftotext -f 1 -l 1: the first page alone.
    const QString first = squeezed(QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")})));
    EXPECT_TRUE(first.contains(QStringLiteral("\n1まだ\n"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("\n45まだ\n"))) << first.toStdString();
}

// An assignment for pupils 1 and 3 only: its title says so, and pupil 2 has
// no row in it (and is not counted as not started).
TEST(BoardPdf, AnAssignmentForSomePupilsHasRowsForThemOnly) {
    ClassInfo cls;
    cls.name = "3年2組";
    cls.pupils = 3;
    Assignment a;
    a.id = 4;
    a.kind = "67x3";
    a.problems = 10;
    a.seed = 77;
    a.pupils = {1, 3};
    const std::vector<Result> results{result(a, 1, 1, false, kNow - 30), result(a, 2, 1, false, kNow - 30)};
    QTemporaryDir dir;
    const QString file = saved(dir, boardPdf(buildBoard(cls, {a}, results, kNow)));
    const QString text = squeezed(textOf(file));
    EXPECT_TRUE(text.contains(QStringLiteral("・1、3番だけ"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("おわり0人とちゅう1人止まっている0人まだ1人"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n1とちゅう○1\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n3まだ\n"))) << text.toStdString();
    const qsizetype grid = text.indexOf(QStringLiteral("番ようす"));
    const QString rows = text.mid(grid, text.indexOf(QStringLiteral("この課題のまちがい")) - grid);
    EXPECT_TRUE(rows.contains(QStringLiteral("\n1"))) << rows.toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("\n2"))) << rows.toStdString();
}

} // namespace

/*
 * Draws a Board onto A4 pages with one QPainter over a QPdfWriter that writes into memory.
 * boardPdf makes the Pages cursor, then passes it to grid and mistakes, which draw where it stands
 * and move it down, so the order of the calls is the order on paper. Pages::line and grid check
 * the room left and break the page, while text and box draw exactly where they are told. Positions
 * stay in millimetres until mm() turns them into device pixels.
 */
#include "board_pdf.h"

#include "printing/fonts.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace classes {

namespace {

// Shared by the writer's resolution and mm(): if the two differed, everything would be drawn at
// the wrong size.
constexpr int kDpi = 300;
// The page less 10 mm all round, which every printer prints (A4 landscape).
constexpr double kLeft = 10, kTop = 10, kRight = 287, kBottom = 200;
// A row of the grid: as high as lets the whole class (up to 45 pupils) fit
// on the assignment's first page, within these bounds.
constexpr double kMinRowHeight = 3.6, kMaxRowHeight = 6;
// Of the 277 mm across, these three columns take 42 and leave 235 for the problems.
constexpr double kNumberWidth = 10, kStateWidth = 20, kCountWidth = 12;

// An inch is 25.4 mm, so 10 mm comes to about 118 pixels.
double mm(double millimetres) {
    return millimetres * kDpi / 25.4;
}

QString u8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// NotAssigned has no words, since grid leaves those rows out.
QString stateWords(PupilState state) {
    switch (state) {
    case PupilState::NotStarted:
        return QStringLiteral("まだ");
    case PupilState::Working:
        return QStringLiteral("とちゅう");
    case PupilState::Stuck:
        return QStringLiteral("止まっている");
    case PupilState::Finished:
        return QStringLiteral("おわり");
    case PupilState::NotAssigned:
        return {};
    }
    return {};
}

// Pages written top to bottom: a cursor in millimetres from the page's top,
// a new page (with its heading) when what comes does not fit.
class Pages {
public:
    // The painter must already be active on the writer, because the first page's heading is drawn
    // here. Both are held by reference and must outlive this object.
    Pages(QPdfWriter& writer, QPainter& painter, QString heading)
        : writer_(writer), painter_(painter), heading_(std::move(heading)) {
        startPage();
    }

    double y() const { return y_; }
    void skip(double height) { y_ += height; }
    bool fits(double height) const { return y_ + height <= kBottom; }
    // The writer turns the page first, so that the heading and the cursor reset by startPage
    // belong to the new one.
    void newPage() {
        writer_.newPage();
        startPage();
    }
    // Adds one page at most: something taller than a page still starts at the top of the next one.
    void ensure(double height) {
        if (!fits(height))
            newPage();
    }

    // Text in a box given in millimetres; its height is the font's.
    void text(double x, double y, double width, double height, const QString& text, double size,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        QFont font = printing::printFont();
        // The size is in millimetres too, set in pixels so that it follows kDpi: 3 mm gives 35
        // pixels.
        font.setPixelSize(static_cast<int>(mm(size)));
        painter_.setFont(font);
        // Set on each call, because box() leaves the painter with a grey pen.
        painter_.setPen(Qt::black);
        // Words too wide for the box end in an ellipsis instead of running into the next column.
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, mm(width));
        painter_.drawText(QRectF(mm(x), mm(y), mm(width), mm(height)), align, shown);
    }
    // A line of text across the page at the cursor, and the cursor below it.
    void line(const QString& words, double size, double height) {
        // Must come before y_ is read, as a new page moves the cursor back to the top.
        ensure(height);
        text(kLeft, y_, kRight - kLeft, height, words, size);
        y_ += height;
    }
    void box(double x, double y, double width, double height, const QColor& fill) {
        painter_.setPen(QPen(QColor(0x88, 0x88, 0x88), mm(0.15)));
        painter_.setBrush(fill);
        painter_.drawRect(QRectF(mm(x), mm(y), mm(width), mm(height)));
    }

private:
    void startPage() {
        ++page_;
        // The heading is 7 mm high with 2 mm below it, so the body of each page begins at 19 mm.
        // The last 30 mm of the width are kept for the page number.
        y_ = kTop;
        text(kLeft, y_, kRight - kLeft - 30, 7, heading_, 5);
        text(kRight - 30, y_, 30, 7, QStringLiteral("%1ページ").arg(page_), 3.5, Qt::AlignRight | Qt::AlignVCenter);
        y_ += 9;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    const QString heading_;
    int page_ = 0;
    double y_ = kTop;
};

QString assignmentTitle(const AssignmentBoard& ab) {
    const Assignment& a = ab.assignment;
    QString title = QStringLiteral("課題%1　%2　%3題　").arg(a.id).arg(u8(ab.caption)).arg(a.problems);
    title += a.sameSheet ? QStringLiteral("全員同じシート") : QStringLiteral("出席番号のシート");
    title += a.paper ? QStringLiteral("・紙") : QStringLiteral("・タブレット");
    if (a.closed)
        title += QStringLiteral("・しめきり");
    // An empty list adds nothing to the title; otherwise the numbers are joined, as in 「・3、7番だけ」.
    if (!a.pupils.empty()) {
        QStringList numbers;
        for (const int n : a.pupils)
            numbers << QString::number(n);
        title += QStringLiteral("・%1番だけ").arg(numbers.join(QStringLiteral("、")));
    }
    return title;
}

// The column headings of the grid at the cursor.
void gridHeading(Pages& pages, const AssignmentBoard& ab, double cell, double rowHeight) {
    const double y = pages.y();
    pages.text(kLeft, y, kNumberWidth, rowHeight, QStringLiteral("番"), 3, Qt::AlignCenter);
    pages.text(kLeft + kNumberWidth, y, kStateWidth, rowHeight, QStringLiteral("ようす"), 3, Qt::AlignCenter);
    const double first = kLeft + kNumberWidth + kStateWidth;
    // The digits shrink with narrow columns: a 4 mm cell gets 2.2 mm digits, while an 8 mm cell
    // stops at 3.
    for (int p = 1; p <= ab.assignment.problems; ++p)
        pages.text(first + (p - 1) * cell, y, cell, rowHeight, QString::number(p), std::min(3.0, cell * 0.55),
                   Qt::AlignCenter);
    pages.text(first + ab.assignment.problems * cell, y, kCountWidth, rowHeight, QStringLiteral("○"), 3,
               Qt::AlignCenter);
    pages.skip(rowHeight);
}

void grid(Pages& pages, const AssignmentBoard& ab) {
    // Keeps a negative count from moving the ○ count column to the left.
    const int problems = std::max(ab.assignment.problems, 0);
    const double room = kRight - kLeft - kNumberWidth - kStateWidth - kCountWidth;
    // 20 problems would get 11.75 mm each and are held to 8; 50 get 4.7. With none, the division
    // is skipped.
    const double cell = problems > 0 ? std::min(8.0, room / problems) : 8.0;
    // The rows of the pupils it is for; the others have nothing to show.
    const auto rows = std::count_if(ab.pupils.begin(), ab.pupils.end(),
                                    [](const PupilRow& row) { return row.state != PupilState::NotAssigned; });
    // One more than the rows, for the headings. The grid starts at 32 mm when the two lines above
    // it fit on the assignment's first page, leaving 168 mm: 45 pupils give about 3.65 mm a row,
    // 30 give 5.4, and 20 would give 8 but are held to 6.
    const double rowHeight =
        std::clamp((kBottom - pages.y()) / (static_cast<double>(rows) + 1), kMinRowHeight, kMaxRowHeight);
    // Keeps the column headings together with at least one row.
    pages.ensure(2 * rowHeight);
    gridHeading(pages, ab, cell, rowHeight);
    const double first = kLeft + kNumberWidth + kStateWidth;
    for (const PupilRow& row : ab.pupils) {
        if (row.state == PupilState::NotAssigned)
            continue;
        // The headings are repeated with the same cell and row height, so the columns line up from
        // page to page.
        if (!pages.fits(rowHeight)) {
            pages.newPage();
            gridHeading(pages, ab, cell, rowHeight);
        }
        const double y = pages.y();
        const QColor rowFill = row.state == PupilState::NotStarted ? QColor(0xee, 0xee, 0xee)
                               : row.state == PupilState::Stuck    ? QColor(0xff, 0xe4, 0xc4)
                                                                   : QColor(Qt::white);
        // One box lies under both the number and the state, drawn before them because its fill
        // would cover the words.
        pages.box(kLeft, y, kNumberWidth + kStateWidth, rowHeight, rowFill);
        pages.text(kLeft, y, kNumberWidth, rowHeight, QString::number(row.number), 3.2, Qt::AlignCenter);
        pages.text(kLeft + kNumberWidth, y, kStateWidth, rowHeight, stateWords(row.state), 2.8, Qt::AlignCenter);
        for (std::size_t p = 0; p < row.cells.size(); ++p) {
            const Cell& c = row.cells[p];
            const double x = first + static_cast<double>(p) * cell;
            pages.box(x, y, cell, rowHeight, c.mended ? QColor(0xdd, 0xdd, 0xdd) : QColor(Qt::white));
            // An empty mark leaves just the box; whatever else is not Right gets a ✕.
            if (c.mark != Mark::Empty)
                pages.text(x, y, cell, rowHeight, c.mark == Mark::Right ? QStringLiteral("○") : QStringLiteral("✕"),
                           std::min(3.4, cell * 0.7), Qt::AlignCenter);
        }
        // Blank while done is 0, so a printed 0 means that something was done but nothing was
        // right the first time.
        pages.text(first + problems * cell, y, kCountWidth, rowHeight,
                   row.done > 0 ? QString::number(row.firstRight) : QString(), 3, Qt::AlignCenter);
        pages.skip(rowHeight);
    }
}

// Prints the counts in the order given. The headings passed in promise the most frequent first, so
// the vectors must arrive sorted that way.
void mistakes(Pages& pages, const std::vector<MistakeCount>& counts, const QString& heading) {
    pages.skip(2);
    pages.line(heading, 4, 6.5);
    if (counts.empty())
        pages.line(QStringLiteral("まちがいはありません。"), 3.5, 5.5);
    for (const MistakeCount& m : counts)
        pages.line(QStringLiteral("%1　%2人（%3問）").arg(u8(m.label)).arg(m.pupils).arg(m.times), 3.5, 5.5);
}

} // namespace

QByteArray boardPdf(const Board& board) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter, then the writer, before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        // With no margins the painter's origin is the corner of the paper, which kLeft and kTop
        // are measured from.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        const QString name = u8(board.cls.name);
        writer.setTitle(QStringLiteral("%1 クラスのようす").arg(name));
        writer.setCreator(QStringLiteral("Rikomin"));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        const QString when = QDateTime::fromSecsSinceEpoch(board.now).toString(QStringLiteral("yyyy年M月d日 H:mm"));
        Pages pages(writer, painter, QStringLiteral("%1　%2人　%3").arg(name).arg(board.cls.pupils).arg(when));
        if (board.assignments.empty())
            pages.line(QStringLiteral("課題はまだありません。"), 4, 7);
        for (std::size_t i = 0; i < board.assignments.size(); ++i) {
            const AssignmentBoard& ab = board.assignments[i];
            // The first assignment uses the page that the Pages constructor has already begun.
            if (i > 0)
                pages.newPage();
            pages.line(assignmentTitle(ab), 4.5, 7);
            pages.line(QStringLiteral("おわり %1人　とちゅう %2人　止まっている %3人　まだ %4人　"
                                      "（○ 1回目で正解　✕ まちがい　灰色の✕ あとでなおした）")
                           .arg(ab.finished)
                           .arg(ab.working)
                           .arg(ab.stuck)
                           .arg(ab.notStarted),
                       3.5, 6);
            grid(pages, ab);
            mistakes(pages, ab.mistakes, QStringLiteral("この課題のまちがい（多い順）"));
        }
        // Without assignments the PDF stays a single page with the notice above.
        if (!board.assignments.empty()) {
            pages.newPage();
            mistakes(pages, board.mistakes, QStringLiteral("クラス全体のまちがい（多い順）"));
            pages.skip(2);
            pages.line(QStringLiteral("つぎのおすすめ"), 4, 6.5);
            // The caption and the reason go in through one arg call, so a "%3" inside a caption is
            // not taken for a placeholder.
            for (const Recommendation& r : board.recommendations)
                pages.line(QStringLiteral("%1番　%2　%3").arg(r.pupil).arg(u8(r.caption), u8(r.reason)), 3.2, 5);
        }
        painter.end();
    }
    return bytes;
}

} // namespace classes

/*
 * Drives the window for the end-to-end tests and checks the PDF files the queue stored. A test
 * seeds the form, then acts through watch(), whose timer ticks inside the dialogs' event loops and
 * logs and answers them while the action is still running. The stored files then go to
 * expectSheet() with tables worked out apart from the window from the same seed; it plans each
 * page again and compares picture counts and, on request, the rendered glyphs. Window and matcher
 * share one glyph store, so pictures are compared with their own source. Queue questions go
 * through lpstat, and a failed run is kept apart from an empty queue.
 */
#include "window_e2e_support.h"

#include "generation/driver.h"
#include "printing/page_layout.h"
#include "printing/printer_setup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace e2e {

// Built at the first call and kept until the program ends, so the pointer that setGlyphStore()
// hands to each form outlasts the form.
const shell::TForm2& glyphStore() {
    static const shell::TForm2 store;
    return store;
}

namespace {

// One job per line that is not empty. A failed command gives -1 and not 0, so the waiting loops
// below do not take it for an empty queue.
int lines(const std::optional<QString>& out) {
    return out ? static_cast<int>(out->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : -1;
}

} // namespace

// Finished jobs are listed only with "-W all"; plain "-o", as in pendingJobs(), shows those not
// yet done.
int allJobs() {
    return lines(run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")}));
}

int pendingJobs() {
    return lines(run(QStringLiteral("lpstat"), {QStringLiteral("-o")}));
}

// Returns whatever is there when the time is up, which can be fewer files than asked for, or more.
// Callers have to check the size.
QStringList waitForStored(int count, int seconds) {
    QElapsedTimer clock;
    clock.start();
    QStringList files = storedJobs();
    while (files.size() < count && clock.elapsed() < seconds * 1000LL) {
        QThread::msleep(20);
        files = storedJobs();
    }
    return files;
}

// Differs from waitForStored() in that it stops early once the queue has no pending job, for a
// count that may never be reached.
QStringList waitForSpooled(int count, int seconds) {
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer asked;
    asked.start();
    QStringList files = storedJobs();
    while (files.size() < count && clock.elapsed() < seconds * 1000LL) {
        // lpstat is a process of its own: asked once a second, not at every look.
        if (asked.elapsed() >= 1000) {
            asked.restart();
            // The files are read once more on the way out, as the last one may have been stored
            // between the previous look and lpstat's answer. A failed lpstat (-1) does not end the
            // wait.
            if (pendingJobs() == 0)
                return storedJobs(); // every job is done: no more documents will come
        }
        QThread::msleep(20);
        files = storedJobs();
    }
    return files;
}

// A failed lpstat counts as not idle: the loop asks again, and if it goes on failing the result is
// false.
bool waitUntilIdle(int seconds) {
    QElapsedTimer clock;
    clock.start();
    int pending = pendingJobs();
    while (pending != 0 && clock.elapsed() < seconds * 1000LL) {
        QThread::msleep(20);
        pending = pendingJobs();
    }
    return pending == 0;
}

// The first string is the program, the rest its arguments; an empty command counts as done. A
// placeholder is replaced inside a longer argument too. {"cupsaccept", "%Q"} with the queue "q"
// runs cupsaccept with the argument q.
bool runCommand(QStringList command, const QString& queue) {
    if (command.isEmpty())
        return true;
    command.replaceInStrings(QStringLiteral("%Q"), queue);
    command.replaceInStrings(QStringLiteral("%OUT"), outputDir());
    command.replaceInStrings(QStringLiteral("%PPD"), ppdPath());
    const QString program = command.takeFirst();
    return run(program, command).has_value();
}

bool isJapanese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The hiragana and katakana blocks, then the unified ideographs; one such character is
        // enough. 枚 (U+679A) counts, while brackets such as 「 (U+300C) and full-width forms lie
        // outside both ranges.
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF))
            return true;
    }
    return false;
}

// Generator and state are both reset because expectedSheets() starts from a fresh pair; something
// left over in either could make the window's tables differ from the expected ones. Call it before
// the click whose sheets are to be compared.
void seedWindow(shell::TForm1& form, std::uint64_t seed) {
    form.controller().random() = generation::Random::withFixedSeed(seed);
    form.controller().state() = generation::GenerationState{};
}

std::vector<generation::Table> expectedSheets(generation::KindId kind, int sheets, int itemIndex, std::uint64_t seed) {
    generation::Random random = generation::Random::withFixedSeed(seed);
    generation::GenerationState state;
    std::vector<generation::Table> tables;
    const generation::SheetInputs inputs{
        [sheets] { return sheets; },
        [itemIndex] { return itemIndex; },
        [&] {
            // Copied at once, since one state serves the whole run and its table changes with the
            // next sheet.
            tables.push_back(state.ProblemTable);
            return true;
        },
    };
    generation::runSheets(generation::kind(kind), inputs, random, state);
    return tables;
}

ClickLog click(shell::TForm1& form, QAbstractButton* button, const std::function<void(QProgressDialog&)>& onProgress) {
    return watch(
        form, [button] { button->click(); }, onProgress);
}

// act() may block in a dialog's event loop; the zero-interval timer ticks in there, so dialogs are
// dealt with before act() returns. If act() never lets events through, no tick comes and the log
// stays empty.
ClickLog watch(shell::TForm1& form, const std::function<void()>& act,
               const std::function<void(QProgressDialog&)>& onProgress,
               const std::function<bool(QMessageBox&)>& onMessage) {
    ClickLog log;
    QTimer timer;
    timer.setInterval(0);
    bool busy = false; // a hook may itself let events through
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (busy)
            return;
        busy = true;
        // Clears the flag on every way out of the tick. Left set, it would stop all later ticks
        // and a modal dialog would stay open for good.
        const auto done = qScopeGuard([&] { busy = false; });
        QWidget* modal = QApplication::activeModalWidget();
        // Asked before the general case, as a QMessageBox is a QDialog too and would otherwise be
        // logged among otherDialogs without its text.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++log.ticksWithDialog;
            log.enabledWithDialog += form.isEnabled() ? 1 : 0;
            log.messages << box->text();
            log.messageNames << box->objectName();
            // True means the hook has dealt with the box. It has to close it, or the next tick
            // logs the same box again.
            if (onMessage && onMessage(*box))
                return;
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
            return;
        }
        // Any other modal dialog is rejected so that act() can return, and its class name is kept
        // for the test. Progress dialogs are QDialogs as well and must be let through to the loop
        // below.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && !qobject_cast<QProgressDialog*>(dialog)) {
            log.otherDialogs << dialog->metaObject()->className();
            dialog->reject();
            return;
        }
        // Searched among the top-level windows and not taken from the active modal one, so a
        // progress dialog that fails to be modal is still found and counted in progressNotModal.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (!progress || !progress->isVisible())
                continue;
            ++log.ticksWithDialog;
            log.enabledWithDialog += form.isEnabled() ? 1 : 0;
            log.progressNotModal += (modal == progress) ? 0 : 1;
            // A label that stands through many ticks gives one entry. It is logged only if events
            // are let through while it shows.
            if (log.progressLabels.isEmpty() || log.progressLabels.last() != progress->labelText())
                log.progressLabels << progress->labelText();
            if (onProgress)
                onProgress(*progress);
        }
    });
    timer.start();
    act();
    timer.stop();
    return log;
}

namespace {

// Fine enough that the smallest boxes (forty problems on B5) tell every
// glyph from the next most alike by a wide margin.
constexpr int kRenderDpi = 300;
constexpr int kInk = 160; // grey level below which a rendered pixel counts as drawn

// Rendered glyph pictures compared at the size of one area of the page.
class GlyphMatcher {
public:
    explicit GlyphMatcher(const shell::TForm2& store) : store_(store) {}

    // The code whose picture, stretched over `area`, differs least from the
    // page there; -1 where nothing is drawn.
    int codeAt(const QImage& grey, const QRect& area) {
        // The search below always finds some nearest picture, so a blank area has to be sorted out
        // first.
        if (!hasInk(grey, area))
            return -1;
        const QImage crop = grey.copy(area);
        const auto& pictures = scaledTo(area.size());
        // Neither a glyph code nor the -1 for a blank area, so it can match no expected value.
        int best = -2;
        long long bestDistance = std::numeric_limits<long long>::max();
        for (int code = 0; code < printing::kGlyphCount; ++code) {
            // The sum of grey differences over all pixels: 200 on the page against 50 in the
            // picture adds 150. Crop and picture have the same size, so x and y fit both.
            long long distance = 0;
            for (int y = 0; y < crop.height(); ++y) {
                const uchar* a = crop.constScanLine(y);
                const uchar* b = pictures[static_cast<std::size_t>(code)].constScanLine(y);
                for (int x = 0; x < crop.width(); ++x)
                    distance += std::abs(int(a[x]) - int(b[x]));
            }
            // Strictly less, so of two equally near pictures the lower code wins.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = code;
            }
        }
        return best;
    }

    // Anything drawn inside the area, one pixel in from its edges.
    static bool hasInk(const QImage& grey, const QRect& area) {
        // The margin keeps a neighbour's edge, brought in by rounding, from counting as ink.
        // Clipping to the page keeps the scan lines within the image.
        const QRect inner = area.adjusted(1, 1, -1, -1) & grey.rect();
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = inner.left(); x <= inner.right(); ++x)
                if (line[x] < kInk)
                    return true;
        }
        return false;
    }

private:
    // Rounding can give boxes of one kind sizes a pixel apart, so the sets are kept by exact size
    // and each is scaled once. The reference returned stays good when more sizes are added, since
    // a std::map does not move its entries.
    const std::array<QImage, printing::kGlyphCount>& scaledTo(QSize size) {
        auto key = std::make_pair(size.width(), size.height());
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            std::array<QImage, printing::kGlyphCount> set;
            for (int code = 0; code < printing::kGlyphCount; ++code)
                set[static_cast<std::size_t>(code)] = store_.GlyphSet[static_cast<std::size_t>(code)]
                                                          .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                          .convertToFormat(QImage::Format_Grayscale8);
            it = cache_.emplace(key, std::move(set)).first;
        }
        return it->second;
    }

    // Only a reference: the store must outlive the matcher.
    const shell::TForm2& store_;
    std::map<std::pair<int, int>, std::array<QImage, printing::kGlyphCount>> cache_;
};

} // namespace

// The plan comes from the printing functions themselves, so this tests that the stored page agrees
// with the plan. An ASSERT here leaves only this function, and the calling test goes on.
void expectSheet(const QString& pdf, const generation::Table& table, int itemIndex, printing::SheetOptions options,
                 const QPrinter& printer, const Paper& paper, bool render, const std::string& why) {
    const auto facts = pdfFacts(pdf);
    ASSERT_TRUE(facts) << why << ": the stored document is a PDF";
    EXPECT_EQ(facts->pages, 1) << why;
    EXPECT_NEAR(facts->pagePoints.width(), paper.points.width(), 1.0) << why << ": " << paper.key.toStdString();
    EXPECT_NEAR(facts->pagePoints.height(), paper.points.height(), 1.0) << why << ": " << paper.key.toStdString();

    // The layout is worked out again from the printer's present settings, so they must still be
    // those the job was printed with.
    const int res = printer.resolution();
    const QRect paint = printer.pageLayout().paintRectPixels(res);
    const printing::PageLayout layout =
        printing::computePageLayout(paint.width(), paint.height(), itemIndex, options.answers);
    // Without rows the loops below would check no cell.
    ASSERT_GT(layout.grid.rows, 0) << why;

    struct Cell {
        printing::Point origin;
        printing::ProblemDrawing drawing;
        printing::Point answer;
    };
    std::vector<Cell> cells;
    int glyphs = 0;
    std::set<std::int32_t> codes;
    for (int row = 1; row <= layout.grid.rows; ++row) {
        for (int column = 1; column <= layout.grid.columns; ++column) {
            const generation::Problem& p = table.at(printing::entryForCell(layout, row, column));
            const printing::Point origin = printing::cellOrigin(layout, row, column);
            const printing::ProblemDrawing d = printing::planProblem(layout, origin, p.multiplicand, p.multiplier);
            cells.push_back({origin, d, printing::answerPosition(layout, row, column)});
            // The digits of both factors and the sign: 36×2 takes 3 + 1 = 4 glyphs.
            glyphs += d.digitCount + 1;
            for (int k = 0; k < d.digitCount; ++k)
                codes.insert(d.digits[static_cast<std::size_t>(k)].code);
            codes.insert(d.sign.code);
        }
    }
    const int header = options.nameHeader ? 3 : 0;
    const auto images = pdfImages(pdf);
    ASSERT_TRUE(images) << why;
    // With only 36×2 and 33×2 on a page there would be 8 glyph placements but 4 different pictures
    // (2, 3, 6 and the sign); a name header adds 3 to both numbers. Answers do not change either
    // count.
    EXPECT_EQ(images->placements, glyphs + header) << why << ": one placement per glyph and header piece";
    EXPECT_EQ(images->objects, static_cast<int>(codes.size()) + header) << why << ": each picture embedded once";
    if (!render)
        return;

    const QImage page = renderPage(pdf, kRenderDpi).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull()) << why;
    const double scale = double(kRenderDpi) / res;
    // Rounds the edges and not the sizes, so boxes that touch in the layout still touch on the
    // page. The second corner of a QRect is inclusive, hence the -1. At scale 0.25 with paint.x()
    // 100, x 50 and w 30, the edges are 38 and 45, giving columns 38 to 44.
    auto toPage = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        const int x0 = int(std::lround((paint.x() + x) * scale));
        const int y0 = int(std::lround((paint.y() + y) * scale));
        const int x1 = int(std::lround((paint.x() + x + w) * scale));
        const int y1 = int(std::lround((paint.y() + y + h) * scale));
        return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
    };
    GlyphMatcher matcher(glyphStore());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        const printing::ProblemDrawing& d = cell.drawing;
        const bool three = d.kind == printing::ProblemLayout::ThreeDigit;
        // Must be the step planProblem() uses, because positions are compared for exact equality
        // below.
        const std::int32_t pitch = three ? layout.boxWidth : layout.digitPitch;
        // Every column position of the two glyph rows, from the cell's left
        // edge to the units column: a picture where the plan puts one, the
        // right one, and nothing anywhere else (no leading zeros, no stray glyph).
        for (int r = 0; r < 2; ++r) {
            // Five positions for a three-digit problem, otherwise four.
            for (int j = 0; j <= (three ? 4 : 3); ++j) {
                const printing::Point at{cell.origin.x + j * pitch, cell.origin.y + r * layout.boxHeight};
                // The value codeAt() gives for a blank area, so a position the plan leaves free
                // has to be empty.
                int expected = -1;
                for (int k = 0; k < d.digitCount; ++k)
                    if (d.digits[static_cast<std::size_t>(k)].at == at)
                        expected = d.digits[static_cast<std::size_t>(k)].code;
                if (d.sign.at == at)
                    expected = d.sign.code;
                const printing::Box box = printing::glyphBox(layout, at.x, at.y);
                EXPECT_EQ(matcher.codeAt(page, toPage(box.x, box.y, box.width, box.height)), expected)
                    << why << ": cell " << i + 1 << " (" << d.digitCount << " digits), row " << r << ", column " << j;
            }
        }
        // The key's first digit stands at the answer's corner.
        if (options.answers) {
            EXPECT_TRUE(GlyphMatcher::hasInk(
                page, toPage(cell.answer.x, cell.answer.y, layout.boxHeight / 2, layout.boxHeight / 2)))
                << why << ": answer of cell " << i + 1;
        }
    }
    // The same three boxes are looked at with the header off, and then they must be blank.
    const printing::HeaderBoxes h = printing::headerBoxes(layout);
    for (const printing::Box& b : {h.word, h.openParen, h.closeParen})
        EXPECT_EQ(GlyphMatcher::hasInk(page, toPage(b.x, b.y, b.width, b.height)), options.nameHeader)
            << why << ": header piece at " << b.x;
    const std::int32_t gapLeft = h.openParen.x + h.openParen.width;
    EXPECT_FALSE(GlyphMatcher::hasInk(page, toPage(gapLeft, h.word.y, h.closeParen.x - gapLeft, h.word.height)))
        << why << ": the space for the name stays blank";
}

void WindowTest::SetUp() {
    if (queueName().isEmpty())
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
    // Made only after the skip check, so derived fixtures can tell a skipped test by a null form.
    form = std::make_unique<shell::TForm1>();
    form->setGlyphStore(&glyphStore());
    ASSERT_TRUE(printing::selectPrinter(form->controller().printer(), queueName()));
    form->show();
    // Lets the window's show events be handled before the test acts on it.
    QApplication::processEvents();
}

void WindowTest::TearDown() {
    // Does nothing when the test was skipped and form is null. Events the closing window left
    // behind are then handled before the next test starts.
    form.reset();
    QApplication::processEvents();
}

} // namespace e2e

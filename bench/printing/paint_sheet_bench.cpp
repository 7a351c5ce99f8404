// Painting one 40-problem sheet with answers and the name header into a PDF,
// as the print job does: QPrinter in PDF mode at 1200 dpi on A4, the glyph
// pictures built into the program. Reports ms per sheet and the PDF's bytes.
#include "printing/fonts.h"
#include "printing/page_layout.h"
#include "printing/qpainter_canvas.h"
#include "printing/recording_canvas.h"
#include "printing/sheet_painter.h"

#include "generation/problem.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

namespace {

struct Pictures {
    std::array<QImage, 15> glyphs;
    printing::SheetPictures sheet;

    Pictures() {
        static const char* names[15] = {"digit-0",     "digit-1",   "digit-2",    "digit-3",    "digit-4",
                                        "digit-5",     "digit-6",   "digit-7",    "digit-8",    "digit-9",
                                        "sign-equals", "sign-plus", "sign-minus", "sign-times", "sign-divide"};
        for (int i = 0; i < 15; ++i)
            glyphs[static_cast<std::size_t>(i)] = load(names[i]);
        sheet.nameWord = load("name-word");
        sheet.openParen = load("paren-open");
        sheet.closeParen = load("paren-close");
        // Returns the stored picture itself, as the window's selection does,
        // so the PDF engine sees one image per code.
        sheet.selectGlyph = [this](std::int32_t code) -> const QImage& {
            return glyphs[static_cast<std::size_t>(code)];
        };
    }

    static QImage load(const char* name) {
        QImage img(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));
        if (img.isNull())
            qFatal("glyph picture %s is not built in", name);
        return img;
    }
};

// A fixed sheet: three-digit problems with answers, every digit used.
generation::Table fixedSheet() {
    generation::Table t;
    for (int k = 1; k <= 40; ++k)
        t.at(k) = {100 + (k * 37) % 900, 2 + k % 8, 2};
    return t;
}

void BM_PaintSheetToPdf(benchmark::State& state) {
    const Pictures pictures;
    const generation::Table table = fixedSheet();
    const printing::SheetOptions options{true, true};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheet.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    for (auto _ : state) {
        const printing::PageLayout layout =
            printing::computePageLayout(page.width(), page.height(), 5, options.answers);
        QPainter painter(&printer);
        printing::QPainterCanvas canvas(painter);
        printing::paintSheet(canvas, layout, table, options, pictures.sheet);
        painter.end();
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(file).size());
    // RIKOMIN_BENCH_PDF=<path> keeps a copy of the sheet to look at.
    if (const QString keep = qEnvironmentVariable("RIKOMIN_BENCH_PDF"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(file, keep);
    }
}
BENCHMARK(BM_PaintSheetToPdf)->Unit(benchmark::kMillisecond);

// The layout and the painter's own work, without a paint device.
void BM_PaintSheetRecording(benchmark::State& state) {
    const Pictures pictures;
    const generation::Table table = fixedSheet();
    for (auto _ : state) {
        printing::RecordingCanvas canvas;
        const printing::PageLayout layout = printing::computePageLayout(9317, 13433, 5, true);
        printing::paintSheet(canvas, layout, table, {true, true}, pictures.sheet);
        benchmark::DoNotOptimize(canvas.calls().data());
    }
}
BENCHMARK(BM_PaintSheetRecording)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printing::installFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

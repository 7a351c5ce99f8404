// One PDF of a click's sheets, as 「PDFに保存…」 writes it: 30 sheets of 40
// problems with answers and the name header, A4 at 1200 dpi, the built-in
// glyph pictures, written whole through a temporary file. Reports ms per
// file and the file's bytes (aim: under 1 s and at most 300 KB).
#include "printing/built_in_pictures.h"
#include "printing/fonts.h"
#include "printing/pdf_sink.h"
#include "printing/sheet_sink.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ThirtySheetsIntoOnePdf(benchmark::State& state) {
    generation::Random random = generation::Random::withFixedSeed(30);
    generation::GenerationState generated;
    const std::vector<generation::Sheet> sheets =
        generation::keepSheets(generation::kind(generation::KindId::Ksssx), 30, 5, random, generated);
    const printing::SheetPictures pictures = printing::builtInPictures();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheets.pdf"));
    for (auto _ : state) {
        printing::PdfSink pdf(printing::ByteTarget::file(file), printing::defaultPageSetup(), 5, pictures,
                              QStringLiteral("かけ算 ***×*"));
        const printing::RunResult written = printing::sendSheets(sheets, {true, true}, pdf);
        if (!written.outcome.ok)
            state.SkipWithError(written.outcome.message().toUtf8().constData());
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(file).size());
    state.counters["pages"] = static_cast<double>(sheets.size());
    // RIKOMIN_BENCH_PDF=<path> keeps a copy of the file to look at.
    if (const QString keep = qEnvironmentVariable("RIKOMIN_BENCH_PDF"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(file, keep);
    }
}
BENCHMARK(BM_ThirtySheetsIntoOnePdf)->Unit(benchmark::kMillisecond);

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

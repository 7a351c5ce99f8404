#include "render.h"

#include "printing/built_in_pictures.h"
#include "printing/byte_target.h"
#include "printing/data_sink.h"
#include "printing/image_sink.h"
#include "printing/pdf_sink.h"
#include "printing/qr_sink.h"

#include "generation/driver.h"

#include <QBuffer>
#include <QMarginsF>

#include <memory>
#include <optional>

namespace web {

namespace {

QString caption(const generation::Kind& kind) {
    return QString::fromUtf8(kind.caption.data(), static_cast<qsizetype>(kind.caption.size()));
}

} // namespace

printing::PageSetup pageSetupFor(const SheetParams& params) {
    const QPageLayout layout(QPageSize(params.paper->size), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                             QPageLayout::Point);
    return {layout, printing::defaultPageSetup().resolution};
}

printing::Outcome makeSheets(const SheetParams& params, std::uint64_t seed, printing::SheetSink& destination) {
    // The QR code goes on every page, a teacher's copy's included.
    std::optional<printing::QrCodeSink> withCodes;
    if (params.qrCode) {
        const std::optional<QString> base = printing::linkBase(QString::fromStdString(params.checkLinkBase));
        if (!base)
            return printing::Outcome::failed(
                QStringLiteral("このサーバーのアドレスが長すぎるか正しくないため、QRコードを入れられません。"));
        withCodes.emplace(
            destination,
            [&params, seed, base = *base](int sheet) {
                return printing::checkPageLink(base, params.kind->id, params.problems(), params.sheets, seed, sheet);
            },
            params.sheets);
    }
    printing::SheetSink& drawn = withCodes ? static_cast<printing::SheetSink&>(*withCodes) : destination;
    std::optional<printing::TeacherCopySink> withCopies;
    if (params.teacherCopy)
        withCopies.emplace(drawn, params.copyOrder);
    printing::SheetSink& sink = withCopies ? static_cast<printing::SheetSink&>(*withCopies) : drawn;
    if (printing::Outcome opened = sink.open({params.sheets, 1}); !opened.ok)
        return opened;
    // Every reseed of the fill takes the next seed of this source, as in
    // rikomin-sheets, so a seed gives the same sheets in both.
    generation::Random random = generation::Random::withFixedSeed(seed);
    auto state = std::make_unique<generation::GenerationState>(); // the 1000-entry table
    int number = 0;
    const generation::SheetInputs inputs{
        [&params] { return params.sheets; },
        [&params] { return params.itemIndex; },
        [&] {
            return sink.addPage({state->ProblemTable, params.sheet, ++number});
        },
    };
    generation::runSheets(*params.kind, inputs, random, *state);
    return sink.finish();
}

Rendered renderPdf(const SheetParams& params, std::uint64_t seed) {
    Rendered result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString title = QStringLiteral("%1 %2題").arg(caption(*params.kind)).arg(params.problems());
    printing::PdfSink pdf(printing::ByteTarget::device(buffer, QStringLiteral("PDF")), pageSetupFor(params),
                          params.itemIndex, printing::builtInPictures(), title);
    result.outcome = makeSheets(params, seed, pdf);
    return result;
}

Rendered renderData(const SheetParams& params, std::uint64_t seed, bool csv) {
    Rendered result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    const printing::DataRun run{params.kind,
                                params.problems(),
                                params.itemIndex,
                                params.sheets,
                                seed,
                                csv ? printing::DataFormat::Csv : printing::DataFormat::Json};
    printing::DataSink data(printing::ByteTarget::device(buffer, QStringLiteral("データ")), run);
    // Data holds the problems once per sheet; a teacher's copy adds none.
    SheetParams plain = params;
    plain.teacherCopy = false;
    result.outcome = makeSheets(plain, seed, data);
    return result;
}

Rendered renderPagePng(const SheetParams& params, std::uint64_t seed, int page, int width) {
    Rendered result;
    printing::PageImageSink image(pageSetupFor(params), params.itemIndex, printing::builtInPictures(), page, width);
    result.outcome = makeSheets(params, seed, image);
    if (!result.outcome.ok)
        return result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    // Pencil on white: grey levels are all a page has.
    if (!image.image().convertToFormat(QImage::Format_Grayscale8).save(&buffer, "PNG"))
        result.outcome = printing::Outcome::failed(QStringLiteral("画像を作れませんでした。"));
    return result;
}

} // namespace web

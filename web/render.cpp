/*
 * Turns one set of sheet parameters and a seed into a PDF, a JSON or CSV file, or a PNG of a
 * single page. Each renderer builds the sink for its format and passes it to makeSheets, which
 * runs the sheets into it and gives back the outcome. The PDF and data sinks get a buffer over the
 * result's bytes, while the page image is encoded only after a successful run.
 */
#include "render.h"

#include "printing/built_in_pictures.h"
#include "printing/byte_target.h"
#include "printing/data_sink.h"
#include "printing/image_sink.h"
#include "printing/pdf_sink.h"
#include "printing/sheet_run.h"

#include <QBuffer>
#include <QMarginsF>

namespace web {

printing::PageSetup pageSetupFor(const SheetParams& params) {
    // The margins are in points, as the last argument says; the resolution alone comes from the
    // default setup.
    const QPageLayout layout(QPageSize(params.paper->size), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                             QPageLayout::Point);
    return {layout, printing::defaultPageSetup().resolution};
}

printing::Outcome makeSheets(const SheetParams& params, std::uint64_t seed, printing::SheetSink& destination) {
    printing::RunSpec run{params.kind,        params.problems(), params.itemIndex, params.sheets, params.sheet,
                          params.teacherCopy, params.copyOrder,  std::nullopt,     seed};
    // Without a QR code qrBase stays nullopt. An address that linkBase turns down ends here,
    // before the run starts, so the destination has received nothing.
    if (params.qrCode) {
        run.qrBase = printing::linkBase(QString::fromStdString(params.checkLinkBase));
        if (!run.qrBase)
            return printing::Outcome::failed(
                QStringLiteral("このサーバーのアドレスが長すぎるか正しくないため、QRコードを入れられません。"));
    }
    // The same run as rikomin-sheets makes, so a seed gives the same sheets in both.
    return printing::runSheets(run, destination).outcome;
}

Rendered renderPdf(const SheetParams& params, std::uint64_t seed) {
    Rendered result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    printing::PdfSink pdf(printing::ByteTarget::device(buffer, QStringLiteral("PDF")), pageSetupFor(params),
                          params.itemIndex, printing::builtInPictures(),
                          printing::documentTitle(*params.kind, params.problems()));
    result.outcome = makeSheets(params, seed, pdf);
    return result;
}

Rendered renderData(const SheetParams& params, std::uint64_t seed, bool csv) {
    Rendered result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    // Carries the same kind, sheet count and seed that makeSheets gets below; changing them in one
    // place alone would make the two disagree.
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
    // The page and width go to the sink, while makeSheets still gets the full parameters: the sink
    // picks the page, not the run.
    printing::PageImageSink image(pageSetupFor(params), params.itemIndex, printing::builtInPictures(), page, width);
    result.outcome = makeSheets(params, seed, image);
    // After a failed run the image is not read, and the bytes stay empty.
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

#include "printer_setup.h"

#include "print_failures.h"

#include <QPageSize>
#include <QPrintEngine>
#include <QPrinterInfo>

namespace printing {

namespace {

// The options chosen on the set-up dialog's own page (odd or even pages,
// the queue's PPD options, ...) are not in QPrinter's API: Qt's CUPS print
// engine keeps them under the engine property PPK_CupsOptions, 0xfe00, as
// name, value, name, value, ... (QCUPSSupport, private header qcups_p.h).
// The key is internal to Qt. It has had this value since Qt 4's PostScript
// engine and through Qt 5 and 6; this program was checked against it on
// Qt 6.4 (Debian 12) by an end-to-end test that chooses an option in the
// dialog and finds it on the job. Any other Qt stops the build here, so that
// a changed key cannot drop the user's options unnoticed: check it there
// (the test above), then widen the range.
static_assert(QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0),
              "The set-up dialog's options are read through a Qt-internal print engine key checked on Qt 6.4 only; "
              "verify it on this Qt (the end-to-end window test of the set-up dialog's options) and widen the range");
constexpr auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QStringList dialogOptions(const QPrinter& printer) {
    return printer.printEngine()->property(kCupsOptionsProperty).toStringList();
}

void setDialogOptions(QPrinter& printer, const QStringList& options) {
    // Qt reads the list in pairs.
    if (options.size() % 2 == 0)
        printer.printEngine()->setProperty(kCupsOptionsProperty, options);
}

} // namespace

QPrinter printerWithoutService() {
    // Qt's look-up goes through libcups' default connection, which leads
    // nowhere for the time of the construction.
    const NoDefaultService noService;
    return QPrinter(QPrinter::HighResolution);
}

bool selectPrinter(QPrinter& printer, const QString& name) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    printer.setPrinterName(name);
    const QPageSize paper = info.defaultPageSize();
    if (paper.isValid())
        printer.setPageSize(paper);
    return printer.printerName() == name;
}

JobOptions jobOptions(const QPrinter& printer) {
    JobOptions options;
    const QPageLayout page = printer.pageLayout();
    options.emplace_back("media", page.pageSize().key().toLocal8Bit());
    if (printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplace_back("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", page.orientation() == QPageLayout::Portrait ? "two-sided-long-edge"
                                                                                  : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplace_back("sides", "two-sided-short-edge");
        break;
    }
    if (page.orientation() == QPageLayout::Landscape)
        options.emplace_back("landscape", "");
    const QStringList chosen = dialogOptions(printer);
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    return options;
}

PrinterChoice choiceOf(const QPrinter& printer) {
    PrinterChoice choice;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        choice.outputFile = printer.outputFileName();
    else
        choice.printerName = printer.printerName();
    choice.layout = printer.pageLayout();
    choice.copies = printer.copyCount();
    choice.collate = printer.collateCopies();
    choice.duplex = printer.duplex();
    choice.colour = printer.colorMode();
    choice.jobOptions = dialogOptions(printer);
    return choice;
}

void restoreChoice(QPrinter& printer, const PrinterChoice& choice) {
    if (!choice.outputFile.isEmpty()) {
        printer.setOutputFileName(choice.outputFile);
    } else if (!choice.printerName.isEmpty()) {
        printer.setOutputFileName(QString());
        printer.setPrinterName(choice.printerName);
    } else {
        // Nothing was chosen: no queue and no file, as at start. The file
        // name goes first: clearing it switches Qt's printer back to printing
        // on a queue, which Qt looks up itself (the service's default, else
        // its first queue; without a time limit), so the service is out of
        // reach meanwhile. Clearing the name then leaves neither.
        const NoDefaultService noService;
        printer.setOutputFileName(QString());
        printer.setPrinterName(QString());
    }
    printer.setPageLayout(choice.layout);
    printer.setCopyCount(choice.copies);
    printer.setCollateCopies(choice.collate);
    printer.setDuplex(choice.duplex);
    printer.setColorMode(choice.colour);
    if (printer.outputFormat() == QPrinter::NativeFormat)
        setDialogOptions(printer, choice.jobOptions);
}

bool hasNoPrinter(const QPrinter& printer) {
    return printer.printerName().isEmpty() && printer.outputFileName().isEmpty();
}

std::optional<PrintResult> adoptDefaultPrinter(QPrinter& printer, PrintServer& server) {
    if (!hasNoPrinter(printer))
        return std::nullopt;
    const QueueStatus found = server.defaultDestination();
    switch (found.state) {
    case QueueState::NoAnswer:
        return noAnswer();
    case QueueState::ServiceDown:
        return serviceDown();
    case QueueState::Ready:
        // Qt asks the service about the queue itself; it has just answered.
        if (selectPrinter(printer, found.detail))
            return std::nullopt;
        [[fallthrough]];
    default:
        // No default destination: nothing goes to a queue nobody chose.
        return noPrinter();
    }
}

} // namespace printing

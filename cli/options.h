#pragma once

#include "printing/qr_sink.h"
#include "printing/sheet_document.h"
#include "printing/sheet_painter.h"
#include "printing/sheet_sink.h"

#include "generation/kinds.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace cli {

// The most sheets one run makes; more is a usage error.
inline constexpr int kMaxSheets = 10000;
// A class's worth: a print run of more pupils' sheets is asked about first
// (or needs --yes). Teacher's copies are not counted.
inline constexpr int kSheetsPrintedWithoutAsking = 40;

enum class Format { Pdf, Json, Csv };

// Where the sheets go. Exactly one is named on the command line.
enum class Destination {
    PdfFile,    // --output FILE
    PdfStdout,  // --output -
    Printer,    // --print
    DataStdout, // --format json|csv
    DataFile,   // --format json|csv --output FILE
};

// Everything a run needs, parsed and checked; no Qt application is needed to
// make one.
struct Options {
    const generation::Kind* kind = nullptr;
    int problems = 10;
    int itemIndex = 0; // the problem-count choice 0..5 of the window
    int sheets = 1;
    printing::SheetOptions sheet; // name field on, answers off
    bool teacherCopy = false;
    // Where the copies go: each after its sheet, or all after all sheets.
    printing::CopyOrder copyOrder = printing::CopyOrder::Interleaved;
    std::optional<std::uint64_t> seed; // none: one seed from the clock
    Format format = Format::Pdf;
    Destination destination = Destination::PdfFile;
    QString output;  // the file for PdfFile and DataFile
    QString printer; // empty: the default printer
    printing::PageSetup page = printing::defaultPageSetup();
    bool yes = false; // --yes: a large print run goes ahead without asking
    // --qr: the address of rikomin-web every page's QR code links into
    // (its check page of that sheet); none without the option.
    std::optional<QString> qrBase;
};

// What the command line asks for.
struct ParseResult {
    enum class Action { Run, Help, Version, ListKinds, UsageError };
    Action action = Action::UsageError;
    Options options; // for Run
    QString text;    // the help, version or kind list, or the usage error (no trailing newline)
};

// Parses the arguments (the program name first, as in argv). A usage error
// names the option at fault and lists its valid values.
ParseResult parseArguments(const QStringList& arguments);

// One line per kind: its id, then its caption.
QString kindList();

// The paper names --paper takes: the PPD keys of Qt's page sizes ("A4", "B5"
// (JIS B5), "ISOB5", "Letter", ...), matched without regard to case.
QStringList paperNames();

} // namespace cli
